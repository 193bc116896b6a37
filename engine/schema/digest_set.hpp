#pragma once
// A set of 64-bit digests in one open-addressed table: a join asks it about a million records,
// a probe or two each, with no allocation per entry.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tevo::schema {

class DigestSet {
 public:
  // Whether `digest` was not in the set; it is afterwards.
  bool insert(std::uint64_t digest) {
    if (digest == 0) {  // 0 marks an empty slot, so it is kept apart
      const bool added = !has_zero_;
      has_zero_ = true;
      return added;
    }
    if ((stored_ + 1) * 2 > slots_.size()) rebuild(slots_.size() * 2);
    std::uint64_t& slot = slots_[slot_of(digest)];
    if (slot == digest) return false;
    slot = digest;
    ++stored_;
    return true;
  }

  bool contains(std::uint64_t digest) const {
    if (digest == 0) return has_zero_;
    return !slots_.empty() && slots_[slot_of(digest)] == digest;
  }

  std::size_t size() const { return stored_ + (has_zero_ ? 1 : 0); }

  // Makes room for `count` digests in all without growing again.
  void reserve(std::size_t count) {
    if (count * 2 > slots_.size()) rebuild(count * 2);
  }

 private:
  // The slot holding `digest`, or the empty one where it would go: the table is never full.
  std::size_t slot_of(std::uint64_t digest) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = digest & mask;
    while (slots_[at] != digest && slots_[at] != 0) at = (at + 1) & mask;
    return at;
  }

  // A table of at least `wanted` slots, a power of two, holding what this one holds.
  void rebuild(std::size_t wanted) {
    std::size_t size = 16;
    while (size < wanted) size *= 2;
    std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(size, 0));
    for (const std::uint64_t digest : old) {
      if (digest != 0) slots_[slot_of(digest)] = digest;
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t stored_ = 0;  // digests in `slots_`
  bool has_zero_ = false;
};

}  // namespace tevo::schema
