/*
 * Checks which lines Stream::from_ndjson accepts and what it makes of them. Three well-formed
 * sample lines, one per record type, are joined with other lines, read back and compared with
 * records built through the schema types. The tests for bad input put the bad line between good
 * ones, so they show both that it is dropped and that reading carries on after it. The last test
 * closes the loop by reading what the Writer produced.
 */
#include "engine/store/facts.hpp"

#include <gtest/gtest.h>

#include "engine/schema/writer.hpp"

namespace tevo::facts {
namespace {

using namespace tevo::schema;

constexpr std::string_view header_line =
    R"({"t":"header","schema":"0.1.0","extractor":"rust","root":"/repo"})";
constexpr std::string_view node_line =
    R"({"t":"node","id":"file:src/lib.rs","kind":"file","attrs":{"lines":120,"path":"src/lib.rs"}})";
constexpr std::string_view edge_line =
    R"({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:git","ev":[{"file":"src/lib.rs","line":[10,10],"col":[4,26],"extractor":"rust"}],"attrs":{"op":"std::process::Command::new"}})";

// The ending follows every line, the last one included; a test that wants an unfinished last line
// has to build its text by hand.
std::string joined(std::initializer_list<std::string_view> lines, std::string_view end) {
  std::string text;
  for (auto line : lines) text.append(line).append(end);
  return text;
}

TEST(Stream, ReadsTheRecordsOfACleanStream) {
  // One record of each type, so each branch on the tag is taken once.
  const Stream stream = Stream::from_ndjson(joined({header_line, node_line, edge_line}, "\n"));
  EXPECT_EQ(stream.schema, "0.1.0");
  EXPECT_EQ(stream.root, "/repo");
  ASSERT_EQ(stream.nodes.size(), 1u);
  EXPECT_EQ(stream.nodes[0],
            Node(Id::file("src/lib.rs"), NodeKind::file).attr("lines", 120u).attr("path", "src/lib.rs"));
  ASSERT_EQ(stream.edges.size(), 1u);
  EXPECT_EQ(stream.edges[0],
            Edge(EdgeKind::spawns, Id::symbol("app::run"), Id::process("git"))
                .evidence(Evidence::spanning("src/lib.rs", {10, 10}, {4, 26}))
                .attr("op", "std::process::Command::new"));
}

TEST(Stream, LineEndingsBlankLinesAndGarbageDoNotChangeWhatIsRead) {
  const Stream clean = Stream::from_ndjson(joined({header_line, node_line, edge_line}, "\n"));
  // Mixes a line of spaces and a tab, CRLF and LF endings, plain text, and a node object that is
  // cut off before its closing brace. None of it may add a record or disturb the three good ones.
  const std::string messy = "\n  \t\r\n" + std::string(header_line) + "\r\n" + "not json at all\r\n" +
                            std::string(node_line) + "\r\n\r\n" + "{\"t\":\"node\"" + "\n" +
                            std::string(edge_line);  // the last line has no line feed
  const Stream read = Stream::from_ndjson(messy);
  EXPECT_EQ(read.nodes, clean.nodes);
  EXPECT_EQ(read.edges, clean.edges);
  EXPECT_EQ(read.schema, clean.schema);
  EXPECT_EQ(read.root, clean.root);
}

TEST(Stream, HeadersSetSchemaAndRootLastOneWinning) {
  // A stream without a header is still read; schema and root are simply left empty.
  const Stream none = Stream::from_ndjson(joined({node_line}, "\n"));
  EXPECT_EQ(none.schema, "");
  EXPECT_EQ(none.root, "");
  // The second header must replace both fields, not just the one that is looked at first.
  const Stream two = Stream::from_ndjson(
      joined({header_line, R"({"t":"header","schema":"9","extractor":"other","root":"/second"})"},
             "\n"));
  EXPECT_EQ(two.schema, "9");
  EXPECT_EQ(two.root, "/second");
}

TEST(Stream, SkipsEveryLineThatIsNotAValidRecord) {
  // Most rows are a valid record with one thing wrong: the tag, a missing or mistyped member, an
  // unknown kind, confidence or source, or a malformed line pair. 4294967296 is one more than 32
  // bits can hold, and 2.0 is a float even though its value is whole. The last row is an ordinary
  // literal because a raw string cannot spell the byte FF, which is not valid in UTF-8.
  const char* bad_lines[] = {
      R"([1,2,3])",
      R"("node")",
      R"({"id":"file:a","kind":"file"})",
      R"({"t":"Node","id":"file:a","kind":"file"})",
      R"({"t":"system","id":"file:a","kind":"file"})",
      R"({"t":"node","kind":"file"})",
      R"({"t":"node","id":"file:a","kind":"folder"})",
      R"({"t":"node","id":7,"kind":"file"})",
      R"({"t":"node","id":"file:a","kind":"file","attrs":[1]})",
      R"({"t":"node","id":"file:a","kind":"file","attrs":null})",
      R"({"t":"edge","kind":"calls","from":"sym:a"})",
      R"({"t":"edge","kind":"Calls","from":"sym:a","to":"ext:b"})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","confidence":"certain"})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":{}})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":[{"file":"a","line":[1,1]}]})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":[{"file":"a","line":[1],"extractor":"rust"}]})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":[{"file":"a","line":[1,-1],"extractor":"rust"}]})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":[{"file":"a","line":[1,4294967296],"extractor":"rust"}]})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":[{"file":"a","line":[1,2.0],"extractor":"rust"}]})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":[{"file":"a","line":[1,1],"col":"0","extractor":"rust"}]})",
      R"({"t":"edge","kind":"calls","from":"sym:a","to":"ext:b","ev":[{"file":"a","line":[1,1],"extractor":"rust","source":"dynamic"}]})",
      R"({"t":"header","schema":"0.1.0","extractor":"rust"})",
      R"({"t":"node","id":"file:a","kind":"file"} trailing)",
      "{\"t\":\"node\",\"id\":\"file:\xff\",\"kind\":\"file\"}",
  };
  for (const char* line : bad_lines) {
    // The bad line stands between a good header and a good node. The one node counted below is
    // therefore the good one, and the root must still be that of the first header, even after the
    // row that holds an incomplete header.
    const Stream stream = Stream::from_ndjson(joined({header_line, line, node_line}, "\n"));
    EXPECT_EQ(stream.nodes.size(), 1u) << line;
    EXPECT_TRUE(stream.edges.empty()) << line;
    EXPECT_EQ(stream.root, "/repo") << line;
  }
}

