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

Result<void> Writer::fact(const Fact& fact) {
  if (lines_ == nullptr) return {};
  return guarded([&] {
    append_json(*lines_, fact);
    lines_->push_back('\n');
  });
}

void Writer::reserve_for(const std::vector<Journal*>& journals) {
  std::size_t nodes = 0;
  std::size_t keyed = 0;
  std::size_t evidenced = 0;
  std::size_t deferred = 0;  // an edge each, of either kind
  for (const Journal* journal : journals) {
    for (const Journal::Entry& entry : journal->entries) {
      nodes += entry.kind == Journal::Kind::node ? 1 : 0;
      keyed += entry.kind == Journal::Kind::keyed_edge ? 1 : 0;
      evidenced += entry.kind == Journal::Kind::evidenced_edge ? 1 : 0;
      deferred += entry.kind == Journal::Kind::deferred ? 1 : 0;
    }
  }
  // Each set is sized for its own kind: two tables sized for every edge would be twice the
  // memory to clear and touch.
  node_ids_.reserve(node_count_ + nodes);
  edge_keys_.reserve(edge_count_ + keyed + deferred);
  edge_lines_.reserve(edge_count_ + evidenced + deferred);
  const std::size_t edges = keyed + evidenced + deferred;
  if (records_ != nullptr) {
    records_->nodes.reserve(records_->nodes.size() + nodes);
    records_->edges.reserve(records_->edges.size() + edges);
  }
}

bool Writer::keep_node(std::uint64_t id_digest) {
  if (!node_ids_.insert(id_digest)) return false;
  ++node_count_;
  return true;
}

bool Writer::keep_edge(Journal::Kind kind, std::uint64_t key_digest) {
  auto& seen = kind == Journal::Kind::keyed_edge ? edge_keys_ : edge_lines_;
  if (!seen.insert(key_digest)) return false;
  ++edge_count_;
  return true;
}

void Writer::note(Journal::Kind kind, std::uint64_t key_digest) {
  if (journal_ == nullptr) return;
  journal_->entries.push_back({kind, key_digest, lines_ == nullptr ? 0 : lines_->size()});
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
    const std::uint64_t id_digest = digest(node.id.text);
    if (!keep_node(id_digest)) return;
    put(std::move(node));
    note(Journal::Kind::node, id_digest);
  });
}

Result<void> Writer::edge(Edge edge) {
  return guarded([&] {
    if (edge.ev.empty()) {
      scratch_.assign(edge.from.text).append(1, '\0').append(edge.to.text).append(1, '\0');
      scratch_.append(to_string(edge.kind));
      const std::uint64_t key_digest = digest(scratch_);
      if (!keep_edge(Journal::Kind::keyed_edge, key_digest)) return;
      put(std::move(edge));
      note(Journal::Kind::keyed_edge, key_digest);
      return;
    }
    // Written out first: the digest of the line is what tells a repeat.
    scratch_.clear();
    append_json(scratch_, edge);
    const std::uint64_t line_digest = digest(scratch_);
    if (!keep_edge(Journal::Kind::evidenced_edge, line_digest)) return;
    put(std::move(edge), &scratch_);
    note(Journal::Kind::evidenced_edge, line_digest);
  });
}

void Writer::defer(std::string looks_up, std::function<void(Writer&)> write) {
  if (journal_ == nullptr) return write(*this);
  const std::size_t end = lines_ == nullptr ? 0 : lines_->size();
  journal_->entries.push_back({Journal::Kind::deferred, journal_->deferred.size(), end});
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
    const bool is_node = entry.kind == Journal::Kind::node;
    Node* node = as_lines || !is_node ? nullptr : &journal.records.nodes[nodes++];
    Edge* edge = as_lines || is_node ? nullptr : &journal.records.edges[edges++];
    const bool is_new = is_node ? keep_node(entry.digest) : keep_edge(entry.kind, entry.digest);
    if (is_new) kept(entry, node, edge, begin);
    begin = entry.end;
  }
}

Result<void> Writer::take(Journal& journal) {
  const bool as_lines = journal.form == Journal::Form::lines;
  if (as_lines && lines_ == nullptr) return fail("could not write a fact: a journal of lines cannot be taken as records");
  return guarded([&] {
    const auto kept = [&](const Journal::Entry& entry, Node* node, Edge* edge, std::size_t begin) {
      if (as_lines) {
        lines_->append(journal.text, begin, entry.end - begin);
      } else if (node != nullptr) {
        put(std::move(*node));
      } else {
        put(std::move(*edge));
      }
      note(entry.kind, entry.digest);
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
