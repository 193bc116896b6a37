#pragma once
// A set of 64-bit digests in one open-addressed table: a join asks it about a million records,
// a probe or two each, with no allocation per entry.

#include <algorithm>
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
    return place(digest);
  }

  bool contains(std::uint64_t digest) const {
    if (digest == 0) return has_zero_;
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = digest & mask;; at = (at + 1) & mask) {
      if (slots_[at] == digest) return true;
      if (slots_[at] == 0) return false;
    }
  }

  std::size_t size() const { return stored_ + (has_zero_ ? 1 : 0); }

  // Empties the set, keeping its room: clearing it costs less than new memory's first touch.
  void clear() {
    std::ranges::fill(slots_, 0);
    stored_ = 0;
    has_zero_ = false;
  }

  // Makes room for `count` digests in all without growing again.
  void reserve(std::size_t count) {
    if (count * 2 > slots_.size()) rebuild(count * 2);
  }

 private:
  bool place(std::uint64_t digest) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = digest & mask;; at = (at + 1) & mask) {
      if (slots_[at] == digest) return false;
      if (slots_[at] == 0) {
        slots_[at] = digest;
        ++stored_;
        return true;
      }
    }
  }

  // A table of at least `wanted` slots, a power of two, holding what this one holds.
  void rebuild(std::size_t wanted) {
    std::size_t size = 16;
    while (size < wanted) size *= 2;
    std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(size, 0));
    stored_ = 0;
    for (const std::uint64_t digest : old) {
      if (digest != 0) place(digest);
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t stored_ = 0;  // digests in `slots_`
  bool has_zero_ = false;
};

}  // namespace tevo::schema
