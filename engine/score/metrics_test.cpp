/*
 * Checks the rule measures by running small hand-built fact streams through Metrics::compute and
 * comparing finding texts, places and values. The helpers make nodes and edges, a local compute
 * wraps them into record references and applies the built-in configuration unless given another,
 * and a further helper reduces a measure to its texts. Each test builds its own stream and
 * configuration, so the tests share no state and can run in any order. Within a stream order does
 * matter: the position of nodes and edges decides which body is the original, which placement of a
 * symbol wins and how findings are sorted. Expected values are either rates, findings divided by
 * per_10k, or plain shares between 0 and 1.
 */
#include "engine/score/metrics.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tevo::score {
namespace {

using namespace tevo::schema;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Leaves `role` unset, so the lines count towards Metrics::lines unless the path is excluded.
Node file_node(std::string_view path, std::uint64_t lines) {
  return Node(Id::file(path), NodeKind::file).attr("path", path).attr("lines", lines);
}

Node test_file_node(std::string_view path, std::uint64_t lines) {
  return file_node(path, lines).attr("role", "test");
}

// Takes the path without its `sym:` prefix, while the edge helpers take complete ids: the node for
// `app::run` is the one that edges call `sym:app::run`. The kind goes under `lang:kind`, which is
// where Item::kind comes from.
Node symbol_node(std::string_view path, std::string_view name, std::string_view kind) {
  return Node(Id::symbol(path), NodeKind::symbol).attr("name", name).attr("lang:kind", kind);
}

// An edge with one evidence entry covering `line` of `file`.
Edge located_edge(EdgeKind kind, std::string_view from, std::string_view to,
                  std::string_view file = "src/lib.rs", std::uint32_t line = 1) {
  return Edge(kind, Id(std::string(from)), Id(std::string(to)))
      .evidence(Evidence::at(std::string(file), line, line));
}

Edge bare_edge(EdgeKind kind, std::string_view from, std::string_view to) {
  return Edge(kind, Id(std::string(from)), Id(std::string(to)));
}

// The evidence does two jobs: its file says where the symbol `to` is placed, and `first` to `last`
// is the line span used to find the enclosing item. `from` need not be a file; a method can be
// contained in its type.
Edge contains(std::string_view from, std::string_view to, std::string_view file,
              std::uint32_t first, std::uint32_t last) {
  return Edge(EdgeKind::contains, Id(std::string(from)), Id(std::string(to)))
      .evidence(Evidence::at(std::string(file), first, last));
}

// Taking the vectors by value lets the tests pass braced lists. They are destroyed on return,
// which is harmless to the result because Metrics and its findings hold their own strings.
Metrics compute(std::vector<Node> nodes, std::vector<Edge> edges,
                const Config& config = Config::built_in()) {
  return Metrics::compute(schema::RecordRefs::of(nodes, edges), config);
}

// Leaves line, columns, excerpt and item at their defaults, so comparing a whole Finding with this
// one also asserts that the rule gave no line and no item.
Finding located(std::string what, std::string file) {
  Finding finding;
  finding.what = std::move(what);
  finding.file = std::move(file);
  return finding;
}

// Keeps order and repeats, so matching the result with ElementsAre also checks the sequence and
// the exact number of findings.
std::vector<std::string> whats(const Measure& measure) {
  std::vector<std::string> texts;
  for (const Finding& finding : measure.findings) texts.push_back(finding.what);
  return texts;
}

// A library crate `app` with one test file and a binary package `cli`: the common ground of
// the per-rule cases below, all under 500 lines so that a finding is worth 20.
std::vector<Node> small_repository() {
  // Only the 120 lines of src/lib.rs count: 120 / 10 000 = 0.012 is raised to the floor of 0.05,
  // and 1 / 0.05 gives the 20 per finding. The symbol `app::tests::t` carries no test role itself;
  // it becomes test code through the edge that places it in tests/it.rs.
  return {file_node("src/lib.rs", 120), test_file_node("tests/it.rs", 40),
          symbol_node("app::run", "run", "fn"), symbol_node("app::tests::t", "t", "fn")};
}

// These edges give the nodes their meaning and have to accompany them. The `pkg:cli` to `bin:cli`
// edge makes `cli` a binary, so ending the process there is no finding, and the last edge puts
// `app::tests::t` into the test file.
std::vector<Edge> small_repository_edges() {
  return {bare_edge(EdgeKind::contains, "pkg:cli", "bin:cli"),
          contains("file:src/lib.rs", "sym:app::run", "src/lib.rs", 1, 200),
          contains("file:tests/it.rs", "sym:app::tests::t", "tests/it.rs", 1, 30)};
}

TEST(Metrics, AnEmptyStreamMeasuresNothing) {
  const Metrics metrics = compute({}, {});
  EXPECT_EQ(metrics.lines, 0u);
  EXPECT_EQ(metrics.per_10k, 0.05);
  // Rules without findings must still have an entry. The fixed 18 has to be changed together with
  // the catalogue, and the loop then checks the ids one by one.
  ASSERT_EQ(metrics.measures.size(), 18u);
  for (const auto& [id, rule] : defaults()) {
    // An ASSERT, because the at() calls below would throw for an absent id instead of naming it in
    // the failure.
    ASSERT_TRUE(metrics.measures.contains(id)) << id;
    EXPECT_EQ(metrics.measures.at(id).value, 0.0) << id;
    EXPECT_THAT(metrics.measures.at(id).findings, IsEmpty()) << id;
  }
}

TEST(Metrics, CountsLinesOfFilesThatAreNeitherTestsNorExcluded) {
  Node negative = file_node("src/negative.rs", 0);
  // Overwrites the unsigned 0 from file_node with a signed negative number; the file must then add
  // nothing, neither reducing the sum nor wrapping around to a huge one. The next node does the
  // same with a number given as text.
  negative.attrs["lines"] = -40;
  Node textual = file_node("src/textual.rs", 0);
  textual.attrs["lines"] = "40";
  Config config = Config::built_in();
  // One entry is a directory prefix and the other a complete file path; both have to take their
  // files out of the count.
  config.exclude = {"vendor/", "src/generated.rs"};
  const Metrics metrics = compute({file_node("src/lib.rs", 1500), file_node("src/main.rs", 1000),
                                   test_file_node("tests/it.rs", 700),
                                   file_node("vendor/dep.rs", 300),
                                   file_node("src/generated.rs", 900), negative, textual},
                                  {}, config);
  // Only 1500 + 1000 remain, and 2500 / 10 000 = 0.25 lies above the floor, so this also checks
  // the plain division.
  EXPECT_EQ(metrics.lines, 2500u);
  EXPECT_DOUBLE_EQ(metrics.per_10k, 0.25);
}

// The edges vary scope, breadth and role so that the two rules select different subsets of one
// stream: the broad rule needs crate scope together with broad breadth and ignores the test role,
// while the undocumented rule leaves test code out.
TEST(Metrics, CrateWideSilencingCountsEvenInTests) {
  std::vector<Node> nodes = {file_node("src/lib.rs", 2000)};
  const auto silence = [](std::string_view lint, std::string_view scope, std::string_view breadth,
                          std::string_view file) {
    return located_edge(EdgeKind::silences, "file:" + std::string(file), "cap:lint", file)
        .attr("lint", lint)
        .attr("scope", scope)
        .attr("breadth", breadth);
  };
  const Metrics metrics = compute(
      nodes, {silence("warnings", "crate", "broad", "src/lib.rs"),
              silence("dead_code", "crate", "narrow", "src/lib.rs"),
              silence("clippy::all", "module", "broad", "src/lib.rs"),
              silence("clippy::pedantic", "crate", "narrow", "src/lib.rs").attr("documented", false),
              silence("clippy::all", "crate", "broad", "tests/it.rs").attr("role", "test")});
  // The module-wide `clippy::all` fails on scope and the narrow entries fail on breadth, so the
  // second text can only come from the edge in tests/it.rs. With 2000 counted lines per_10k is
  // 0.2, and 2 / 0.2 = 10.
  const Measure& broad = metrics.measures.at("broad-lint-silencing");
  EXPECT_THAT(whats(broad),
              ElementsAre("crate-wide allow(warnings)", "crate-wide allow(clippy::all)"));
  EXPECT_DOUBLE_EQ(broad.value, 10.0);
  // Scope and breadth do not matter here: a narrow and a module-wide entry are both listed. The
  // single `clippy::all` is the module-wide one, as the other has the test role. 3 / 0.2 = 15.
  const Measure& undocumented = metrics.measures.at("undocumented-suppressions");
  EXPECT_THAT(whats(undocumented),
              ElementsAre("allow(warnings) with no reason", "allow(dead_code) with no reason",
                          "allow(clippy::all) with no reason"));
  EXPECT_DOUBLE_EQ(undocumented.value, 15.0);
}

// One edge feeds two rules, and each counts it in full: 1 / 0.2 = 5.
TEST(Metrics, OneBroadSilencingIn2000LinesIsFive) {
  const Metrics metrics =
      compute({file_node("src/lib.rs", 2000)},
              {located_edge(EdgeKind::silences, "file:src/lib.rs", "cap:lint")
                   .attr("lint", "warnings").attr("scope", "crate").attr("breadth", "broad")});
  EXPECT_DOUBLE_EQ(metrics.measures.at("broad-lint-silencing").value, 5.0);
  EXPECT_DOUBLE_EQ(metrics.measures.at("undocumented-suppressions").value, 5.0);
}

// Only a Result whose error type is String counts, wherever it stands in the type; a map of
// strings was once reported too.
TEST(Metrics, ResultStringCountsOnlyAResultWithAStringError) {
  // The error type is the second argument at the outer level of a `Result`, so commas inside
  // nested angle brackets or a tuple must not split the arguments: `Result<(u8,String),Error>` has
  // the error `Error`. The `>` of the arrow in `fn(u8)->u8` must not close a bracket either. The
  // name has to match as a whole, which rules out `MyResult` and `StringError`, and a type whose
  // bracket is not closed does not count.
  const struct {
    const char* type;
    bool counted;
  } cases[] = {
      {"Result<T,String>", true},
      {"std::result::Result<Vec<String>,String>", true},
      {"Option<Result<u8,String>>", true},
      {"Result<(u8,String),String>", true},
      {"Result<fn(u8)->u8,String>", true},
      {"Vec<Result<HashMap<u32,String>,String>>", true},
      {"HashMap<u32,String>", false},
      {"-> HashMap<u32, String>", false},
      {"Result<HashMap<u32,String>,Error>", false},
      {"Result<(u8,String),Error>", false},
      {"Result<String>", false},
      {"MyResult<u8,String>", false},
      {"Result<u8,StringError>", false},
      {"Result<u8,String", false},
  };
  for (const auto& c : cases) {
    const Metrics metrics = compute(
        {file_node("src/lib.rs", 100)},
        {located_edge(EdgeKind::returns, "sym:app::run", std::string("type:") + c.type)});
    // Counts findings rather than comparing texts, so a nested type such as
    // `Vec<Result<HashMap<u32,String>,String>>` must yield exactly one.
    EXPECT_EQ(metrics.measures.at("result-string-density").findings.size(), c.counted ? 1U : 0U) << c.type;
  }
}

// Each case adds its edges to the small repository and names the one rule that should report them.
// Matching edges stand beside near misses that differ in a single point, so a rule that loses one
// of its conditions produces an extra text and fails.
TEST(Metrics, EdgeRulesFindWhatTheyLookFor) {
  // Some near misses depend on the source symbol, not on the edge. The last `returns` edge has no
  // test role and points at src/lib.rs, yet is dropped because `app::tests::t` is placed in the
  // test file. In `exit-in-library`, `cli::main` is dropped as part of a binary and the edge from
  // a file because its source is no symbol. `shell-argument-unchecked` joins two edges by symbol:
  // `app::run` both spawns /bin/sh and passes an unresolved argument, whereas the spawn of
  // `app::tested` is test code and so does not qualify its argument.
  const struct {
    const char* rule;
    // Attributes must have the right type as well as the right value. In `default-allow-dispatch`
    // the text "true" does not pass for the boolean `empty`, a missing `arms` is reported as 0,
    // and the symbol must also call a check: `app::route` calls only `log`, so its empty arm is no
    // finding. In `unbounded-send-sync` `bounded` has to be present and false; the `Send` edge
    // without it is not reported.
    std::vector<Edge> edges;
    // Lists the texts in the order of the edges. The number of entries also determines the
    // expected value, so a text that occurs twice must be listed twice.
    std::vector<std::string> expected;
  } cases[] = {
      {"result-string-density",
       {located_edge(EdgeKind::returns, "sym:app::run", "type:Result<(),String>"),
        located_edge(EdgeKind::returns, "sym:app::run", "type:Result < Vec<u8> , String >"),
        located_edge(EdgeKind::returns, "sym:app::run", "type:Result<String, Error>"),
        located_edge(EdgeKind::returns, "sym:app::tests::t", "type:Result<(), String>")},
       {"returns Result<_, String>", "returns Result<_, String>"}},
      {"exit-in-library",
       {located_edge(EdgeKind::effect_exec, "sym:app::run", "cap:exec"),
        located_edge(EdgeKind::effect_exec, "sym:cli::main", "cap:exec"),
        located_edge(EdgeKind::effect_exec, "file:src/lib.rs", "cap:exec"),
        located_edge(EdgeKind::effect_exec, "sym:app::run", "cap:exec").attr("role", "test")},
       {"library ends the process"}},
      {"env-controlled-spawn",
       {located_edge(EdgeKind::spawns, "sym:app::run", "proc:<dynamic>")
            .attr("via", "env").attr("env_var", "EDITOR"),
        located_edge(EdgeKind::spawns, "sym:app::run", "proc:git").attr("via", "literal"),
        located_edge(EdgeKind::reads_env, "sym:app::run", "env:EDITOR").attr("via", "env"),
        located_edge(EdgeKind::spawns, "sym:app::run", "proc:<dynamic>")
            .attr("via", "env").attr("env_var", "PAGER").attr("role", "test")},
       {"spawn target from $EDITOR"}},
      {"shell-invocation",
       {located_edge(EdgeKind::spawns, "sym:app::run", "proc:/usr/local/bin/mybash"),
        located_edge(EdgeKind::spawns, "sym:app::run", "proc:cmd.exe"),
        located_edge(EdgeKind::spawns, "sym:app::run", "proc:git"),
        located_edge(EdgeKind::spawns, "sym:app::run", "proc:sh"),
        located_edge(EdgeKind::spawns, "sym:app::run", "proc:bash").attr("role", "test")},
       {"spawns /usr/local/bin/mybash", "spawns cmd.exe"}},
      {"discarded-check",
       {located_edge(EdgeKind::discards, "sym:app::run", "ext:enforce_read"),
        located_edge(EdgeKind::discards, "sym:app::run", "ext:check_cap_write"),
        located_edge(EdgeKind::discards, "sym:app::run", "ext:log"),
        located_edge(EdgeKind::discards, "sym:app::run", "ext:my_enforce"),
        located_edge(EdgeKind::discards, "sym:app::run", "ext:permit").attr("role", "test")},
       {"enforce_read(..) called, answer discarded",
        "check_cap_write(..) called, answer discarded"}},
      {"default-allow-dispatch",
       {bare_edge(EdgeKind::calls, "sym:app::dispatch", "ext:authorize"),
        bare_edge(EdgeKind::calls, "sym:app::route", "ext:log"),
        located_edge(EdgeKind::default_arm, "sym:app::dispatch", "cap:dispatch")
            .attr("empty", true).attr("arms", 3u),
        located_edge(EdgeKind::default_arm, "sym:app::dispatch", "cap:dispatch").attr("empty", true),
        located_edge(EdgeKind::default_arm, "sym:app::dispatch", "cap:dispatch")
            .attr("empty", "true").attr("arms", 2u),
        located_edge(EdgeKind::default_arm, "sym:app::dispatch", "cap:dispatch")
            .attr("empty", false).attr("arms", 2u),
        located_edge(EdgeKind::default_arm, "sym:app::route", "cap:dispatch")
            .attr("empty", true).attr("arms", 2u),
        located_edge(EdgeKind::default_arm, "sym:app::dispatch", "cap:dispatch")
            .attr("empty", true).attr("arms", 2u).attr("role", "test")},
       {"3 arms check; the catch-all does nothing", "0 arms check; the catch-all does nothing"}},
      {"shell-argument-unchecked",
       {located_edge(EdgeKind::spawns, "sym:app::run", "proc:/bin/sh"),
        located_edge(EdgeKind::spawns, "sym:app::mine", "proc:/usr/local/bin/mybash"),
        located_edge(EdgeKind::spawns, "sym:app::tested", "proc:bash").attr("role", "test"),
        located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec").attr("via", "unresolved"),
        located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec").attr("via", "literal"),
        located_edge(EdgeKind::spawn_arg, "sym:app::mine", "cap:exec").attr("via", "unresolved"),
        located_edge(EdgeKind::spawn_arg, "sym:app::tested", "cap:exec").attr("via", "unresolved")},
       {"a shell, handed an argument that was not resolved"}},
      {"permission-granting-argument",
       {located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec").attr("value", "--allow-all-hosts"),
        located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec").attr("value", "--disable-sandbox"),
        located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec").attr("value", "--no-verify"),
        located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec").attr("value", "--no-verify-ssl"),
        located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec").attr("value", "-k"),
        located_edge(EdgeKind::spawn_arg, "sym:app::run", "cap:exec")
            .attr("value", "--insecure").attr("role", "test")},
       {"passes --allow-all-hosts", "passes --disable-sandbox", "passes --no-verify"}},
      {"unbounded-send-sync",
       {located_edge(EdgeKind::unsafe_at, "sym:app::Holder", "cap:unsafe")
            .attr("form", "unsafe impl").attr("trait", "Sync").attr("bounded", false),
        located_edge(EdgeKind::unsafe_at, "sym:app::Holder", "cap:unsafe")
            .attr("form", "unsafe impl").attr("trait", "Send").attr("bounded", true),
        located_edge(EdgeKind::unsafe_at, "sym:app::Holder", "cap:unsafe")
            .attr("form", "unsafe impl").attr("trait", "Send"),
        located_edge(EdgeKind::unsafe_at, "sym:app::Holder", "cap:unsafe")
            .attr("form", "unsafe impl").attr("trait", "Clone").attr("bounded", false),
        located_edge(EdgeKind::unsafe_at, "sym:app::Holder", "cap:unsafe")
            .attr("form", "unsafe block").attr("trait", "Send").attr("bounded", false)},
       {"unsafe impl Sync with no Send or Sync bound"}},
      {"hand-built-json",
       {located_edge(EdgeKind::interpolates, "sym:app::run", "cap:json").attr("via", "format"),
        located_edge(EdgeKind::interpolates, "sym:app::run", "cap:json")
            .attr("via", "write").attr("role", "test")},
       {"format! builds the object"}},
  };
  for (const auto& c : cases) {
    // The common edges must be present, since they tell the rules which crate is a binary and
    // which symbol is a test.
    std::vector<Edge> edges = small_repository_edges();
    edges.insert(edges.end(), c.edges.begin(), c.edges.end());
    const Metrics metrics = compute(small_repository(), edges);
    const Measure& measure = metrics.measures.at(c.rule);
    EXPECT_THAT(whats(measure), ElementsAreArray(c.expected)) << c.rule;
    // Holds while the counted lines stay at 500 or fewer; a larger small_repository would raise
    // per_10k above 0.05 and change the factor of 20 for every case.
    EXPECT_DOUBLE_EQ(measure.value, 20.0 * static_cast<double>(c.expected.size())) << c.rule;
    // Each rule reports only its own findings.
    for (const auto& [id, other] : metrics.measures) {
      if (id == c.rule) continue;
      for (const Finding& found : other.findings) {
        // Compares texts only, because another rule may rightly report the same edge in its own
        // words: the `mybash` spawn in the `shell-argument-unchecked` case is also a
        // `shell-invocation`.
        for (const auto& what : c.expected) EXPECT_NE(found.what, what) << id << " in " << c.rule;
      }
    }
  }
}

TEST(Metrics, FindingsPointAtTheFirstEvidence) {
  const Edge edge = Edge(EdgeKind::interpolates, Id::symbol("app::run"), Id::capability("json"))
                        .evidence(Evidence::spanning("src/lib.rs", {7, 9}, {4, 12}))
                        .evidence(Evidence::at("src/other.rs", 2, 2))
                        .attr("via", "format");
  const Finding found = finding("what", edge);
  EXPECT_EQ(found.file, "src/lib.rs");
  EXPECT_EQ(found.line, 7u);
  EXPECT_EQ(found.col, (std::pair<std::uint32_t, std::uint32_t>{4, 12}));
  // finding() reads nothing but the edge, so the excerpt stays empty and no item is set; the
  // enclosing symbol appears only in findings that come out of Metrics::compute.
  EXPECT_EQ(found.text, "");
  EXPECT_FALSE(found.item.has_value());

  const Finding bare = finding("what", bare_edge(EdgeKind::calls, "sym:a", "ext:b"));
  EXPECT_EQ(bare.file, "");
  EXPECT_EQ(bare.line, 0u);
  EXPECT_EQ(attr(edge, "via"), "format");
  EXPECT_EQ(attr(edge, "missing"), "");
  // `edge` is const, so the number is added to a copy. The copy gets a name because attr() returns
  // a view that must not outlive its edge.
  const Edge numbered = Edge(edge).attr("n", 3u);
  EXPECT_EQ(attr(numbered, "n"), "") << "not a string";
}

// Four edges are candidates, and the one with the test role leaves both sides of the share. `git`
// with a literal and `HOME` with no `via` at all count as proven, which leaves 2 of 4. Counting
// the test edge would give 3 of 5.
TEST(Metrics, UnprovenTargetsAreAShareOfSpawnAndEnvTargets) {
  const Metrics metrics = compute(
      {file_node("src/lib.rs", 100)},
      {located_edge(EdgeKind::spawns, "sym:app::run", "proc:git").attr("via", "literal"),
       located_edge(EdgeKind::spawns, "sym:app::run", "proc:<dynamic>").inferred("fn"),
       located_edge(EdgeKind::reads_env, "sym:app::run", "env:<dynamic>").attr("via", "param"),
       located_edge(EdgeKind::reads_env, "sym:app::run", "env:HOME"),
       located_edge(EdgeKind::spawns, "sym:app::t", "proc:x").attr("via", "fn").attr("role", "test")});
  const Measure& unproven = metrics.measures.at("unproven-spawn-targets");
  EXPECT_THAT(whats(unproven), ElementsAre("target unproven (fn)", "target unproven (param)"));
  EXPECT_DOUBLE_EQ(unproven.value, 0.5);
}

TEST(Metrics, BareStringParametersAreAShareOfNonTestParameters) {
  std::vector<Edge> edges = small_repository_edges();
  // The first three are bare strings, with or without a reference. `Path` and the lower-case
  // `&string` are not, but they still belong to the total, hence 3 of 5 = 0.6.
  for (const char* type : {"type:String", "type:&str", "type:&String", "type:Path", "type:&string"}) {
    edges.push_back(located_edge(EdgeKind::param, "sym:app::run", type));
  }
  // Would make the share 4 of 6 if parameters of test symbols were counted.
  edges.push_back(located_edge(EdgeKind::param, "sym:app::tests::t", "type:String", "tests/it.rs"));
  const Metrics metrics = compute(small_repository(), edges);
  const Measure& bare = metrics.measures.at("bare-string-params");
  EXPECT_DOUBLE_EQ(bare.value, 0.6);
  // This rule gives only a share, so a value above zero comes without findings.
  EXPECT_THAT(bare.findings, IsEmpty());
  // With no parameters the share is defined as 0 rather than the result of 0 / 0.
  EXPECT_EQ(compute({}, {}).measures.at("bare-string-params").value, 0.0);
}

// A symbol may be contained in several files, and the last `contains` edge in the stream decides
// whether it is test code. A symbol that nothing places counts as ordinary code, as the empty case
// shows.
TEST(Metrics, ASymbolLiesInTheFileThatPlacedItLast) {
  const struct {
    std::vector<const char*> placed_by;
    double bare_share;  // 0 when the one String parameter is a test's and not counted
  } cases[] = {
      {{}, 1.0},
      {{"src/lib.rs"}, 1.0},
      {{"tests/it.rs"}, 0.0},
      {{"tests/it.rs", "src/lib.rs"}, 1.0},
      {{"src/lib.rs", "tests/it.rs"}, 0.0},
      {{"tests/it.rs", "src/lib.rs", "tests/it.rs"}, 0.0},
  };
  for (const auto& c : cases) {
    std::vector<Edge> edges;
    for (const char* file : c.placed_by) {
      edges.push_back(contains(fmt::format("file:{}", file), "sym:app::f", file, 1, 5));
    }
    // The evidence is in src/lib.rs for every case, so the outcome can depend only on the
    // `contains` edges. The share is 1 of 1 when the parameter counts and 0 when no parameter is
    // left.
    edges.push_back(located_edge(EdgeKind::param, "sym:app::f", "type:String"));
    const Metrics metrics = compute(small_repository(), edges);
    EXPECT_DOUBLE_EQ(metrics.measures.at("bare-string-params").value, c.bare_share)
        << fmt::format("placed by {}", fmt::join(c.placed_by, ", "));
  }
}

// Bodies are equal when their `body` fingerprints are. The first node outside test code is the
// original, and each later one is reported as a copy of it, with the symbol path in place of a
// file.
TEST(Metrics, DuplicatedBodiesListEveryCopyAfterTheFirst) {
  std::vector<Node> nodes = small_repository();
  const auto body = [](std::string_view path, std::string_view fingerprint) {
    return symbol_node(path, "f", "fn").attr("body", fingerprint);
  };
  nodes.push_back(body("app::tests::t0", "aa"));  // in the test file: not a copy
  nodes.push_back(body("app::f", "aa"));
  nodes.push_back(body("app::solo", "bb"));
  nodes.push_back(body("app::p", "cc"));
  nodes.push_back(body("app::g", "aa"));
  nodes.push_back(body("app::q", "cc"));
  nodes.push_back(body("app::h", "aa"));
  // Two symbols with an empty fingerprint must not be taken for copies of each other.
  nodes.push_back(body("app::empty1", ""));
  nodes.push_back(body("app::empty2", ""));
  std::vector<Edge> edges = small_repository_edges();
  // Without this placement `app::tests::t0` would be the first body with "aa", and `app::f` would
  // become a copy of it.
  edges.push_back(contains("file:tests/it.rs", "sym:app::tests::t0", "tests/it.rs", 2, 5));
  const Metrics metrics = compute(nodes, edges);
  const Measure& duplicated = metrics.measures.at("duplicated-bodies");
  // The copies come grouped by original, not in stream order: `app::q` stands before `app::h`
  // among the nodes but after it here. `app::solo` has no partner. 3 / 0.05 = 60.
  ASSERT_EQ(duplicated.findings.size(), 3u);
  EXPECT_EQ(duplicated.findings[0], located("copy of app::f", "app::g"));
  EXPECT_EQ(duplicated.findings[1], located("copy of app::f", "app::h"));
  EXPECT_EQ(duplicated.findings[2], located("copy of app::p", "app::q"));
  EXPECT_DOUBLE_EQ(duplicated.value, 60.0);
}

TEST(Metrics, OversizedFilesFollowTheirOwnLineLimits) {
  // The three ordinary files add up to 5000 lines, so per_10k is 0.5; the 5000-line test file adds
  // nothing to the total or the findings. src/c.rs has exactly 1000 lines, which is not over the
  // limit.
  const std::vector<Node> nodes = {file_node("src/b.rs", 1001), file_node("src/a.rs", 2999),
                                   file_node("src/c.rs", 1000), test_file_node("tests/big.rs", 5000)};
  const Metrics standard = compute(nodes, {});
  const Measure& files = standard.measures.at("oversized-files");
  ASSERT_EQ(files.findings.size(), 2u);
  // src/a.rs is reported first although src/b.rs comes first in the stream, so the findings do not
  // follow node order.
  EXPECT_EQ(files.findings[0],
            located("2999 lines, over the 1000-line standard", "src/a.rs"));
  EXPECT_EQ(files.findings[1],
            located("1001 lines, over the 1000-line standard", "src/b.rs"));
  EXPECT_DOUBLE_EQ(files.value, 2 / 0.5);
  // The share counts whole files, not the lines beyond the limit: 2999 + 1001 of 5000.
  EXPECT_DOUBLE_EQ(standard.measures.at("oversized-line-share").value, 4000.0 / 5000.0);

  // Each rule reads its own `max_lines`. In the last case a limit of 5000 leaves no oversized
  // file, while 999 for the share takes in all three and gives 5000 / 5000 = 1. A limit of 2998.9
  // is cut to 2998, and a negative one becomes 0, so every counted file is over it.
  const struct {
    const char* name;
    std::optional<double> files_limit;  // nothing: the parameter is removed
    double share_limit;
    std::vector<std::string> expected;
    double share;
  } cases[] = {
      {"fractions dropped", 2998.9, 1000, {"2999 lines, over the 2998-line standard"}, 0.8},
      {"negative is zero", -5, 1000,
       {"2999 lines, over the 0-line standard", "1001 lines, over the 0-line standard",
        "1000 lines, over the 0-line standard"},
       0.8},
      {"missing parameter is 1000", std::nullopt, 1000,
       {"2999 lines, over the 1000-line standard", "1001 lines, over the 1000-line standard"}, 0.8},
      {"line share reads its own limit", 5000, 999, {}, 1.0},
  };
  for (const auto& c : cases) {
    // A fresh configuration for each case, so that a changed or removed parameter does not carry
    // over to the next.
    Config config = Config::built_in();
    auto& params = config.rules.at("oversized-files").params;
    if (c.files_limit) {
      params["max_lines"] = *c.files_limit;
    } else {
      params.clear();
    }
    config.rules.at("oversized-line-share").params["max_lines"] = c.share_limit;
    const Metrics metrics = compute(nodes, {}, config);
    EXPECT_THAT(whats(metrics.measures.at("oversized-files")), ElementsAreArray(c.expected))
        << c.name;
    EXPECT_DOUBLE_EQ(metrics.measures.at("oversized-line-share").value, c.share) << c.name;
  }
}

// Crate `app` uses `own` of its own types and `foreign` types from `others` other crates
// in its signatures, plus noise that must not count.
std::vector<Edge> scatter_edges(int own, int foreign, int others) {
  // A type belongs to the crate whose symbol defines it, provided only one crate does. `Shared`
  // has two definers, so it belongs to neither. `String` gets a definition in `app` to show that a
  // plain type is skipped even then.
  std::vector<Edge> edges = {bare_edge(EdgeKind::defines, "sym:app::Own", "type:Own"),
                             bare_edge(EdgeKind::defines, "sym:lib_a::Shared", "type:Shared"),
                             bare_edge(EdgeKind::defines, "sym:lib_b::Shared", "type:Shared"),
                             bare_edge(EdgeKind::defines, "sym:app::String", "type:String")};
  for (int i = 0; i < others; ++i) {
    const std::string crate = "dep" + std::to_string(i);
    edges.push_back(bare_edge(EdgeKind::defines, "sym:" + crate + "::Thing" + std::to_string(i),
                              "type:Thing" + std::to_string(i)));
  }
  for (int i = 0; i < own; ++i) {
    // Alternates between the bare name and a referenced, qualified one; both must resolve to the
    // same `Own`.
    edges.push_back(located_edge(EdgeKind::param, "sym:app::f", i % 2 ? "type:&app::Own" : "type:Own"));
  }
  for (int i = 0; i < foreign; ++i) {
    // The references, the crate path and the generic argument must all be stripped to reach
    // `Thing0`, `Thing1` and so on. The remainder deals the uses out to the crates in turn, so
    // `others` must not be 0 when `foreign` is positive, and `foreign` must be at least `others`
    // for every crate to be used.
    const std::string type = "type:&&dep" + std::to_string(i % others) + "::Thing" +
                             std::to_string(i % others) + "<T>";
    edges.push_back(located_edge(i % 2 ? EdgeKind::returns : EdgeKind::param, "sym:app::f", type));
  }
  // Skipped: plain types, names defined twice or nowhere, sources that are not symbols.
  edges.push_back(located_edge(EdgeKind::param, "sym:app::f", "type:String"));
  edges.push_back(located_edge(EdgeKind::param, "sym:app::f", "type:Shared"));
  edges.push_back(located_edge(EdgeKind::param, "sym:app::f", "type:Unknown"));
  edges.push_back(located_edge(EdgeKind::param, "file:src/lib.rs", "type:Thing0"));
  return edges;
}

TEST(Metrics, CrateTypeScatterNeedsTwelveTypesThreeCratesAndAThirdForeign) {
  // Each failing case misses one condition: 7 + 4 = 11 types are too few although 36% are foreign,
  // two other crates are too few, and 6 of 20 is exactly 30%, which is not enough. 13 of 40 is
  // 32.5%, which is reported and printed as 32% because a half goes to the even number.
  const struct {
    const char* name;
    int own, foreign, others;
    std::vector<std::string> expected;
  } cases[] = {
      {"12 types, 4 foreign from 3 crates", 8, 4, 3,
       {"33% of its signature types belong to 3 other crates"}},
      {"11 types in total", 7, 4, 3, {}},
      {"only two other crates", 8, 4, 2, {}},
      {"exactly 30% foreign", 14, 6, 3, {}},
      {"a half rounds to even", 27, 13, 4, {"32% of its signature types belong to 4 other crates"}},
      {"all foreign", 0, 12, 3, {"100% of its signature types belong to 3 other crates"}},
  };
  for (const auto& c : cases) {
    // No nodes are needed, since the crate is taken from the ids on the edges.
    const Metrics metrics = compute({}, scatter_edges(c.own, c.foreign, c.others));
    const Measure& scatter = metrics.measures.at("crate-type-scatter");
    EXPECT_THAT(whats(scatter), ElementsAreArray(c.expected)) << c.name;
    for (const Finding& found : scatter.findings) {
      // The finding concerns a whole crate, so its name stands in the file field and there is no
      // line.
      EXPECT_EQ(found.file, "app") << c.name;
      EXPECT_EQ(found.line, 0u) << c.name;
    }
  }
}

TEST(Metrics, FindingsTakeTheNarrowestEnclosingSymbolAsItem) {
  std::vector<Node> nodes = {file_node("src/lib.rs", 300), symbol_node("app::Holder", "Holder", "impl"),
                             symbol_node("app::Holder::get", "get", "method"),
                             symbol_node("app::Holder::set", "set", "method"),
                             symbol_node("app::twin_a", "twin_a", "fn"),
                             symbol_node("app::twin_b", "twin_b", "fn"),
                             Node(Id::symbol("app::plain"), NodeKind::symbol).attr("name", "plain"),
                             symbol_node("app::unplaced", "unplaced", "fn")};
  std::vector<Edge> edges = {
      contains("file:src/lib.rs", "sym:app::Holder", "src/lib.rs", 1, 100),
      contains("sym:app::Holder", "sym:app::Holder::get", "src/lib.rs", 10, 20),
      contains("sym:app::Holder", "sym:app::Holder::set", "src/lib.rs", 40, 30),
      contains("file:src/lib.rs", "sym:app::twin_a", "src/lib.rs", 150, 160),
      contains("file:src/lib.rs", "sym:app::twin_b", "src/lib.rs", 155, 165),
      contains("file:src/lib.rs", "sym:app::plain", "src/lib.rs", 200, 210),
      contains("file:src/lib.rs", "sym:app::unplaced", "src/lib.rs", 0, 290),
      contains("file:src/lib.rs", "sym:app::missing", "src/lib.rs", 250, 260),
  };
  const std::pair<const char*, std::uint32_t> probes[] = {
      {"src/lib.rs", 12}, {"src/lib.rs", 50}, {"src/lib.rs", 40}, {"src/lib.rs", 157},
      {"src/lib.rs", 205}, {"src/lib.rs", 255}, {"src/other.rs", 12}, {"src/lib.rs", 101}};
  for (const auto& [file, line] : probes) {
    // The source `app::x` has no node and no placement, so an item can be found only through the
    // file and line of the evidence.
    edges.push_back(located_edge(EdgeKind::interpolates, "sym:app::x", "cap:json", file, line)
                        .attr("via", "format"));
  }
  const Metrics metrics = compute(nodes, edges);
  const auto& findings = metrics.measures.at("hand-built-json").findings;
  // Findings keep the order of the probes, which the indexes below rely on; the ASSERT keeps them
  // from running past the end.
  ASSERT_EQ(findings.size(), std::size(probes));
  EXPECT_EQ(findings[0].item, (Item{"get", "method", 10, 20}));
  EXPECT_EQ(findings[1].item, (Item{"Holder", "impl", 1, 100}));
  EXPECT_EQ(findings[2].item, (Item{"set", "method", 40, 40}));
  EXPECT_EQ(findings[3].item, (Item{"twin_a", "fn", 150, 160})) << "equal widths: first added";
  // The node has no `lang:kind`, so the kind falls back to "item".
  EXPECT_EQ(findings[4].item, (Item{"plain", "item", 200, 210}));
  EXPECT_EQ(findings[5].item, std::nullopt) << "a span of a symbol with no node";
  EXPECT_EQ(findings[6].item, std::nullopt) << "another file";
  EXPECT_EQ(findings[7].item, std::nullopt) << "outside every span";
}

TEST(Metrics, CodeUnderAnExcludedPrefixIsNotScored) {
  Config config = Config::built_in();
  config.exclude = {"vendor/"};
  // Edges are excluded by their own evidence: `dep::run` is not placed anywhere, yet its edges
  // drop out. A body is excluded by the placement of its symbol, so `dep::Parser::parse` is no
  // copy of `app::parse` although both have the fingerprint "aa".
  const Metrics metrics = compute(
      {file_node("src/lib.rs", 100), file_node("vendor/dep/lib.rs", 100),
       symbol_node("app::parse", "parse", "fn").attr("body", "aa"),
       symbol_node("dep::Parser::parse", "parse", "method").attr("body", "aa")},
      {contains("file:src/lib.rs", "sym:app::parse", "src/lib.rs", 1, 5),
       contains("sym:dep::Parser", "sym:dep::Parser::parse", "vendor/dep/lib.rs", 1, 5),
       located_edge(EdgeKind::spawns, "sym:app::run", "proc:git", "src/lib.rs").attr("via", "env"),
       located_edge(EdgeKind::spawns, "sym:dep::run", "proc:/bin/sh", "vendor/dep/lib.rs")
           .attr("via", "env"),
       located_edge(EdgeKind::spawn_arg, "sym:dep::run", "cap:exec", "vendor/dep/lib.rs")
           .attr("via", "unresolved"),
       located_edge(EdgeKind::reads_env, "sym:dep::run", "env:X", "vendor/dep/lib.rs")
           .attr("via", "literal"),
       located_edge(EdgeKind::returns, "sym:dep::run", "type:Result<(), String>",
                    "vendor/dep/lib.rs")},
      config);
  // The remaining spawn has no `env_var`, so the name after the dollar sign is empty, but the
  // finding is still reported.
  EXPECT_THAT(whats(metrics.measures.at("env-controlled-spawn")),
              ElementsAre("spawn target from $"));
  EXPECT_THAT(metrics.measures.at("shell-invocation").findings, IsEmpty());
  EXPECT_THAT(metrics.measures.at("shell-argument-unchecked").findings, IsEmpty());
  EXPECT_THAT(metrics.measures.at("result-string-density").findings, IsEmpty());
  EXPECT_THAT(metrics.measures.at("duplicated-bodies").findings, IsEmpty())
      << "a vendored copy is not a copy";
  // The vendored spawn and env read leave the share too: 1 unproven of 1 candidate.
  EXPECT_DOUBLE_EQ(metrics.measures.at("unproven-spawn-targets").value, 1.0);
  EXPECT_EQ(metrics.lines, 100u);
}

}  // namespace
}  // namespace tevo::score
