/*
 * Filters repeated nodes and edges by digest and sends the survivors to lines, records or
 * references, depending on the sink. Direct writes go through `keep_node` or `keep_edge`, then
 * `put`, then `note`, which logs them when the sink is a journal. `take` and `join` replay such
 * logs through `walk_whole`, which puts the output of deferred writes back where they were
 * deferred. `join` runs one walk for nodes and one for edges, possibly at the same time, so each
 * may touch only its own sets, counters and lists.
 */
#include "engine/schema/writer.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>

#include "engine/base/parallel.hpp"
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
  // Each kind counted in all, and in the journals whose records the sets will be asked about.
  struct Counts {
    std::size_t nodes = 0;
    std::size_t keyed = 0;
    std::size_t evidenced = 0;
    // What a deferred write will produce is unknown here, so one edge is assumed, and room for it
    // is made in both edge tables.
    std::size_t deferred = 0;  // an edge each, of either kind

    Counts& operator+=(const Counts& more) {
      nodes += more.nodes;
      keyed += more.keyed;
      evidenced += more.evidenced;
      deferred += more.deferred;
      return *this;
    }
  };
  Counts all;
  Counts asked;
  for (const Journal* journal : journals) {
    Counts counts;
    for (const Journal::Entry& entry : journal->entries) {
      counts.nodes += entry.kind == Journal::Kind::node ? 1 : 0;
      counts.keyed += entry.kind == Journal::Kind::keyed_edge ? 1 : 0;
      counts.evidenced += entry.kind == Journal::Kind::evidenced_edge ? 1 : 0;
      counts.deferred += entry.kind == Journal::Kind::deferred ? 1 : 0;
    }
    all += counts;
    // Reused records mostly skip the sets, so only the other journals count towards their size.
    // The output lists still receive every kept record and are sized from `all`.
    if (!reusable(*journal)) asked += counts;
  }
  // Each set is sized for its own kind: two tables sized for every edge would be twice the
  // memory to clear and touch.
  const std::size_t gone = gone_ != nullptr ? gone_->size() : 0;
  node_ids_.reserve(node_count_ + asked.nodes + gone);
  edge_keys_.reserve(edge_count_ + asked.keyed + asked.deferred + gone);
  edge_lines_.reserve(edge_count_ + asked.evidenced + asked.deferred + gone);
  const std::size_t nodes = all.nodes;
  const std::size_t edges = all.keyed + all.evidenced + all.deferred;
  if (records_ != nullptr) {
    records_->nodes.reserve(records_->nodes.size() + nodes);
    records_->edges.reserve(records_->edges.size() + edges);
  }
  if (refs_ != nullptr) {
    refs_->nodes.reserve(refs_->nodes.size() + nodes);
    refs_->edges.reserve(refs_->edges.size() + edges);
  }
}

bool Writer::keep_node(std::uint64_t id_digest) {
  if (!node_ids_.insert(id_digest)) return false;
  ++node_count_;
  return true;
}

bool Writer::keep_edge(Journal::Kind kind, std::uint64_t key_digest) {
  // With separate sets, an edge without evidence never hides one with evidence, or the reverse,
  // even for the same ends and kind.
  auto& seen = kind == Journal::Kind::keyed_edge ? edge_keys_ : edge_lines_;
  if (!seen.insert(key_digest)) return false;
  ++edge_count_;
  return true;
}

bool Writer::keep(Journal::Entry& entry, bool reused) {
  const bool is_node = entry.kind == Journal::Kind::node;
  bool kept = false;
  // `reused` is true only when `gone_` is set, so the dereference holds. Records kept by this
  // branch are counted but not inserted in the sets. That is why a digest also written by an
  // unjoined journal must go the other way at each of its places: otherwise the set would call the
  // second copy new.
  if (reused && !gone_->contains(entry.digest) && !changed_.contains(entry.digest)) {
    // Every record with this digest stands where it stood last time, so it is kept as it was.
    kept = entry.taken;
    if (kept) ++(is_node ? node_count_ : edge_count_);
  } else {
    kept = is_node ? keep_node(entry.digest) : keep_edge(entry.kind, entry.digest);
  }
  // Stored for repeats as well, since the next join may rely on this answer without asking.
  entry.taken = kept;
  return kept;
}

bool Writer::reusable(const Journal& journal) const {
  // Both parts must have been joined: an `ahead` journal that was written again starts out
  // unjoined and so makes the whole journal count as changed.
  return gone_ != nullptr && journal.joined && (journal.ahead ? journal.ahead->joined : journal.deferred.empty());
}

void Writer::forget(const Journal& journal, DigestSet& gone) {
  for (const Journal::Entry& entry : journal.entries) {
    // A deferred entry's digest field holds an index, not a digest. What the write produced is
    // covered by the recursion into `ahead`.
    if (entry.kind != Journal::Kind::deferred) gone.insert(entry.digest);
  }
  if (journal.ahead) forget(*journal.ahead, gone);
}

