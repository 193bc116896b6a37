/*
 * Checks the writer by comparing the exact text, counts and records it produces with literal
 * lines, or with a second run that must agree. The first tests push facts through one helper that
 * collects text and counts from a fresh writer. The later ones send the same records through
 * journals, holding either lines or records, which another writer then takes one by one or joins
 * together. Order carries meaning throughout: the first record with a given identity is the one
 * kept, so journals are handed over in the order their records would have been written directly.
 * The last test keeps journals between joins and tells the next join what was forgotten.
 */
#include "engine/schema/writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <map>
#include <limits>
#include <ranges>
#include <string>

namespace tevo::schema {
namespace {

// What one run gave. The counts are the writer's own and leave headers out, so they can be lower
// than the number of lines in the text.
struct Written {
  std::string text;
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
};

// Writes each record through the writer (nodes and edges de-duplicated, headers as facts).
Written write_all(const std::vector<Fact>& facts) {
  // The writer appends into this object's text, so it is declared before the writer and outlives
  // it.
  Written written;
  Writer writer(written.text);
  for (const auto& fact : facts) {
    // The visit picks the call from the record's type, so nodes and edges pass through the calls
    // that drop repeats.
    Result<void> result = std::visit(
        [&writer](const auto& record) -> Result<void> {
          using Record = std::decay_t<decltype(record)>;
          // The branches are compile-time ones because the lambda is built once for each record
          // type, and a call meant for another type would not compile.
          if constexpr (std::is_same_v<Record, Node>) return writer.node(record);
          else if constexpr (std::is_same_v<Record, Edge>) return writer.edge(record);
          else return writer.fact(Fact{record});
        },
        fact.record);
    // Dropping a repeat still counts as success: the repeat cases below pass through this check
    // too.
    EXPECT_TRUE(result.has_value());
  }
  written.nodes = writer.node_count();
  written.edges = writer.edge_count();
  return written;
}

// Uses a new writer for each call, so nothing written earlier can make the fact look like a
// repeat. The result ends with a newline.
std::string line_of(const Fact& fact) { return write_all({fact}).text; }

// Gives equal edges on each call, evidence included, which is what the tests of repeated edges
// need. Its columns 4 and 26 are not both zero, so the line shows a `col`.
Edge spawn() {
  return Edge(EdgeKind::spawns, Id::symbol("app::run"), Id::process("git"))
      .evidence(Evidence::spanning("src/lib.rs", {10, 10}, {4, 26}))
      .attr("op", "std::process::Command::new");
}

TEST(Writer, WritesTheDocumentedLinesByteForByte) {
  const Written written = write_all({
      Fact::header("rust", "/path/to/repo"),
      Fact{Node(Id::file("src/lib.rs"), NodeKind::file).attr("path", "src/lib.rs").attr("lines", 120u)},
      Fact{spawn()},
      Fact{Edge(EdgeKind::calls, Id::symbol("app::run"), Id::external("load"))
               .attr("form", "path")
               .inferred("name")},
  });
  // Attributes come out by key, not by call order: `path` is set before `lines` but printed after
  // it. Marking an edge as inferred shows up in two places, as `confidence` and as the attribute
  // `via`. Edges that were not marked print no confidence.
  EXPECT_EQ(written.text,
            R"({"t":"header","schema":"0.1.0","extractor":"rust","root":"/path/to/repo"})" "\n"
            R"({"t":"node","id":"file:src/lib.rs","kind":"file","attrs":{"lines":120,"path":"src/lib.rs"}})" "\n"
            R"({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:git","ev":[{"file":"src/lib.rs","line":[10,10],"col":[4,26],"extractor":"rust"}],"attrs":{"op":"std::process::Command::new"}})" "\n"
            R"({"t":"edge","kind":"calls","from":"sym:app::run","to":"ext:load","confidence":"inferred","attrs":{"form":"path","via":"name"}})" "\n");
  // Four facts give four lines, of which one is a node and two are edges.
  EXPECT_EQ(written.nodes, 1u);
  EXPECT_EQ(written.edges, 2u);  // the header is not counted
}

