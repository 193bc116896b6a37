/*
 * Checks the pass that collects facts about a Rust package: aliases per file, string constants,
 * functions that are just a literal, calls and environment reads. The extraction tests go through
 * the helper below, which parses inline sources, gathers them all at once and then resolves, so
 * their expected values are those after resolution. The merge and regather tests fill in facts by
 * hand and leave resolution out. The last two tests start from a snapshot and cover which files
 * are picked and how broken ones are reported.
 */
#include "engine/rust/prepass.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/support/snapshot.hpp"

#include <fmt/format.h>

namespace tevo::rust::prepass {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;
using Map = std::map<std::string, std::string>;

// Parses each (path, source) pair and runs the first pass over all of them.
PackageFacts gathered(const std::vector<std::pair<std::string, std::string>>& sources) {
  syntax::Parser parser;
  std::vector<ParsedFile> files;
  for (const auto& [path, text] : sources) {
    auto file = parser.parse(text);
    EXPECT_TRUE(file.has_value()) << path;
    // A text that does not parse has already failed the test through the non-fatal check above,
    // and is left out here so that the empty result is not dereferenced.
    if (file) files.push_back({path, std::move(*file), "", false});
  }
  // Pointers are taken only once the vector is complete, because a later push_back could move the
  // files and leave earlier pointers dangling.
  std::vector<const ParsedFile*> pointers;
  for (const auto& file : files) pointers.push_back(&file);
  PackageFacts facts = PackageFacts::gather(pointers);
  facts.resolve();
  return facts;
}

// The path given here is the key under which the single-source tests look up their aliases.
PackageFacts gathered(const std::string& source) { return gathered({{"src/lib.rs", source}}); }

TEST(Prepass, RecordsRenamingImportsAndTypeAliasesPerFile) {
  // An import that keeps its name records nothing, and neither does a glob. A leading `::` is
  // dropped, and `self as me` keeps the `self` segment, giving `a::self`. A type alias keeps its
  // target's path without generic arguments, while a function pointer or reference has no path and
  // is skipped. Associated types in an impl or trait do not count, but aliases inside a function
  // body count for the whole file.
  const struct {
    const char* source;
    Map aliases;
  } cases[] = {
      {"use std::env::var as getenv;", {{"getenv", "std::env::var"}}},
      {"use std::env::var;", {}},
      {"use a::{b as c, d::*};", {{"c", "a::b"}}},
      {"use a::{x::{Y as Z}, self as me};", {{"Z", "a::x::Y"}, {"me", "a::self"}}},
      {"use ::std::process::Command as Cmd;", {{"Cmd", "std::process::Command"}}},
      {"type Db = pool::Pooled<Conn>;", {{"Db", "pool::Pooled"}}},
      {"type R<T> = Result<T, Error>; type B = u8; type F = fn(u8); type Rf = &'static str;",
       {{"B", "u8"}, {"R", "Result"}}},
      {"impl S { type Item = u8; } trait T { type Out = Vec<u8>; }", {}},
      {"fn f() { use x::y as z; type Q = a::B; }", {{"Q", "a::B"}, {"z", "x::y"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(gathered(c.source).aliases_for("src/lib.rs"), c.aliases) << c.source;

  // Aliases from one file must not leak into another, and a path that was not gathered gives an
  // empty map instead of a failure.
  const PackageFacts two = gathered({{"a.rs", "use x::Y as Z;"}, {"b.rs", "fn f() {}"}});
  EXPECT_EQ(two.aliases_for("a.rs"), (Map{{"Z", "x::Y"}}));
  EXPECT_THAT(two.aliases_for("b.rs"), IsEmpty());
  EXPECT_THAT(two.aliases_for("missing.rs"), IsEmpty());
}

TEST(Prepass, FindsStringConstantsAndLiteralFunctions) {
  const struct {
    const char* source;
    Map consts;
    Map literal_fns;
  } cases[] = {
      {"const URL: &str = \"x\"; static HOST: &str = \"h\"; const N: usize = 3;",
       {{"HOST", "h"}, {"URL", "x"}}, {}},
      {"const A: &str = &\"a\"; const B: String = \"b\".to_owned().into(); const C: &[u8] = b\"c\";",
       {{"A", "a"}, {"B", "b"}}, {}},
      {"impl S { const ASSOC: &str = \"no\"; } fn f() { const INNER: &str = \"yes\"; }",
       {{"INNER", "yes"}}, {}},
      {"fn name() -> &'static str { \"tool\" }", {}, {{"name", "tool"}}},
      {"fn a() -> &'static str { return \"tool\"; } fn b() -> &'static str { \"tool\"; }", {}, {}},
      {"fn r() -> String { r\"C:\\dir\".to_string() } fn e() -> &'static str { \"tab\\there\\u{e9}\" }",
       {}, {{"e", "tab\there\xc3\xa9"}, {"r", "C:\\dir"}}},
      {"fn two() -> &'static str { let x = 1; \"x\" } fn fmt() -> String { format!(\"x\") }", {}, {}},
      {"impl S { fn m() -> &'static str { \"method\" } } trait T { fn d() -> &'static str { \"default\" } }",
       {}, {{"m", "method"}}},
  };
  for (const auto& c : cases) {
    const PackageFacts facts = gathered(c.source);
    EXPECT_EQ(facts.consts, c.consts) << c.source;
    EXPECT_EQ(facts.literal_fns, c.literal_fns) << c.source;
  }
}

TEST(Prepass, RecordsCallsByPathAndFunctionNames) {
  const PackageFacts facts = gathered(
      "const X: u8 = outside();\n"
      "fn a() { b(); m::c::<u8>(); x.method(); Self::d(); let f = || e(); g!(h()); }\n"
      "impl S { fn s(&self) { a(); } }\n"
      "trait T { fn t() { inside_default(); } fn sig(); }\n");
  // Calls are kept by their last path segment, so `m::c::<u8>()` is `c` and `Self::d()` is `d`.
  // The closure's call belongs to the enclosing function. The method call is left out, and so are
  // the macro and the call in its arguments.
  EXPECT_THAT(facts.calls.at("a"), ElementsAre("b", "c", "d", "e"));
  EXPECT_THAT(facts.calls.at("s"), ElementsAre("a"));
  // Only `a` and `s` have entries: the constant's initializer and the trait's default body add no
  // caller.
  EXPECT_EQ(facts.calls.size(), 2u);
  EXPECT_EQ(facts.fn_names, (std::set<std::string>{"a", "s"}));
}

TEST(Prepass, SpreadsEnvironmentReadsToCallers) {
  // `a` reads HOME itself and receives PATH through `b`; `c` reads nothing directly and gets both.
  // The argument that is not a literal adds no name, and the call of `c` to itself changes
  // nothing.
  const PackageFacts facts = gathered(
      "fn a() { let _ = std::env::var(\"HOME\"); b(); }\n"
      "fn b() { env::var_os(\"PATH\"); var(NOT_LITERAL); }\n"
      "fn c() { a(); b(); c(); }\n");
  EXPECT_THAT(facts.env_reads.at("a"), ElementsAre("HOME", "PATH"));
  EXPECT_THAT(facts.env_reads.at("b"), ElementsAre("PATH"));
  EXPECT_THAT(facts.env_reads.at("c"), ElementsAre("HOME", "PATH"));
  EXPECT_THAT(facts.env_capped, IsEmpty());
}

TEST(Prepass, StopsSpreadingAfterEightRoundsAndEightNames) {
  std::string chain = "fn f0() { std::env::var(\"X\"); }\n";
  // Each function calls the one before it, so X has to climb one call per round: f1 has it after
  // the first round, f8 after the eighth. A round that saw its own updates could carry X further
  // and break the limit checked below.
  for (int i = 1; i <= 10; ++i) chain += fmt::format("fn f{}() {{ f{}(); }}\n", i, i - 1);
  const PackageFacts long_chain = gathered(chain);
  EXPECT_THAT(long_chain.env_reads.at("f8"), ElementsAre("X"));
  // A function the name did not reach has no entry at all, not an empty one.
  EXPECT_FALSE(long_chain.env_reads.contains("f9"));

  // Nine callees read one variable each, one more than a caller may hold. The caller keeps V1 to
  // V8, loses V9 and is listed as capped; the callees, with one name each, are not.
  std::string wide = "fn wide() {";
  for (int i = 1; i <= 9; ++i) wide += fmt::format(" g{}();", i);
  wide += " }\n";
  for (int i = 1; i <= 9; ++i) wide += fmt::format("fn g{}() {{ std::env::var(\"V{}\"); }}\n", i, i);
  const PackageFacts capped = gathered(wide);
  EXPECT_THAT(capped.env_reads.at("wide"), ElementsAre("V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8"));
  EXPECT_EQ(capped.env_capped, (std::set<std::string>{"wide"}));
}

// Gathered in runs whose parts are then moved together, the first pass is what gathering the
// files one by one gives: later texts replace earlier ones, lists grow in file order.
TEST(Prepass, FirstPassesMergedInPartsGiveWhatOneByOneGives) {
  // A is set by all three files and `f` has calls in each, so both rules, replacing and appending,
  // depend on the order of merging.
  std::vector<PackageFacts> files(3);
  files[0].consts = {{"A", "1"}, {"B", "1"}};
  files[0].calls = {{"f", {"g"}}};
  files[0].fn_names = {"f"};
  files[1].consts = {{"A", "2"}};
  files[1].literal_fns = {{"name", "sh"}};
  files[1].calls = {{"f", {"h"}}, {"k", {"f"}}};
  files[1].aliases = {{"b.rs", {{"X", "y::X"}}}};
  files[2].consts = {{"C", "3"}, {"A", "3"}};
  files[2].calls = {{"f", {"i"}}};
  files[2].env_reads = {{"k", {"HOME"}}};
  files[2].fn_names = {"f", "k"};
  PackageFacts one_by_one;
  for (const PackageFacts& file : files) one_by_one.merge(file);
  // The reference itself is pinned first, so the comparisons below cannot pass against a wrong
  // result: A ends as 3 from the last file, and the calls of `f` stand in file order.
  ASSERT_EQ(one_by_one.consts, (Map{{"A", "3"}, {"B", "1"}, {"C", "3"}}));
  ASSERT_EQ(one_by_one.calls.at("f"), (Strings{"g", "h", "i"}));

  // Splits 0 and 3 leave the front or the back part empty; 1 and 2 divide the files between them.
  for (std::size_t split = 0; split <= files.size(); ++split) {
    SCOPED_TRACE(split);
    // Merging moves out of its argument, so each split needs fresh copies.
    std::vector<PackageFacts> copies = files;
    PackageFacts front;
    PackageFacts back;
    for (std::size_t i = 0; i < copies.size(); ++i) (i < split ? front : back).merge(std::move(copies[i]));
    front.merge(std::move(back));
    EXPECT_EQ(front.aliases, one_by_one.aliases);
    EXPECT_EQ(front.consts, one_by_one.consts);
    EXPECT_EQ(front.literal_fns, one_by_one.literal_fns);
    EXPECT_EQ(front.calls, one_by_one.calls);
    EXPECT_EQ(front.env_reads, one_by_one.env_reads);
    EXPECT_EQ(front.fn_names, one_by_one.fn_names);
  }
}

TEST(Prepass, GatheringAgainUnderTheChangedNamesGivesAWholeGathering) {
  std::vector<PackageFacts> files(3);
  files[0].consts = {{"A", "1"}, {"B", "1"}};
  files[0].calls = {{"f", {"g"}}};
  files[0].fn_names = {"f"};
  files[1].consts = {{"A", "2"}};
  files[1].calls = {{"f", {"h"}}, {"k", {"f"}}};
  files[1].aliases = {{"b.rs", {{"X", "y::X"}}}};
  files[1].env_capped = {"k"};
  files[2].consts = {{"A", "3"}};
  files[2].calls = {{"f", {"i"}}};
  files[2].env_reads = {{"k", {"HOME"}}};
  files[2].fn_names = {"f", "k"};
  // The reference result: every file merged from scratch, in order.
  const auto whole = [](const std::vector<PackageFacts>& some) {
    PackageFacts facts;
    for (const PackageFacts& file : some) facts.merge(file);
    return facts;
  };
  const struct {
    const char* edit;
    std::size_t file;
    std::function<void(PackageFacts&)> change;
    Strings changed;  // the names whose gathered facts are not what they were
  } cases[] = {
      {"a constant a later file replaces", 1, [](PackageFacts& f) { f.consts.erase("A"); }, {}},
      {"the last file's constant", 2, [](PackageFacts& f) { f.consts.erase("A"); }, {"A"}},
      {"a new constant", 0, [](PackageFacts& f) { f.consts["C"] = "c"; }, {"C"}},
      {"a call among others'", 1, [](PackageFacts& f) { f.calls["f"] = {"h", "j"}; }, {"f"}},
      {"a function another file has too", 2, [](PackageFacts& f) { f.fn_names.erase("f"); }, {}},
      {"the one file with a function", 2, [](PackageFacts& f) { f.fn_names.erase("k"); }, {"k"}},
      {"an alias map", 1, [](PackageFacts& f) { f.aliases["b.rs"] = {{"X", "z::X"}}; }, {"b.rs"}},
      {"a cap and a variable", 1,
       [](PackageFacts& f) {
         // Two kinds of fact change under the same name, which the expected list holds once
         // because the kinds are pooled below.
         f.env_capped.clear();
         f.env_reads["k"] = {"PATH"};
       },
       {"k"}},
      {"everything gone", 1, [](PackageFacts& f) { f = {}; }, {"b.rs", "f", "k"}},
      {"nothing", 0, [](PackageFacts&) {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    std::vector<PackageFacts> edited = files;
    c.change(edited[c.file]);
    PackageFacts::Names names;
    // Comparing the two versions of the edited file gives the candidates, names whose facts in
    // that file differ. Whether the package's facts differ too is settled only by regathering.
    names.add_differing(edited[c.file], files[c.file]);
    PackageFacts facts = whole(files);
    // All files are passed, in their original order, since another file may supply what the edited
    // one no longer does.
    std::vector<const PackageFacts*> in_order;
    for (const PackageFacts& file : edited) in_order.push_back(&file);
    // Starting from the old merged facts, only the candidate names are rebuilt. The result is
    // narrower than the candidates: dropping A from the middle file leaves the last file's 3 in
    // force and reports nothing, while dropping it from the last file uncovers 2 and reports A.
    const PackageFacts::Names changed = facts.regather(names, in_order);

    EXPECT_TRUE(facts == whole(edited));
    std::set<std::string> all;
    for (const auto* kind : {&changed.aliases, &changed.consts, &changed.literal_fns, &changed.calls,
                             &changed.env_reads, &changed.env_capped, &changed.fn_names}) {
      all.insert(kind->begin(), kind->end());
    }
    EXPECT_EQ(Strings(all.begin(), all.end()), c.changed);
  }
}

TEST(Prepass, StringLiteralLooksThroughReferencesAndConversions) {
  // References and the conversions `to_string`, `to_owned` and `into` are looked through, also
  // when chained. Byte strings, macros, other methods, parentheses and names give nothing. A
  // backslash at a line's end swallows the break and the next line's indentation, hence
  // `linenext`.
  const struct {
    const char* expression;
    std::optional<std::string> value;
  } cases[] = {
      {"\"x\"", "x"},          {"&\"x\"", "x"},          {"&&\"x\"", "x"},
      {"\"x\".to_string()", "x"}, {"\"x\".to_owned().into()", "x"}, {"\"x\".into::<String>()", "x"},
      {"b\"x\"", std::nullopt}, {"format!(\"x\")", std::nullopt}, {"\"a\".len()", std::nullopt},
      {"(\"x\")", std::nullopt}, {"X", std::nullopt},     {"\"line\\\n    next\"", "linenext"},
  };
  syntax::Parser parser;
  for (const auto& c : cases) {
    // The expression needs an item around it to parse; the type T need not exist, as only syntax
    // is read.
    auto file = parser.parse(fmt::format("const C: T = {};", c.expression));
    ASSERT_TRUE(file.has_value()) << c.expression;
    const auto value = syntax::items_of(file->root()).at(0).node.field("value");
    ASSERT_TRUE(value.has_value()) << c.expression;
    EXPECT_EQ(string_literal(*value), c.value) << c.expression;
  }
}

using testing_support::snapshot_of;

TEST(Prepass, SelectsEachSourceFileOnceForTheFirstRootThatHasIt) {
  const auto snapshot = snapshot_of({{"src/lib.rs", ""},
                                     {"src/bin/x.rs", ""},
                                     {"src/nested/pkg/lib.rs", ""},
                                     {"src/notes.txt", ""},
                                     {"tests/it.rs", ""}});
  // `src/bin/x.rs` lies under two roots and goes to `src`, listed first. The excluded directory
  // hides `src/nested/pkg/lib.rs`, and the text file is not Rust source.
  const auto selected = files_of(snapshot, {{"src", false}, {"src/bin", false}, {"tests", true}},
                                 {"src/nested"});
  std::vector<std::string> lines;
  for (const auto& file : selected) lines.push_back(fmt::format("{} {} {}", file.root, file.is_test, file.path));
  EXPECT_THAT(lines, ElementsAre("src false src/bin/x.rs", "src false src/lib.rs", "tests true tests/it.rs"));
}

TEST(Prepass, ParsesFilesKeepingGoodOnesAndReportingBrokenOnes) {
  const auto snapshot = snapshot_of({{"src/lib.rs", "fn a() {}"},
                                     {"src/broken.rs", "fn f( {"},
                                     {"src/net/mod.rs", "fn b() { let s = ; }"},
                                     {"src/net/client.rs", "fn c() {}"}});
  syntax::Parser parser;
  int reads = 0;
  const ParsedPackage package =
      parse_package_watched(snapshot, {{"src", false}}, {}, [&reads] { ++reads; }, parser);
  // The callback runs once for each file, broken ones included.
  EXPECT_EQ(reads, 4);
  // The first file's item list is broken, so the file is lost. The second has an error inside a
  // function body, so it is reported and still kept in the list below.
  EXPECT_THAT(package.errors, ElementsAre("src/broken.rs: syntax error at 1:7",
                                          "src/net/mod.rs: syntax error at 1:17"));
  std::vector<std::string> files;
  for (const auto& file : package.files) files.push_back(file.path + " [" + file.module + "]");
  // Modules follow the path below the root: `lib.rs` is the root module with an empty name, and
  // `mod.rs` takes its directory's name.
  EXPECT_THAT(files, ElementsAre("src/lib.rs []", "src/net/client.rs [net::client]", "src/net/mod.rs [net]"));
}

}  // namespace
}  // namespace tevo::rust::prepass