void Writer::note(Journal::Kind kind, std::uint64_t key_digest) {
  if (journal_ == nullptr) return;
  // Must follow `put`, because the buffer size is recorded as the end of the line just appended.
  journal_->entries.push_back({kind, key_digest, lines_ == nullptr ? 0 : lines_->size(), false});
}

void Writer::put(Node&& node) {
  if (lines_ != nullptr) {
    append_json(*lines_, node);
    lines_->push_back('\n');
  }
  // The move comes last, after the line has been written from the intact node.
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
    // Taken before the node is moved away, as `note` needs it afterwards.
    const std::uint64_t id_digest = digest(node.id.text);
    if (!keep_node(id_digest)) return;
    put(std::move(node));
    note(Journal::Kind::node, id_digest);
  });
}

Result<void> Writer::edge(Edge edge) {
  return guarded([&] {
    if (edge.ev.empty()) {
      // The zero bytes keep the parts apart: without them, "ab" to "c" and "a" to "bc" would give
      // the same key. Attributes and confidence are left out, so edges differing only there are
      // repeats and the first wins.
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
  // Marks the place in the order. Its end equals the previous entry's end, so it covers no text
  // and the next line still begins in the right spot.
  journal_->entries.push_back({Journal::Kind::deferred, journal_->deferred.size(), end, false});
  journal_->deferred.push_back(std::move(write));
  journal_->looks_up.push_back(std::move(looks_up));
}

template <class Kept, class Deferred>
void Writer::walk(Journal& journal, std::size_t last, Walked& at, Kinds kinds, bool reused, Kept kept,
                  Deferred deferred) {
  const bool as_lines = journal.form == Journal::Form::lines;
  for (; at.entry < last; ++at.entry) {
    Journal::Entry& entry = journal.entries[at.entry];
    if (entry.kind == Journal::Kind::deferred) {
      deferred(entry.digest);
      at.begin = entry.end;
      continue;
    }
    const bool is_node = entry.kind == Journal::Kind::node;
    // The cursors advance for every record, including repeats and kinds not asked for, because
    // records are matched to entries by position alone.
    Node* node = as_lines || !is_node ? nullptr : &journal.records.nodes[at.nodes++];
    Edge* edge = as_lines || is_node ? nullptr : &journal.records.edges[at.edges++];
    // For an edge walk the comparison holds when both sides are false. The test comes before
    // `keep`, so neither walk of a join writes the other's `taken` flags or sets.
    const bool asked = kinds == Kinds::all || (kinds == Kinds::nodes) == is_node;
    if (asked && keep(entry, reused)) {
      kept(journal, entry, node, edge, at.begin);
    }
    // Also moves past dropped records. With ends 40, 40 and 95, the third entry's line is bytes 40
    // to 95.
    at.begin = entry.end;
  }
}

template <class Kept>
void Writer::walk_whole(Journal& journal, Kinds kinds, Kept kept) {
  Walked at;
  // One cursor serves all deferred writes, resuming where the last one stopped: with `ahead_ends`
  // of 2 and 5, write 0 covers entries 0 and 1, and write 1 covers entries 2 to 4.
  Walked ahead;
  const bool reused = reusable(journal);
  walk(journal, journal.entries.size(), at, kinds, reused, kept, [&](std::size_t index) {
    walk(*journal.ahead, journal.ahead_ends[index], ahead, kinds, reused, kept, [](std::size_t) {});
  });
}

Result<void> Writer::join(const std::vector<Journal*>& journals) {
  if (records_ == nullptr && refs_ == nullptr) return fail("could not write a fact: only a writer of records joins journals");
  for (const Journal* journal : journals) {
    if (journal->form != Journal::Form::records) return fail("could not write a fact: a journal of lines cannot be joined");
  }
  // Done before reuse is judged and before the walks start, since both walks read `ahead` and
  // neither may create it.
  for (Journal* journal : journals) ensure_ahead(*journal);
  // Journals joined before in another order may have kept other records: all are asked again.
  std::size_t last_place = 0;
  for (const Journal* journal : journals) {
    if (!reusable(*journal)) continue;
    // Earlier places must not decrease along the list. Places 0, 2, 1 fail at the third journal,
    // and clearing every `joined` flag makes all records be asked again.
    if (journal->joined_at < last_place) {
      for (Journal* unjoined : journals) unjoined->joined = false;
      break;
    }
    last_place = journal->joined_at;
  }
  // What an unjoined journal writes may repeat, or no longer repeat, what a joined one wrote:
  // those records are asked about again wherever they stand.
  changed_ = {};
  // With nothing to reuse, every record goes through the sets anyway and `changed_` can stay
  // empty.
  if (std::ranges::any_of(journals, [this](const Journal* journal) { return reusable(*journal); })) {
    for (const Journal* journal : journals) {
      if (!reusable(*journal)) forget(*journal, changed_);
    }
  }
  // Used by both walks without a lock: a call carries either a node or an edge, and each kind goes
  // to its own list.
  const auto kept = [this](const Journal&, const Journal::Entry&, Node* node, Edge* edge, std::size_t) {
    if (refs_ != nullptr && node != nullptr) refs_->nodes.emplace_back(*node);
    if (refs_ != nullptr && edge != nullptr) refs_->edges.emplace_back(*edge);
    if (records_ != nullptr && node != nullptr) records_->nodes.push_back(std::move(*node));
    if (records_ != nullptr && edge != nullptr) records_->edges.push_back(std::move(*edge));
  };
  // Taken journals go once both walks are through them: the node walk tells how far it is.
  std::atomic<std::size_t> nodes_through = 0;
  std::size_t emptied = 0;
  const auto empty_through = [&](std::size_t end) {
    // The references point into the journals' records, so emptying them would leave those
    // dangling.
    if (refs_ != nullptr) return;
    for (; emptied < end; ++emptied) *journals[emptied] = {};
  };
  const auto join_nodes = [&] {
    return guarded([&] {
      for (Journal* journal : journals) {
        walk_whole(*journal, Kinds::nodes, kept);
        // The release pairs with the acquire in the edge walk, so the node walk's work on a
        // journal is visible before that journal is emptied.
        nodes_through.fetch_add(1, std::memory_order_release);
      }
    });
  };
  Result<void> nodes;
  Result<void> edges;
  {
    // The scope ends the worker before `nodes` is read and the remaining journals are emptied;
    // both need the node walk to have finished.
    std::optional<Worker> node_walk;
    try {
      node_walk.emplace(std::size_t{1} << 20, [&] { nodes = join_nodes(); });
    } catch (const std::system_error&) {
      nodes = join_nodes();  // no thread to be had: one after the other
    }
    edges = guarded([&] {
      for (std::size_t i = 0; i < journals.size(); ++i) {
        walk_whole(*journals[i], Kinds::edges, kept);
        // The slower walk sets the limit: with edges through 5 journals and nodes through 3, only
        // the first 3 are emptied.
        empty_through(std::min(i + 1, nodes_through.load(std::memory_order_acquire)));
      }
    });
  }
  empty_through(journals.size());
  // A failed join leaves what its journals kept half told.
  const bool joined = refs_ != nullptr && nodes && edges;
  for (std::size_t i = 0; i < journals.size(); ++i) {
    journals[i]->joined = joined;
    journals[i]->joined_at = i;
    if (journals[i]->ahead) journals[i]->ahead->joined = joined;
  }
  if (!nodes) return nodes;
  return edges;
}

void Writer::write_ahead(Journal& journal, bool keep_writes) {
  // Replacing `ahead` also drops its `joined` flag, so the next join asks about the new records.
  journal.ahead.reset();
  journal.ahead_ends.clear();
  if (journal.deferred.empty()) return;
  journal.ahead = std::make_unique<Journal>();
  journal.ahead->form = journal.form;
  Writer into(*journal.ahead);
  for (const auto& write : journal.deferred) {
    write(into);
    // A running total, so a write that produced nothing repeats the previous end and its walk
    // covers no entries.
    journal.ahead_ends.push_back(journal.ahead->entries.size());
  }
  if (!keep_writes) {
    journal.deferred = {};
    journal.looks_up = {};
  }
}

void Writer::ensure_ahead(Journal& journal) {
  if (!journal.ahead) write_ahead(journal, true);
}

Result<void> Writer::take(Journal& journal) {
  const bool as_lines = journal.form == Journal::Form::lines;
  if (as_lines && lines_ == nullptr) return fail("could not write a fact: a journal of lines cannot be taken as records");
  return guarded([&] {
    const auto kept = [&](const Journal& from, const Journal::Entry& entry, Node* node, Edge* edge, std::size_t begin) {
      if (as_lines) {
        lines_->append(from.text, begin, entry.end - begin);
      } else if (node != nullptr) {
        put(std::move(*node));
      } else {
        put(std::move(*edge));
      }
      // When this writer itself fills a journal, the record is logged again with its digest, so it
      // can be taken once more further on.
      note(entry.kind, entry.digest);
    };
    // Done now when not done ahead: the writes look up what is known when taken.
    if (!journal.ahead) write_ahead(journal, false);
    walk_whole(journal, Kinds::all, kept);
  });
}

// The lists must outlive the result and must not reallocate, or the references dangle.
RecordRefs RecordRefs::of(const std::vector<Node>& nodes, const std::vector<Edge>& edges) {
  RecordRefs refs;
  refs.nodes.assign(nodes.begin(), nodes.end());
  refs.edges.assign(edges.begin(), edges.end());
  return refs;
}

}  // namespace tevo::schema
