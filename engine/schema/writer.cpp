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

bool Writer::keep_node(const std::string& id) {
  if (!node_ids_.insert(id).second) return false;
  ++node_count_;
  return true;
}

bool Writer::keep_keyed_edge(std::string_view from, std::string_view to, EdgeKind kind) {
  if (!edge_keys_.insert(EdgeKey{std::string(from), std::string(to), kind}).second) return false;
  ++edge_count_;
  return true;
}

bool Writer::keep_evidenced_edge(std::uint64_t line_digest) {
  if (!edge_digests_.insert(line_digest).second) return false;
  ++edge_count_;
  return true;
}

void Writer::note(Journal::Kind kind, std::string key, std::uint32_t from_size, EdgeKind edge_kind,
                  std::uint64_t line_digest) {
  if (journal_ == nullptr) return;
  journal_->entries.push_back({kind, edge_kind, from_size, line_digest, sink_.size(), std::move(key)});
}

Result<void> Writer::node(const Node& node) {
  return guarded([&] {
    if (!keep_node(node.id.text)) return;
    append_json(sink_, node);
    sink_.push_back('\n');
    note(Journal::Kind::node, node.id.text, 0, EdgeKind::contains, 0);
  });
}

Result<void> Writer::edge(const Edge& edge) {
  return guarded([&] {
    if (edge.ev.empty()) {
      if (!keep_keyed_edge(edge.from.text, edge.to.text, edge.kind)) return;
      append_json(sink_, edge);
      sink_.push_back('\n');
      note(Journal::Kind::keyed_edge, edge.from.text + edge.to.text, static_cast<std::uint32_t>(edge.from.text.size()),
           edge.kind, 0);
      return;
    }
    // Serialised first, so a failure appends nothing to the sink.
    scratch_.clear();
    append_json(scratch_, edge);
    const std::uint64_t line_digest = digest(scratch_);
    if (!keep_evidenced_edge(line_digest)) return;
    sink_.append(scratch_);
    sink_.push_back('\n');
    note(Journal::Kind::evidenced_edge, {}, 0, edge.kind, line_digest);
  });
}

void Writer::defer(std::function<void(Writer&)> write) {
  if (journal_ == nullptr) return write(*this);
  journal_->entries.push_back({Journal::Kind::deferred, EdgeKind::contains, 0, journal_->deferred.size(), sink_.size(), {}});
  journal_->deferred.push_back(std::move(write));
}

Result<void> Writer::take(const Journal& journal) {
  return guarded([&] {
    std::size_t begin = 0;
    for (const Journal::Entry& entry : journal.entries) {
      bool kept = false;
      switch (entry.kind) {
        case Journal::Kind::node: kept = keep_node(entry.key); break;
        case Journal::Kind::keyed_edge: {
          const std::string_view key = entry.key;
          kept = keep_keyed_edge(key.substr(0, entry.from_size), key.substr(entry.from_size), entry.edge_kind);
          break;
        }
        case Journal::Kind::evidenced_edge: kept = keep_evidenced_edge(entry.digest); break;
        case Journal::Kind::deferred: journal.deferred[entry.digest](*this); break;
      }
      if (kept) {
        sink_.append(journal.text, begin, entry.end - begin);
        note(entry.kind, entry.key, entry.from_size, entry.edge_kind, entry.digest);
      }
      begin = entry.end;
    }
  });
}

}  // namespace tevo::schema