// A value nested far deeper than any record is refused before it is built: holding it once
// overflowed the reader's stack.
TEST(Stream, SkipsLinesNestedTooDeep) {
  // The brackets balance, so this is well-formed JSON, and its depth of 200000 against the limit
  // of 64 is the reason it is refused.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Placed inside the attrs of an otherwise valid node, where a reader without a depth limit would
  // accept it.
  const std::string attrs_deep =
      R"({"t":"node","id":"file:a.rs","kind":"file","attrs":{"x":)" + deep + "}}";
  const Stream stream = Stream::from_ndjson(joined({header_line, attrs_deep, node_line}, "\n"));
  EXPECT_EQ(stream.nodes.size(), 1u);
  // Tells the two nodes apart: the deep line would have brought in file:a.rs.
  EXPECT_EQ(stream.nodes[0].id, Id::file("src/lib.rs"));
}

TEST(Stream, OptionalMembersTakeTheirDefaultsAndUnknownKeysAreIgnored) {
  // The first edge has its keys in another order, an unknown key, and no ev, confidence or attrs.
  // The second has an unknown key inside its evidence and no col. The node has an empty attrs
  // object, which is valid and differs from the null that is refused.
  const Stream stream = Stream::from_ndjson(joined(
      {R"({"kind":"calls","t":"edge","from":"sym:a","to":"ext:b","extra":{"x":1}})",
       R"({"t":"edge","kind":"reads_env","from":"sym:a","to":"env:HOME","ev":[{"file":"a.rs","line":[2,3],"extractor":"rust","note":1}],"confidence":"inferred","attrs":{"list":[1,"x"],"via":"fn"}})",
       R"({"t":"node","id":"type:T","kind":"type","attrs":{}})"},
      "\n"));
  ASSERT_EQ(stream.edges.size(), 2u);
  // Equality with a plainly constructed edge shows that the absent members kept the defaults of
  // the type.
  EXPECT_EQ(stream.edges[0], Edge(EdgeKind::calls, Id::symbol("a"), Id::external("b")));
  const Edge& read = stream.edges[1];
  ASSERT_EQ(read.ev.size(), 1u);
  EXPECT_EQ(read.ev[0], Evidence::at("a.rs", 2, 3));
  EXPECT_EQ(read.confidence, Confidence::Inferred);
  // Attribute values stay JSON, so a nested list comes through whole.
  EXPECT_EQ(read.attrs.at("list"), Value::parse(R"([1,"x"])"));
  ASSERT_EQ(stream.nodes.size(), 1u);
  EXPECT_TRUE(stream.nodes[0].attrs.empty());
}

TEST(Stream, ReadsBackExactlyWhatTheWriterWrote) {
  // The strings are chosen to strain the escaping on the way out and back: an empty value,
  // non-ASCII letters, quotes and a space in a path, and a tab. Numbers and a boolean check that
  // types survive as well.
  const std::vector<Node> nodes = {
      Node(Id::package("app"), NodeKind::package).attr("name", "app").attr("version", ""),
      Node(Id::symbol("app::\xc3\xa9t\xc3\xa9"), NodeKind::symbol).attr("lines", 4u).attr("role", "test"),
  };
  const std::vector<Edge> edges = {
      Edge(EdgeKind::contains, Id::package("app"), Id::directory("")),
      Edge(EdgeKind::spawn_arg, Id::symbol("app::run"), Id::capability("exec"))
          .evidence(Evidence::spanning("src/a \"b\".rs", {1, 2}, {3, 0}))
          .attr("value", "sh\t-c")
          .attr("documented", true)
          .inferred("binding"),
  };
  std::string text;
  Writer writer(text);
  // Each write is asserted, so a writer that fails is reported here and not as a mismatch after
  // reading.
  ASSERT_TRUE(writer.fact(Fact::header("rust", "/tmp/some repo")).has_value());
  for (const auto& node : nodes) ASSERT_TRUE(writer.node(node).has_value());
  for (const auto& edge : edges) ASSERT_TRUE(writer.edge(edge).has_value());

  const Stream stream = Stream::from_ndjson(text);
  EXPECT_EQ(stream.root, "/tmp/some repo");
  // Comparing whole vectors checks the order of the records as well as their contents.
  EXPECT_EQ(stream.nodes, nodes);
  EXPECT_EQ(stream.edges, edges);
}

}  // namespace
}  // namespace tevo::facts
