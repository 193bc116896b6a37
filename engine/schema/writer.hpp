#pragma once
// Writes the fact stream into a caller's buffer, one line per record, dropping repeats; or
// keeps the records themselves, as reading those lines back would give them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/result.hpp"
#include "engine/schema/digest_set.hpp"
#include "engine/schema/fact.hpp"

namespace tevo::schema {

// Kept records, each kind in the order written. A join fills the two lists on two threads:
// each lies on a cache line of its own, or every record would wait for the other's line.
struct Records {
  alignas(64) std::vector<Node> nodes;
  alignas(64) std::vector<Edge> edges;
};

// Records held elsewhere, each kind in the order written, the lists apart as in `Records`.
struct RecordRefs {
  alignas(64) std::vector<std::reference_wrapper<const Node>> nodes;
  alignas(64) std::vector<std::reference_wrapper<const Edge>> edges;

  static RecordRefs of(const std::vector<Node>& nodes, const std::vector<Edge>& edges);
};

// What one writer kept, with what made each record new, so that another writer can take them
// in as if they had been written to it: work split over threads, joined in order.
struct Journal {
  enum class Kind : std::uint8_t { node, keyed_edge, evidenced_edge, deferred };
  // Kept small: a large workspace's journals hold a million of these at once.
  struct Entry {
    Kind kind;
    // What tells a repeat: the digest of a node's id, of a keyed edge's from, to and kind, or
    // of an evidenced edge's line; the index of a deferred write.
    std::uint64_t digest = 0;
    std::size_t end = 0;  // where the line (with its line feed) ends in `text`
    bool taken = false;   // whether the last join kept the record (`joined`)
  };
  // A journal keeps its lines in `text`, or, when made to keep records, the records in
  // `records` and no text.
  enum class Form : bool { lines, records };
  Form form = Form::lines;
  std::string text;
  Records records;
  std::vector<Entry> entries;
  std::vector<std::function<void(class Writer&)>> deferred;  // writes that wait to be taken
  std::vector<std::string> looks_up;  // the name each deferred write looks up when done
  // Once `Writer::write_ahead` has done the deferred writes, what they all wrote, in order, in
  // one journal of this form: write i's entries end at `ahead_ends[i]`. Emptied, it is written
  // ahead again when next taken or joined.
  std::unique_ptr<Journal> ahead;
  std::vector<std::size_t> ahead_ends;
  bool joined = false;  // by a writer of references, which told each entry's `taken`
  std::size_t joined_at = 0;  // its place in that join
};

class Writer {
 public:
  // Appends lines to `sink`, which must outlive the writer.
  explicit Writer(std::string& sink) : lines_(&sink) {}
  // Appends the kept records to `sink`, which must outlive the writer.
  explicit Writer(Records& sink) : records_(&sink) {}
  // Keeps references to the records of the journals it joins (`join` only), which must
  // outlive it. Given `gone`, a journal joined before by such a writer keeps what it kept then,
  // unasked, but for the records whose digests `gone` holds or an unjoined journal writes:
  // `gone` must hold the digests of what every journal joined since the last join wrote and
  // no longer does (`forget`), and outlive the writer.
  explicit Writer(RecordRefs& sink, const DigestSet* gone = nullptr) : refs_(&sink), gone_(gone) {}
  // Keeps lines or records in the journal, as its form says, and notes each kept one; the
  // journal must outlive the writer.
  explicit Writer(Journal& journal)
      : lines_(journal.form == Journal::Form::lines ? &journal.text : nullptr),
        records_(journal.form == Journal::Form::records ? &journal.records : nullptr),
        journal_(&journal) {}

  // Any fact as one line: no de-duplication, not counted. Used for the header; a writer of
  // records has no header and keeps nothing.
  Result<void> fact(const Fact& fact);
  // Writes the node unless a node with its id was written before (the first one wins).
  Result<void> node(Node node);
  // Evidence-less edges are repeats when (from, to, kind) was written before; edges with
  // evidence are repeats when their whole line was. Each is told by its 64-bit digest.
  Result<void> edge(Edge edge);