// Each case states the lines, nodes and edges expected. Lines equal nodes plus edges, except for
// the headers, which add lines but no count.
TEST(Writer, DropsRepeatsByTheRulesOfEachRecord) {
  // Each case copies this edge before adding to it, so an attribute or evidence given in one case
  // does not reach another.
  const Edge bare(EdgeKind::calls, Id::symbol("a"), Id::external("b"));
  const struct {
    const char* name;
    std::vector<Fact> facts;
    std::size_t lines;
    std::uint64_t nodes;
    std::uint64_t edges;
  } cases[] = {
      {"a node id written twice keeps the first, whatever its kind",
       {Fact{Node(Id::file("a.rs"), NodeKind::file)},
        Fact{Node(Id::file("a.rs"), NodeKind::symbol).attr("x", "y")}},
       1, 1, 0},
      {"evidence-less edges sharing from, to and kind keep the first",
       {Fact{Edge(bare).attr("form", "path")}, Fact{Edge(bare).attr("form", "method")}},
       1, 0, 1},
      {"the same ends with another kind are another edge",
       {Fact{Edge(bare)}, Fact{Edge(EdgeKind::imports, bare.from, bare.to)}},
       2, 0, 2},
      {"the same edge with different evidence is written each time",
       {Fact{Edge(bare).evidence(Evidence::at("a.rs", 1, 1))},
        Fact{Edge(bare).evidence(Evidence::at("a.rs", 2, 2))}},
       2, 0, 2},
      {"the same edge with identical evidence is written once",
       {Fact{spawn()}, Fact{spawn()}},
       1, 0, 1},
      {"an evidence-less and an evidence-carrying edge with the same ends both appear",
       {Fact{Edge(bare)}, Fact{Edge(bare).evidence(Evidence::at("a.rs", 1, 1))}, Fact{Edge(bare)}},
       2, 0, 2},
      {"headers are never de-duplicated",
       {Fact::header("rust", "/r"), Fact::header("rust", "/r")},
       2, 0, 0},
  };
  for (const auto& c : cases) {
    const Written written = write_all(c.facts);
    // Each record ends in one newline and newlines inside strings are escaped, so counting them
    // counts records.
    EXPECT_EQ(static_cast<std::size_t>(std::count(written.text.begin(), written.text.end(), '\n')),
              c.lines)
        << c.name << "\n" << written.text;
    EXPECT_EQ(written.nodes, c.nodes) << c.name;
    EXPECT_EQ(written.edges, c.edges) << c.name;
  }
  // The first of two same-id nodes is the one kept.
  EXPECT_EQ(write_all(cases[0].facts).text, R"({"t":"node","id":"file:a.rs","kind":"file"})" "\n");
}

