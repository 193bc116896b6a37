#include "engine/schema/writer.hpp"

#include <exception>
#include <functional>

#include "engine/schema/digest.hpp"
#include "engine/schema/line.hpp"

namespace tevo::schema {
namespace {

// Runs a write, turning a failure to grow the buffer into the writer's error.
template <class Write>
Result<void> guarded(Write write) {
  try {
    write();
    return {};
  } catch (const std::exception& error) {
    return fail(std::string("could not write a fact: ") + error.what());
  }
}

}  // namespace

std::size_t Writer::EdgeKeyHash::operator()(const EdgeKey& key) const {
  const std::hash<std::string> text_hash;
  std::size_t seed = text_hash(key.from);
  seed ^= text_hash(key.to) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed ^ static_cast<std::size_t>(key.kind);
}

Result<void> Writer::fact(const Fact& fact) {
  return guarded([&] {
    append_json(sink_, fact);
    sink_.push_back('\n');
  });
}

Result<void> Writer::node(const Node& node) {
  return guarded([&] {
    if (node_ids_.contains(node.id.text)) return;
    node_ids_.insert(node.id.text);
    ++node_count_;
    append_json(sink_, node);
    sink_.push_back('\n');
  });
}

Result<void> Writer::edge(const Edge& edge) {
  return guarded([&] {
    if (edge.ev.empty()) {
      auto [_, added] = edge_keys_.insert(EdgeKey{edge.from.text, edge.to.text, edge.kind});
      if (!added) return;
      ++edge_count_;
      append_json(sink_, edge);
      sink_.push_back('\n');
      return;
    }
    // Serialised first, so a failure appends nothing to the sink.
    scratch_.clear();
    append_json(scratch_, edge);
    if (!edge_digests_.insert(digest(scratch_)).second) return;
    ++edge_count_;
    sink_.append(scratch_);
    sink_.push_back('\n');
  });
}

}  // namespace tevo::schema