  // Runs `write` on this writer now, or, for a journal, when the journal is taken: records
  // that need what is only known once every file has been read, found under the name
  // `looks_up`.
  void defer(std::string looks_up, std::function<void(Writer&)> write);

  // Does the journal's deferred writes now, into its `ahead` journal, so that taking it only
  // joins what they wrote in their places: journals may be written ahead side by side, once
  // what the writes look up is complete. The writes are kept to be done again when
  // `keep_writes`, else freed.
  static void write_ahead(Journal& journal, bool keep_writes);

  // Takes in what `journal` kept, in order, dropping what repeats what this writer already
  // holds: the result is what writing the same records here would have given. Records are
  // moved out of the journal; a journal of lines can only be taken by a writer of lines.
  Result<void> take(Journal& journal);
  // Takes the journals of records in order, as doing it one by one would (a writer of
  // references keeps references instead, and leaves the journals to be joined again), the
  // nodes on a thread of their own beside the edges. Taken journals are emptied as both are
  // through them. A journal not written ahead yet is first, keeping its writes.
  Result<void> join(const std::vector<Journal*>& journals);

  // Adds the digests of what `journal` wrote, ahead too, to `gone`: for a journal dropped,
  // made again or written ahead again after it was joined.
  static void forget(const Journal& journal, DigestSet& gone);

  // Makes room for what `journals` hold, so that taking them does not regrow the sets of
  // what was written (and the records) over and over.
  void reserve_for(const std::vector<Journal*>& journals);

  std::uint64_t node_count() const { return node_count_; }
  std::uint64_t edge_count() const { return edge_count_; }

 private:
  // Whether a record with this digest is new, counting it if so.
  bool keep_node(std::uint64_t digest);
  bool keep_edge(Journal::Kind kind, std::uint64_t digest);
  // Whether the entry's record is new, as `taken` tells when its journal is `reused` and its
  // digest not `changed_`; noted in `taken`.
  bool keep(Journal::Entry& entry, bool reused);
  // Whether a join may keep what the journal kept when last joined.
  bool reusable(const Journal& journal) const;
  void note(Journal::Kind kind, std::uint64_t digest);
  // Appends a kept record to the sink: its line (`line` when already written out), or itself.
  void put(Node&& node);
  void put(Edge&& edge, const std::string* line = nullptr);
  // Where a walk of a journal stands: its next entry, where that entry's line begins, and
  // the records before it.
  struct Walked {
    std::size_t entry = 0;
    std::size_t begin = 0;
    std::size_t nodes = 0;
    std::size_t edges = 0;
  };
  // Which records a walk looks at: a join walks nodes and edges on two threads.
  enum class Kinds : std::uint8_t { all, nodes, edges };
  // Walks a journal's entries up to `last`, handing each record of the kinds asked that is not
  // a repeat to `kept` and each deferred write's index to `deferred`; a `reused` journal's
  // records are kept as they were where they can be.
  template <class Kept, class Deferred>
  void walk(Journal& journal, std::size_t last, Walked& at, Kinds kinds, bool reused, Kept kept, Deferred deferred);
  // Writes the journal ahead, keeping its writes, unless it is.
  static void ensure_ahead(Journal& journal);
  // Walks the journal and what its deferred writes wrote ahead.
  template <class Kept>
  void walk_whole(Journal& journal, Kinds kinds, Kept kept);

  std::string* lines_ = nullptr;
  Records* records_ = nullptr;
  RecordRefs* refs_ = nullptr;
  Journal* journal_ = nullptr;
  std::string scratch_;
  // Repeats are told by 64-bit digests of what makes a record the same, as git tells files. A
  // join walks nodes and edges on two threads: what each walk writes lies on cache lines of its
  // own, apart from what both read.
  alignas(64) DigestSet node_ids_;
  std::uint64_t node_count_ = 0;
  alignas(64) DigestSet edge_keys_;
  DigestSet edge_lines_;
  std::uint64_t edge_count_ = 0;
  alignas(64) const DigestSet* gone_ = nullptr;
  DigestSet changed_;  // in a join that reuses journals, what the unjoined ones write
};

}  // namespace tevo::schema