// Each case goes through a writer of its own and is compared as a whole line, so an extra field
// fails as surely as a missing one. No header is written here, yet evidence still names its
// extractor: that does not depend on a header.
TEST(Writer, SpellsEachFieldAsTheLineFormatSays) {
  const Id from = Id::symbol("m::f");
  const Id to = Id::capability("fs");
  const struct {
    const char* name;
    Fact fact;
    std::string line;
  } cases[] = {
      {"whole-line evidence has no col",
       Fact{Edge(EdgeKind::effect_fs, from, to).evidence(Evidence::at("a.rs", 3, 5))},
       R"({"t":"edge","kind":"effect_fs","from":"sym:m::f","to":"cap:fs","ev":[{"file":"a.rs","line":[3,5],"extractor":"rust"}]})"},
      {"a span starting and ending in column 0 has no col",
       Fact{Edge(EdgeKind::effect_fs, from, to).evidence(Evidence::spanning("a.rs", {3, 4}, {0, 0}))},
       R"({"t":"edge","kind":"effect_fs","from":"sym:m::f","to":"cap:fs","ev":[{"file":"a.rs","line":[3,4],"extractor":"rust"}]})"},
      {"a span ending in column 0 keeps its col",
       Fact{Edge(EdgeKind::effect_fs, from, to).evidence(Evidence::spanning("a.rs", {3, 4}, {2, 0}))},
       R"({"t":"edge","kind":"effect_fs","from":"sym:m::f","to":"cap:fs","ev":[{"file":"a.rs","line":[3,4],"col":[2,0],"extractor":"rust"}]})"},
      {"runtime evidence names its source; several entries keep their order",
       [&] {
         // The source is set on a named object because it is assigned after the evidence is made;
         // the surrounding lambda is called on the spot to yield the fact.
         Evidence runtime = Evidence::at("b.rs", 1, 1);
         runtime.source = Source::Runtime;
         return Fact{Edge(EdgeKind::effect_fs, from, to)
                         .evidence(Evidence::at("a.rs", 9, 9))
                         .evidence(runtime)};
       }(),
       R"({"t":"edge","kind":"effect_fs","from":"sym:m::f","to":"cap:fs","ev":[{"file":"a.rs","line":[9,9],"extractor":"rust"},{"file":"b.rs","line":[1,1],"extractor":"rust","source":"runtime"}]})"},
      {"attributes come out sorted by key, a replaced key keeps its last value",
       Fact{Edge(EdgeKind::unsafe_at, from, Id::capability("unsafe"))
                .attr("zeta", true)
                .attr("form", "block")
                .attr("Bounded", false)
                .attr("form", "impl")
                .attr("big", std::numeric_limits<std::uint64_t>::max())},
       R"({"t":"edge","kind":"unsafe_at","from":"sym:m::f","to":"cap:unsafe","attrs":{"Bounded":false,"big":18446744073709551615,"form":"impl","zeta":true}})"},
      {"strings escape quotes, reverse solidus and control characters, not UTF-8",
       Fact{Node(Id::env_var("A\"B\\C"), NodeKind::env_var)
                .attr("name", std::string("tab\there\nnl\x01\x1f\x7f \xc3\xa9\xe2\x9c\x93"))},
       "{\"t\":\"node\",\"id\":\"env:A\\\"B\\\\C\",\"kind\":\"env_var\",\"attrs\":{\"name\":"
       "\"tab\\there\\nnl\\u0001\\u001f\x7f \xc3\xa9\xe2\x9c\x93\"}}"},
  };
  // The expected lines leave out the closing newline, which is added here.
  for (const auto& c : cases) EXPECT_EQ(line_of(c.fact), c.line + "\n") << c.name;
}

// The text after the prefix is taken as given: a space, angle brackets and an empty path all pass
// through unchanged, the last leaving the bare `dir:`.
TEST(Ids, PrependTheirPrefixToTheVerbatimText) {
  const struct {
    Id id;
    const char* text;
  } cases[] = {
      {Id::package("my-crate"), "pkg:my-crate"},   {Id::directory(""), "dir:"},
      {Id::file("src/a b.rs"), "file:src/a b.rs"}, {Id::symbol("a::B::c"), "sym:a::B::c"},
      {Id::process("<dynamic>"), "proc:<dynamic>"}, {Id::env_var("HOME"), "env:HOME"},
      {Id::capability("net"), "cap:net"},          {Id::external("serde"), "ext:serde"},
      {Id::type_ref("Vec<u8>"), "type:Vec<u8>"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(id.text, text);
}

TEST(Kinds, SpellingsRoundTripAndNothingElseParses) {
  // Walks the numeric values from 0 to `type`, so it covers every kind only while the values have
  // no gaps and `type` is the last. A kind added after it needs this bound moved; the same goes
  // for `unsafe_at` in the edge loop.
  for (std::uint8_t i = 0; i <= static_cast<std::uint8_t>(NodeKind::type); ++i) {
    const auto kind = static_cast<NodeKind>(i);
    EXPECT_EQ(parse_node_kind(to_string(kind)), kind);
  }
  for (std::uint8_t i = 0; i <= static_cast<std::uint8_t>(EdgeKind::unsafe_at); ++i) {
    const auto kind = static_cast<EdgeKind>(i);
    EXPECT_EQ(parse_edge_kind(to_string(kind)), kind);
  }
  // The round trip alone would still pass if a spelling changed in both directions at once, so a
  // few spellings are pinned as literals.
  EXPECT_EQ(to_string(NodeKind::env_var), "env_var");
  EXPECT_EQ(to_string(EdgeKind::effect_exec), "effect_exec");
  // Parsing is exact: a capital letter or a trailing space is enough to get no value.
  EXPECT_EQ(parse_node_kind("File"), std::nullopt);
  EXPECT_EQ(parse_edge_kind("calls "), std::nullopt);
  EXPECT_EQ(parse_confidence("Inferred"), std::nullopt);
  EXPECT_EQ(parse_source("runtime"), Source::Runtime);
}

}  // namespace
}  // namespace tevo::schema

