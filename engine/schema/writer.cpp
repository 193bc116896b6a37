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
  if (lines_ == nullptr) return {};
  return guarded([&] {
    append_json(*lines_, fact);
    lines_->push_back('\n');
  });
}

void Writer::reserve_for(const std::vector<Journal*>& journals) {
  std::size_t nodes = 0;
  std::size_t edges = 0;
  for (const Journal* journal : journals) {
    for (const Journal::Entry& entry : journal->entries) {
      if (entry.kind == Journal::Kind::node) ++nodes;
      if (entry.kind == Journal::Kind::keyed_edge || entry.kind == Journal::Kind::evidenced_edge) ++edges;
    }
  }
  node_ids_.reserve(node_ids_.size() + nodes);
  edge_keys_.reserve(edge_keys_.size() + edges);
  edge_digests_.reserve(edge_digests_.size() + edges);
  if (records_ != nullptr) {
    records_->nodes.reserve(records_->nodes.size() + nodes);
    records_->edges.reserve(records_->edges.size() + edges);
  }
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
  const std::size_t end = lines_ == nullptr ? 0 : lines_->size();
  journal_->entries.push_back({kind, edge_kind, from_size, line_digest, end, std::move(key)});
}

void Writer::put(Node&& node) {
  if (lines_ != nullptr) {
    append_json(*lines_, node);
    lines_->push_back('\n');
  }
  if (records_ != nullptr) records_->nodes.push_back(std::move(node));
}

void Writer::put(Edge&& edge, const std::string* line) {
  if (lines_ != nullptr) {
    if (line != nullptr) {
      lines_->append(*line);
    } else {
      append_json(*lines_, edge);
    }
    lines_->push_back('\n');
  }
  if (records_ != nullptr) records_->edges.push_back(std::move(edge));
}

Result<void> Writer::node(Node node) {
  return guarded([&] {
    if (!keep_node(node.id.text)) return;
    std::string id = keeps_keys() ? node.id.text : std::string();
    put(std::move(node));
    note(Journal::Kind::node, std::move(id), 0, EdgeKind::contains, 0);
  });
}

Result<void> Writer::edge(Edge edge) {
  return guarded([&] {
    const EdgeKind kind = edge.kind;
    if (edge.ev.empty()) {
      if (!keep_keyed_edge(edge.from.text, edge.to.text, kind)) return;
      const auto from_size = static_cast<std::uint32_t>(edge.from.text.size());
      std::string key = keeps_keys() ? edge.from.text + edge.to.text : std::string();
      put(std::move(edge));
      note(Journal::Kind::keyed_edge, std::move(key), from_size, kind, 0);
      return;
    }
    // Written out first: the digest of the line is what tells a repeat.
    scratch_.clear();
    append_json(scratch_, edge);
    const std::uint64_t line_digest = digest(scratch_);
    if (!keep_evidenced_edge(line_digest)) return;
    put(std::move(edge), &scratch_);
    note(Journal::Kind::evidenced_edge, {}, 0, kind, line_digest);
  });
}

void Writer::defer(std::string looks_up, std::function<void(Writer&)> write) {
  if (journal_ == nullptr) return write(*this);
  const std::size_t end = lines_ == nullptr ? 0 : lines_->size();
  journal_->entries.push_back({Journal::Kind::deferred, EdgeKind::contains, 0, journal_->deferred.size(), end, {}});
  journal_->deferred.push_back(std::move(write));
  journal_->looks_up.push_back(std::move(looks_up));
}

template <class Kept, class Deferred>
void Writer::walk(Journal& journal, Kept kept, Deferred deferred) {
  const bool as_lines = journal.form == Journal::Form::lines;
  std::size_t begin = 0;
  std::size_t nodes = 0;
  std::size_t edges = 0;
  for (const Journal::Entry& entry : journal.entries) {
    if (entry.kind == Journal::Kind::deferred) {
      deferred(entry.digest);
      begin = entry.end;
      continue;
    }
    // A journal of records keeps no keys: its records carry them.
    const bool is_node = entry.kind == Journal::Kind::node;
    Node* node = as_lines || !is_node ? nullptr : &journal.records.nodes[nodes++];
    Edge* edge = as_lines || is_node ? nullptr : &journal.records.edges[edges++];
    const bool keyed = entry.kind == Journal::Kind::keyed_edge;
    bool is_new = false;
    if (is_node) {
      is_new = keep_node(node != nullptr ? node->id.text : entry.key);
    } else if (keyed && edge != nullptr) {
      is_new = keep_keyed_edge(edge->from.text, edge->to.text, entry.edge_kind);
    } else if (keyed) {
      const std::string_view key = entry.key;
      is_new = keep_keyed_edge(key.substr(0, entry.from_size), key.substr(entry.from_size), entry.edge_kind);
    } else {
      is_new = keep_evidenced_edge(entry.digest);
    }
    if (is_new) kept(entry, node, edge, begin);
    begin = entry.end;
  }
}

Result<void> Writer::take(Journal& journal) {
  const bool as_lines = journal.form == Journal::Form::lines;
  if (as_lines && lines_ == nullptr) return fail("could not write a fact: a journal of lines cannot be taken as records");
  return guarded([&] {
    const auto kept = [&](const Journal::Entry& entry, Node* node, Edge* edge, std::size_t begin) {
      const bool keyed = entry.kind == Journal::Kind::keyed_edge;
      std::string key;
      if (keeps_keys()) {
        if (node != nullptr) key = node->id.text;
        else if (keyed && edge != nullptr) key = edge->from.text + edge->to.text;
        else key = entry.key;
      }
      if (as_lines) {
        lines_->append(journal.text, begin, entry.end - begin);
      } else if (node != nullptr) {
        put(std::move(*node));
      } else {
        put(std::move(*edge));
      }
      note(entry.kind, std::move(key), entry.from_size, entry.edge_kind, entry.digest);
    };
    walk(journal, kept, [&](std::size_t index) { journal.deferred[index](*this); });
  });
}

Result<void> Writer::refer(Journal& journal) {
  if (refs_ == nullptr || journal.form != Journal::Form::records) {
    return fail("could not write a fact: only a writer of references refers to a journal of records");
  }
  return guarded([&] {
    const auto kept = [&](const Journal::Entry&, const Node* node, const Edge* edge, std::size_t) {
      if (node != nullptr) {
        refs_->nodes.emplace_back(*node);
      } else {
        refs_->edges.emplace_back(*edge);
      }
    };
    journal.done.resize(journal.deferred.size());
    walk(journal, kept, [&](std::size_t index) {
      std::unique_ptr<Journal>& done = journal.done[index];
      if (!done) {
        done = std::make_unique<Journal>();
        done->form = Journal::Form::records;
        Writer into(*done);
        journal.deferred[index](into);
      }
      walk(*done, kept, [](std::size_t) {});
    });
  });
}

RecordRefs RecordRefs::of(const std::vector<Node>& nodes, const std::vector<Edge>& edges) {
  RecordRefs refs;
  refs.nodes.assign(nodes.begin(), nodes.end());
  refs.edges.assign(edges.begin(), edges.end());
  return refs;
}

}  // namespace tevo::schema