namespace tevo::schema {
namespace {

// Sends a node or an edge to the matching call and does nothing for other records, so a header
// given here would leave no trace. The journal tests pass it nodes and edges.
void write_to(Writer& writer, const Fact& fact) {
  if (const Node* node = std::get_if<Node>(&fact.record)) {
    EXPECT_TRUE(writer.node(*node).has_value());
  } else if (const Edge* edge = std::get_if<Edge>(&fact.record)) {
    EXPECT_TRUE(writer.edge(*edge).has_value());
  }
}

// Records split into batches, each written to a journal of its own and taken in order, give
// the lines and counts of writing them all to one writer; journals of records give the same
// records, those lines read as records.
TEST(Writer, JournalsTakenInOrderGiveWhatOneWriterWrites) {
  const Edge bare(EdgeKind::calls, Id::symbol("a"), Id::external("b"));
  // Eleven facts of which six remain: nodes a.rs and b.rs, and four edges, namely the bare call,
  // the spawn, the call with evidence and the import. The repeats fall both within a batch and
  // across batches, and the empty batch checks that a journal with nothing in it is accepted.
  const std::vector<std::vector<Fact>> batches = {
      {Fact{Node(Id::file("a.rs"), NodeKind::file)}, Fact{Edge(bare)}, Fact{spawn()}, Fact{spawn()}},
      {Fact{Node(Id::file("a.rs"), NodeKind::symbol)}, Fact{Edge(bare).attr("form", "x")}, Fact{spawn()},
       Fact{Node(Id::file("b.rs"), NodeKind::file)}},
      {},
      {Fact{Edge(bare).evidence(Evidence::at("a.rs", 2, 2))}, Fact{Node(Id::file("b.rs"), NodeKind::file)},
       Fact{Edge(EdgeKind::imports, bare.from, bare.to)}},
  };
  std::vector<Fact> all;
  for (const auto& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
  // The reference: all batches in order through one writer, with no journal between.
  const Written direct = write_all(all);

  std::string joined;
  Writer writer(joined);
  Records records;
  Writer keeper(records);
  // A deque, because the pointers listed beside it must stay good while more journals are added; a
  // vector could move its elements.
  std::deque<Journal> to_join;  // joined all at once below, nodes and edges on two threads
  std::vector<Journal*> journals;
  for (const auto& batch : batches) {
    Journal journal;
    Journal kept;
    // Set before anything is written, since the form decides whether writes land in the journal's
    // text or in its records.
    kept.form = Journal::Form::records;
    Journal& later = *journals.emplace_back(&to_join.emplace_back());
    later.form = Journal::Form::records;
    Writer local(journal);
    Writer local_records(kept);
    Writer local_later(later);
    for (const auto& fact : batch) {
      write_to(local, fact);
      write_to(local_records, fact);
      write_to(local_later, fact);
    }
    // A journal of records leaves its text untouched.
    EXPECT_TRUE(kept.text.empty());
    // Taken in batch order, because the first writer of an id wins: a.rs must come from batch one
    // as a file, not from batch two as a symbol.
    ASSERT_TRUE(writer.take(journal).has_value());
    ASSERT_TRUE(keeper.take(kept).has_value());
  }
  Records join_records;
  RecordRefs join_refs;
  Writer joiner(join_records);
  Writer referrer(join_refs);
  ASSERT_TRUE(referrer.join(journals).has_value());
  ASSERT_TRUE(joiner.join(journals).has_value());  // after referring: it empties the journals
  // Just the sizes of the references are read here. The joiner has emptied the journals by now, so
  // the records they referred to are no longer there to look at.
  EXPECT_EQ(join_refs.nodes.size(), direct.nodes);
  EXPECT_EQ(join_refs.edges.size(), direct.edges);
  EXPECT_TRUE(to_join.front().records.nodes.empty());
  EXPECT_EQ(joined, direct.text);
  EXPECT_EQ(writer.node_count(), direct.nodes);
  EXPECT_EQ(writer.edge_count(), direct.edges);

  // Records hold nodes and edges in two lists, which loses how the two were interleaved. The
  // direct text is therefore split the same way before comparing.
  std::string nodes;
  std::string edges;
  // Each record is printed by a writer of its own, so a repeat wrongly left in the list would show
  // as a second line instead of being dropped again.
  for (const Node& node : records.nodes) nodes += line_of(Fact{node});
  for (const Edge& edge : records.edges) edges += line_of(Fact{edge});
  std::string node_lines;
  std::string edge_lines;
  // Splitting leaves an empty piece after the last newline; it matches neither prefix and is
  // skipped.
  for (auto line : std::views::split(direct.text, '\n')) {
    const std::string text(line.begin(), line.end());
    if (text.starts_with(R"({"t":"node")")) node_lines += text + "\n";
    if (text.starts_with(R"({"t":"edge")")) edge_lines += text + "\n";
  }
  EXPECT_EQ(nodes, node_lines);
  EXPECT_EQ(edges, edge_lines);
  std::string join_lines;
  for (const Node& node : join_records.nodes) join_lines += line_of(Fact{node});
  for (const Edge& edge : join_records.edges) join_lines += line_of(Fact{edge});
  // Nodes were printed first and edges after them, hence the order of the two parts.
  EXPECT_EQ(join_lines, node_lines + edge_lines);
  EXPECT_EQ(keeper.node_count(), direct.nodes);
  EXPECT_EQ(keeper.edge_count(), direct.edges);

  // Lines cannot be made records again here: that is the reader's work.
  Journal lines;
  // The journal's form is left as it is by default, which is lines.
  Writer into_lines(lines);
  write_to(into_lines, all.front());
  EXPECT_FALSE(keeper.take(lines).has_value());
}

}  // namespace
}  // namespace tevo::schema

namespace tevo::schema {
namespace {

TEST(Writer, DeferredRecordsAreWrittenWhereTheyStandWhenTaken) {
  // Held by reference in the deferred write, so the node is named by the value at the time the
  // write runs, not when it was deferred.
  std::string known = "early";
  const auto deferred = [&known](Writer& writer) { (void)writer.node(Node(Id::file(known), NodeKind::file)); };

  std::string direct;
  Writer plain(direct);
  plain.defer("known", deferred);  // runs at once
  EXPECT_EQ(direct, R"({"t":"node","id":"file:early","kind":"file"})" "\n");

  Journal journal;
  Writer local(journal);
  (void)local.node(Node(Id::file("a.rs"), NodeKind::file));
  local.defer("known", deferred);
  (void)local.node(Node(Id::file("late"), NodeKind::file));  // kept here: the deferred node is not known yet
  // Changed between deferring and taking: the result shows `late` just if the write waited until
  // the take.
  known = "late";
  std::string joined;
  Writer writer(joined);
  ASSERT_TRUE(writer.take(journal).has_value());
  // The `late` node comes from the deferred write, which stands before the journal's own. The
  // journal's own copy is then the repeat and is dropped, leaving two nodes.
  EXPECT_EQ(joined, R"({"t":"node","id":"file:a.rs","kind":"file"})" "\n"
                    R"({"t":"node","id":"file:late","kind":"file"})" "\n");
  EXPECT_EQ(writer.node_count(), 2U);
}

// Done ahead, on any thread, a journal's deferred writes are taken in their places as if done
// then: repeats dropped wherever they stand, in either form of journal.
TEST(Writer, DeferredWritesDoneAheadAreTakenInTheirPlaces) {
  const auto file = [](const char* name) { return Node(Id::file(name), NodeKind::file); };
  // Fills a journal with plain and deferred writes that repeat one another in both directions. The
  // first journal contributes a, b, c, e and d in that order and one spawn edge; the second
  // contributes nothing new.
  const auto fill = [&](Writer& writer, bool first) {
    (void)writer.node(file("a"));
    // `first` is copied because the write can run after this function has returned, when its
    // parameter is gone. `file` belongs to the test body and lives long enough to be referred to.
    writer.defer("x", [&file, first](Writer& into) {
      (void)into.node(file("b"));
      (void)into.edge(spawn());
      if (first) (void)into.node(file("c"));
    });
    (void)writer.node(file("b"));  // a repeat of what the write before gives
    (void)writer.node(file("e"));
    writer.defer("y", [&file](Writer& into) {
      (void)into.node(file("a"));
      (void)into.node(file("d"));
    });
    // A deferred write that gives nothing still has a place, and the records around it must keep
    // theirs.
    writer.defer("z", [](Writer&) {});
    (void)writer.node(file("c"));
    (void)writer.edge(spawn());
  };
  for (const Journal::Form form : {Journal::Form::lines, Journal::Form::records}) {
    const auto joined = [&](bool ahead) {
      std::string text;
      Records records;
      // Both writers exist but one is used, so the other's output stays empty. That lets the same
      // code below build the result for either form.
      Writer lines_writer(text);
      Writer records_writer(records);
      Writer& writer = form == Journal::Form::lines ? lines_writer : records_writer;
      for (const bool first : {true, false}) {
        Journal journal;
        journal.form = form;
        Writer local(journal);
        fill(local, first);
        if (ahead) Writer::write_ahead(journal, false);
        // Writing ahead uses up the deferred list. Without it the condition holds trivially, as
        // the writes are still waiting for the take.
        EXPECT_TRUE(!ahead || journal.deferred.empty());
        EXPECT_TRUE(writer.take(journal).has_value());
      }
      for (const Node& node : records.nodes) text += line_of(Fact{node});
      for (const Edge& edge : records.edges) text += line_of(Fact{edge});
      // The counts are joined to the lines so that one comparison covers both.
      return text + std::to_string(writer.node_count()) + " nodes, " + std::to_string(writer.edge_count()) + " edges";
    };
    const std::string when_taken = joined(false);
    EXPECT_EQ(joined(true), when_taken) << (form == Journal::Form::lines ? "lines" : "records");
    // Guards against both ways agreeing on a wrong result: five distinct nodes and one edge,
    // although two journals were filled.
    EXPECT_THAT(when_taken, ::testing::HasSubstr("5 nodes, 1 edges"));
  }
}

// Referring keeps the journal whole for the next time: its deferred writes are done once and
// kept, and done again only when what they wrote ahead was emptied.
TEST(Writer, ReferringKeepsTheJournalAndItsDeferredWritesForTheNextTime) {
  std::string known = "first";
  Journal journal;
  journal.form = Journal::Form::records;
  Writer local(journal);
  (void)local.node(Node(Id::file("a.rs"), NodeKind::file));
  local.defer("known", [&known](Writer& writer) {
    (void)writer.node(Node(Id::file(known), NodeKind::file));
    (void)writer.node(Node(Id::file("a.rs"), NodeKind::file));  // a repeat
  });
  (void)local.edge(Edge(EdgeKind::contains, Id::file("a.rs"), Id::file("b.rs")).evidence(Evidence::at("a.rs", 1, 1)));

  // Copies the ids out as strings, in the order the references were gathered.
  const auto ids = [](const RecordRefs& refs) {
    std::vector<std::string> found;
    for (const Node& node : refs.nodes) found.push_back(node.id.text);
    return found;
  };
  RecordRefs refs;
  Writer writer(refs);
  ASSERT_TRUE(writer.join({&journal}).has_value());
  EXPECT_EQ(ids(refs), (std::vector<std::string>{"file:a.rs", "file:first"}));
  ASSERT_EQ(refs.edges.size(), 1U);
  // Compares addresses: the edge is the journal's own, not a copy, so the journal has to outlive
  // the references.
  EXPECT_EQ(&refs.edges[0].get(), &journal.records.edges[0]);
  // a.rs and the looked-up node; the deferred repeat of a.rs adds nothing.
  EXPECT_EQ(writer.node_count(), 2U);
  // The name given when deferring is kept, so a caller can tell what the journal's result depends
  // on.
  EXPECT_EQ(journal.looks_up, std::vector<std::string>{"known"});

  // The change goes unnoticed by the next join, which uses what was written ahead the first time.
  // Resetting that part is what makes the write run again and give `second`.
  known = "second";
  RecordRefs again;
  Writer kept(again);
  ASSERT_TRUE(kept.join({&journal}).has_value());
  EXPECT_EQ(ids(again), (std::vector<std::string>{"file:a.rs", "file:first"})) << "done once and kept";
  journal.ahead.reset();
  RecordRefs redone;
  Writer fresh(redone);
  ASSERT_TRUE(fresh.join({&journal}).has_value());
  EXPECT_EQ(ids(redone), (std::vector<std::string>{"file:a.rs", "file:second"}));

  Journal lines;
  RecordRefs none;
  EXPECT_FALSE(Writer(none).join({&lines}).has_value()) << "a journal of lines has no records to refer to";
}

// A journal joined before keeps what it kept then, but for the records that a journal made
// again, dropped, moved or written ahead again also wrote: each step joins the kept journals
// after a change and is checked against a join of journals made afresh with the same records.
TEST(Writer, JoiningAgainAfterAChangeGivesWhatAFreshJoinGives) {
  // A journal by name: after its own letter and a colon, each letter a node (told apart by the
  // journal that wrote it) and, in upper case, an edge keyed by the letter; a digit is a
  // deferred write of the node named by what it looks up.
  const auto write = [](Journal& journal, const std::string& name, const std::string* looked_up) {
    // The name is also the recipe. For example `c:cdB1` writes nodes c and d, an edge from symbol
    // b, and one deferred node, each marked as written by c.
    journal.form = Journal::Form::records;
    Writer local(journal);
    for (const char c : name.substr(2)) {
      const std::string letter(1, static_cast<char>(std::tolower(c)));
      if (std::isdigit(c) != 0) {
        // The writer's letter is copied, but the looked-up text is held by pointer so that its
        // value is read when the write runs.
        local.defer("known", [by = name.substr(0, 1), looked_up](Writer& writer) {
          (void)writer.node(Node(Id::file(*looked_up), NodeKind::file).attr("by", by));
        });
      } else if (std::isupper(c) != 0) {
        (void)local.edge(Edge(EdgeKind::calls, Id::symbol(letter), Id::external("e")).attr("by", name.substr(0, 1)));
      } else {
        (void)local.node(Node(Id::file(letter), NodeKind::file).attr("by", name.substr(0, 1)));
      }
    }
  };
  // Turns each record into its id and its writer, such as `file:b/a`, nodes first. The writer's
  // mark plays no part in whether two records are the same, so it reveals which journal's copy was
  // kept.
  const auto seen = [](const RecordRefs& refs) {
    std::vector<std::string> found;
    for (const Node& node : refs.nodes) found.push_back(node.id.text + "/" + node.attrs.at("by").get<std::string>());
    for (const Edge& edge : refs.edges) found.push_back(edge.from.text + "/" + edge.attrs.at("by").get<std::string>());
    return found;
  };
  // The journals die with this call, so the references are turned into strings before it returns.
  const auto fresh = [&](const std::vector<std::string>& names, const std::string& looked_up) {
    std::deque<Journal> journals;
    std::vector<Journal*> listed;
    for (const std::string& name : names) write(*listed.emplace_back(&journals.emplace_back()), name, &looked_up);
    RecordRefs refs;
    EXPECT_TRUE(Writer(refs).join(listed).has_value());
    return seen(refs);
  };

  std::string looked_up = "x";
  // A map keeps its elements in place, so pointers to journals stay good while others are added or
  // erased.
  std::map<std::string, Journal> kept;
  // Gathers what forgotten journals had written, for the next join alone.
  DigestSet gone;
  const auto join_kept = [&](const std::vector<std::string>& names) {
    std::vector<Journal*> listed;
    for (const std::string& name : names) {
      // Journals already held are reused as they are, including what earlier joins left in them;
      // that reuse is what is under test.
      if (!kept.contains(name)) write(kept[name], name, &looked_up);
      listed.push_back(&kept[name]);
    }
    RecordRefs refs;
    Writer writer(refs, &gone);
    writer.reserve_for(listed);
    EXPECT_TRUE(writer.join(listed).has_value());
    // Emptied once used, so that each step reports just its own changes.
    gone = {};
    EXPECT_EQ(seen(refs), fresh(names, looked_up));
    EXPECT_EQ(writer.node_count(), refs.nodes.size());
    EXPECT_EQ(writer.edge_count(), refs.edges.size());
  };
  const auto drop = [&](const std::string& name) {
    // Comes before the erase, as it needs the journal's contents.
    Writer::forget(kept[name], gone);
    kept.erase(name);
  };

  {
    SCOPED_TRACE("first join");
    // Expected here: a and b from a, c from b, d and the looked-up x from c; edge a from a and
    // edge b from c. Journal f's x comes too late and is dropped.
    join_kept({"a:abA", "b:bcA", "c:cdB1", "f:x"});
  }
  {
    SCOPED_TRACE("the first writer of b and A made again without them");
    drop("a:abA");
    // Node b and edge a now pass to journal b, which had written them all along but lost to an
    // earlier journal.
    join_kept({"a:a", "b:bcA", "c:cdB1", "f:x"});
  }
  {
    SCOPED_TRACE("the first writer of c dropped");
    // Node c passes to journal c. Node b and edge a had no other writer left and disappear.
    drop("b:bcA");
    join_kept({"a:a", "c:cdB1", "f:x"});
  }
  {
    SCOPED_TRACE("a new first writer of a");
    // A journal placed in front takes node a and edge b away from journals that kept them before.
    join_kept({"d:aB", "a:a", "c:cdB1", "f:x"});
  }
  {
    SCOPED_TRACE("the same journals in another order");
    // Nothing was forgotten here; the order alone gives node a back to journal a and edge b to
    // journal c.
    join_kept({"a:a", "c:cdB1", "d:aB", "f:x"});
  }
  {
    SCOPED_TRACE("the first writer of x writes another node ahead");
    looked_up = "y";
    // Just the part written ahead is forgotten, before it is reset. Journal c then gives y, so x
    // falls to journal f, whose own copy had been dropped until now.
    Writer::forget(*kept["c:cdB1"].ahead, gone);
    kept["c:cdB1"].ahead.reset();
    join_kept({"a:a", "c:cdB1", "d:aB", "f:x"});
  }
}

}  // namespace
}  // namespace tevo::schema
