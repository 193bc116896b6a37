/*
 * Checks the extraction driver from the outside: small source sets written inline go in, and the
 * fact stream and the statistics that come out are compared with expected values. Most tests call
 * `extract`, which runs the driver, expects success and cuts the buffer into lines; they then
 * match whole JSON lines where the exact record matters and substrings or parsed fields elsewhere.
 * Tests that need options, a failure or the raw bytes call `run` themselves. `source_roots` and
 * `manifest_line` are also tested directly, without a run. The tests share only the constant
 * manifest `app`, so they can run in any order.
 */
#include "engine/rust/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/snapshot.hpp"

#include <atomic>
#include <ranges>

namespace tevo::rust::extract {
namespace {

using nlohmann::json;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using testing_support::Files;
using testing_support::snapshot_of;

// What one successful run gave, with the statistics and the stream side by side so that a test can
// check one against the other.
struct Extracted {
  Stats stats;
  // Each line is one JSON record without its line feed; the header comes first, so a run with no
  // facts still has one line.
  std::vector<std::string> lines;
};

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal
// assertion. After a failed run, `value_or` supplies empty statistics, so the caller carries on to
// its own checks instead of reading a missing value.
Extracted extract(const Files& files) {
  std::string buffer;
  auto stats = run(snapshot_of(files), buffer);
  EXPECT_TRUE(stats.has_value()) << stats.error();
  Extracted out{stats.value_or(Stats{}), {}};
  for (auto line : std::views::split(buffer, '\n')) {
    // Splitting a text that ends in a line feed yields one empty piece at the end. Dropping it
    // makes the number of lines equal the number of records, which the count of nodes and edges
    // relies on.
    if (!std::ranges::empty(line)) out.lines.emplace_back(line.begin(), line.end());
  }
  return out;
}

// The ids of the file nodes, in stream order.
std::vector<std::string> file_ids(const std::vector<std::string>& lines) {
  std::vector<std::string> ids;
  for (const auto& line : lines) {
    // `contains` has to come first: indexing a missing key of a non-const object inserts null, and
    // reading that as a string throws. Edges carry `from` and `to` instead of an id, so they are
    // passed over here, as are nodes of other kinds by the prefix.
    if (auto node = json::parse(line); node.contains("id") && node["id"].get<std::string>().starts_with("file:")) {
      ids.push_back(node["id"].get<std::string>());
    }
  }
  return ids;
}

const std::string app = "[package]\nname = \"app\"\nversion = \"1.2.0\"\n";

TEST(Extract, WritesHeaderThenPackagesWithTheirFactsInOrder) {
  // The members are listed as b then a, against the alphabet, so that following the metadata order
  // and sorting by name give different streams.
  const auto out = extract({{"Cargo.toml", "[workspace]\nmembers = [\"b\", \"a\"]\n"},
                            {"a/Cargo.toml", "[package]\nname = \"a\"\n"},
                            {"a/src/main.rs", "fn main() {}\n"},
                            {"b/Cargo.toml", "[package]\nname = \"b\"\n"},
                            {"b/src/lib.rs", "pub fn f() {}"}});
  ASSERT_FALSE(out.lines.empty());
  EXPECT_THAT(out.lines.front(), HasSubstr(R"j("root":"/repo")j"));
  EXPECT_THAT(out.lines, Contains(R"j({"t":"node","id":"bin:a","kind":"binary","attrs":{"name":"a"}})j"));
  EXPECT_THAT(out.lines, Contains(R"j({"t":"edge","kind":"contains","from":"pkg:a","to":"bin:a"})j"));
  EXPECT_THAT(out.lines, Contains(R"j({"t":"node","id":"dir:b/src","kind":"directory","attrs":{"path":"b/src"}})j"));
  // The source of b has no final line feed, yet its single line counts as 1.
  EXPECT_THAT(out.lines, Contains(R"j({"t":"node","id":"file:b/src/lib.rs","kind":"file","attrs":{"lines":1,"path":"b/src/lib.rs"}})j"));
  EXPECT_THAT(out.lines, Contains(R"j({"t":"edge","kind":"contains","from":"dir:b/src","to":"file:b/src/lib.rs"})j"));

  // Each package's facts come before the next package's, in metadata (member) order.
  const auto position = [&](std::string_view text) {
    // Gives the index of the first line holding the text, or the number of lines when none does.
    // Searching for `"id":` finds the node itself, since edges name their ends with `from` and
    // `to`.
    return std::ranges::find_if(out.lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
           out.lines.begin();
  };
  EXPECT_LT(position(R"j("id":"pkg:b")j"), position(R"j("id":"file:b/src/lib.rs")j"));
  EXPECT_LT(position(R"j("id":"file:b/src/lib.rs")j"), position(R"j("id":"pkg:a")j"));
  EXPECT_EQ(out.stats.packages, 2U);
  EXPECT_EQ(out.stats.files, 2U);
  // The added 1 is the header, which is neither a node nor an edge. An uncounted record, or one
  // counted but not written, breaks the equality.
  EXPECT_EQ(out.stats.nodes + out.stats.edges + 1, out.lines.size());
}

TEST(Extract, PackageWithoutTargetFilesScansItsSrcFolder) {
  // The same package is tried at the root of the snapshot and as a member two folders down, to
  // show that its `src` folder is taken relative to the package and not to the workspace.
  for (const std::string folder : {"", "crates/tool/"}) {
    // With an empty folder this entry and the next name the same path, so both must hold the same
    // text, `app`.
    const Files files = {{"Cargo.toml", folder.empty() ? app : "[workspace]\nmembers = [\"crates/tool\"]\n"},
                         {folder + "Cargo.toml", app},
                         {folder + "src/util.rs", "pub fn helper() {}\n"},
                         {folder + "other/skipped.rs", "pub fn no() {}\n"}};
    const auto out = extract(files);
    // `other/skipped.rs` lies in the package but outside `src`. An exact list, rather than a
    // search for one id, shows that it is not read.
    EXPECT_THAT(file_ids(out.lines), ElementsAre("file:" + folder + "src/util.rs")) << folder;
  }
}

TEST(Extract, TestTargetsAreTestFilesWithTheirOwnModulePrefix) {
  const auto out = extract({{"Cargo.toml", app},
                            {"src/lib.rs", "pub fn check() {}\n"},
                            {"tests/it.rs", "fn check() {}\n"},
                            {"tests/other.rs", "fn check() {}\n"}});
  // The whole line is matched, so this also shows that a library file carries no `role`, unlike
  // the test file below.
  EXPECT_THAT(out.lines, Contains(R"j({"t":"node","id":"file:src/lib.rs","kind":"file","attrs":{"lines":1,"path":"src/lib.rs"}})j"));
  EXPECT_THAT(out.lines,
              Contains(R"j({"t":"node","id":"file:tests/it.rs","kind":"file","attrs":{"lines":1,"path":"tests/it.rs","role":"test"}})j"));
  // Same-named functions of two test files stay apart.
  EXPECT_THAT(out.lines, Contains(HasSubstr(R"j("id":"sym:app::check")j")));
  // The file name becomes a module under the package: `check` in `tests/it.rs` is
  // `app::it::check`, while the library's is plain `app::check`. Without that prefix the three
  // functions would share one id.
  EXPECT_THAT(out.lines, Contains(HasSubstr(R"j("id":"sym:app::it::check")j")));
  EXPECT_THAT(out.lines, Contains(HasSubstr(R"j("id":"sym:app::other::check")j")));
}

TEST(Extract, BuildScriptIsNeverVisited) {
  // The empty library gives the package a file to list, so the check shows that `build.rs` is
  // passed over and not merely that nothing was read.
  const auto out = extract({{"Cargo.toml", app}, {"build.rs", "fn main() {}\n"}, {"src/lib.rs", ""}});
  EXPECT_THAT(file_ids(out.lines), ElementsAre("file:src/lib.rs"));
}

TEST(Extract, NestedPackageKeepsItsOwnFiles) {
  // With `lib.rs` directly in its folder, the source root of a is `crates/a`, which encloses the
  // whole of b. A plain scan of that root would also pick up b's file.
  const auto out = extract({{"Cargo.toml", "[workspace]\nmembers = [\"crates/a\", \"crates/a/plugins/b\"]\n"},
                            {"crates/a/Cargo.toml", "[package]\nname = \"a\"\n[lib]\npath = \"lib.rs\"\n"},
                            {"crates/a/lib.rs", "pub fn a() {}\n"},
                            {"crates/a/plugins/b/Cargo.toml", "[package]\nname = \"b\"\n[lib]\npath = \"lib.rs\"\n"},
                            {"crates/a/plugins/b/lib.rs", "pub fn b() {}\n"}});
  // The exact list shows b's file once, after a's. The two edge checks then show which package
  // holds its folder.
  EXPECT_THAT(file_ids(out.lines), ElementsAre("file:crates/a/lib.rs", "file:crates/a/plugins/b/lib.rs"));
  EXPECT_THAT(out.lines, Contains(R"j({"t":"edge","kind":"contains","from":"pkg:b","to":"dir:crates/a/plugins/b"})j"));
  EXPECT_THAT(out.lines, Not(Contains(R"j({"t":"edge","kind":"contains","from":"pkg:a","to":"dir:crates/a/plugins/b"})j")));
}

TEST(Extract, DependenciesPointAtWorkspacePackagesOrExternalCrates) {
  const auto out =
      extract({{"Cargo.toml", "[workspace]\nmembers = [\"app\", \"my-util\"]\n"},
               {"app/Cargo.toml", app + "\n[dependencies]\nmy-util = { path = \"../my-util\" }\n  serde = \"1\"\n"
                                        "serde_json = \"1\"\n\n[dev-dependencies.tokio]\nversion = \"1\"\n"},
               {"app/src/lib.rs", ""},
               {"my-util/Cargo.toml", "[package]\nname = \"my-util\"\n"},
               {"my-util/src/lib.rs", ""}});
  // Returns the first dependency edge to the target, or null when there is none. Indexing a null
  // result gives null again, so a missing edge fails the comparison instead of throwing.
  const auto edge_to = [&](std::string_view target) {
    for (const auto& line : out.lines) {
      auto fact = json::parse(line);
      if (fact.value("kind", "") == "depends_on" && fact["to"] == target) return fact;
    }
    return json();
  };
  EXPECT_EQ(edge_to("pkg:my-util")["ev"], json::parse(R"j([{"file":"app/Cargo.toml","line":[6,6],"extractor":"rust"}])j"));
  EXPECT_EQ(edge_to("ext:serde")["ev"][0]["line"], json({7, 7}));
  EXPECT_EQ(edge_to("ext:serde_json")["ev"][0]["line"], json({8, 8}));
  EXPECT_EQ(edge_to("ext:tokio")["ev"][0]["line"], json({10, 10}));
  EXPECT_EQ(edge_to("ext:tokio")["attrs"]["kind"], "dev");
  EXPECT_EQ(edge_to("ext:serde")["attrs"]["kind"], "normal");
  // A crate that is a workspace member is pointed at as `pkg:`, and no external node may stand
  // beside it.
  EXPECT_THAT(out.lines, Not(Contains(HasSubstr(R"j("id":"ext:my-util")j"))));
  EXPECT_THAT(out.lines, Contains(R"j({"t":"node","id":"ext:serde","kind":"external","attrs":{"name":"serde"}})j"));
}

TEST(Extract, DependencyFoundOnNoLineIsCitedAtLineOne) {
  // A quoted key begins no line with the crate's name.
  const auto out = extract({{"Cargo.toml", app + "[dependencies]\n\"libc\" = \"0.2\"\n"},
                            {"src/lib.rs", ""}});
  // The checks sit inside a loop that skips other facts, so without this flag the test would pass
  // when no edge to `libc` was written at all.
  bool found = false;
  for (const auto& line : out.lines) {
    auto fact = json::parse(line);
    if (fact.value("to", "") != "ext:libc") continue;
    found = true;
    EXPECT_EQ(fact["ev"][0]["line"], json({1, 1}));
  }
  EXPECT_TRUE(found);
}

TEST(Extract, AFolderNamedTwiceIsOneNode) {
  // The package's own folder is also the folder of its file.
  const auto out = extract({{"Cargo.toml", "[workspace]\nmembers = [\"a\"]\n"},
                            {"a/Cargo.toml", "[package]\nname = \"a\"\n[lib]\npath = \"lib.rs\"\n"},
                            {"a/lib.rs", ""}});
  // Counts instead of using `Contains`, which would accept a record written twice.
  EXPECT_EQ(std::ranges::count(out.lines, R"j({"t":"node","id":"dir:a","kind":"directory","attrs":{"path":"a"}})j"), 1);
  EXPECT_EQ(std::ranges::count(out.lines, R"j({"t":"edge","kind":"contains","from":"pkg:a","to":"dir:a"})j"), 1);
  EXPECT_THAT(out.lines, Contains(R"j({"t":"edge","kind":"contains","from":"dir:a","to":"file:a/lib.rs"})j"));
}

TEST(Extract, CountsLinesLikeAnEditor) {
  // Each line feed ends a line, and text after the last one counts as one more: `//a\n//b` and
  // `//a\n//b\n` both give 2, a lone line feed gives 1 and an empty file 0. A carriage return adds
  // nothing.
  const std::pair<std::string, int> cases[] = {{"", 0}, {"//a\n//b", 2}, {"//a\n//b\n", 2}, {"\n", 1}, {"//a\r\n//b\r\n", 2}};
  for (const auto& [text, lines] : cases) {
    const auto out = extract({{"Cargo.toml", app}, {"src/lib.rs", text}});
    // The failing text is shown as JSON, which escapes its line breaks; printed raw, the cases
    // would be hard to tell apart.
    EXPECT_THAT(out.lines, Contains(HasSubstr(R"j("attrs":{"lines":)j" + std::to_string(lines) + R"j(,"path":"src/lib.rs"})j")))
        << json(text).dump();
  }
}

TEST(Extract, FilesThatDoNotParseAreReportedAndLeftOut) {
  // `lib.rs` has no `mod bad;`, yet the file is read and reported: files are chosen by source
  // folder, not by following module declarations.
  const auto out = extract({{"Cargo.toml", app}, {"src/lib.rs", "pub fn ok() {}\n"}, {"src/bad.rs", "fn (\n"}});
  EXPECT_THAT(file_ids(out.lines), ElementsAre("file:src/lib.rs"));
  ASSERT_EQ(out.stats.errors.size(), 1U);
  EXPECT_THAT(out.stats.errors[0], HasSubstr("src/bad.rs: "));
  // `files` counts the file kept, not the two that were selected.
  EXPECT_EQ(out.stats.files, 1U);
}

// The string constructor can repeat only a single character; this repeats a longer piece such as
// `+1` or `vec![`.
std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Nesting that once overflowed the stack, and a size that once took gigabytes: each such file
// is left out as a parse error while the rest of the package is read, one thread or two.
TEST(Extract, FilesNestedTooDeepOrTooLargeAreLeftOut) {
  // Additions group to the left, so 50000 of them nest 50000 deep without a bracket. The reported
  // column 20 is where the whole sum starts, after the 19 characters of `pub const X: u64 = `.
  const std::string sum = "pub const X: u64 = 1" + repeated("+1", 50000) + ";\n";
  // The first parenthesis is at column 20, so the 1000th is at 19 + 1000 = 1019, the column the
  // error names.
  const std::string parens = "pub const X: u64 = " + std::string(50000, '(') + "1" + std::string(50000, ')') + ";\n";
  // The first `vec![` starts at column 18, so the bracket of the nth is at 17 + 5n. The reported
  // column 5007 is therefore the 998th bracket.
  const std::string vecs = "fn f() { let v = " + repeated("vec![", 20000) + "1" + std::string(20000, ']') + "; }\n";
  const std::string shelled = "fn f() { std::process::Command::new(\"sh\").status().ok(); }\n";
  // One comment, 4 bytes longer than the limit. It holds no nesting or syntax error, so size alone
  // can be the cause.
  const std::string large = "// " + std::string(syntax::largest_file, 'x') + "\n";
  const Files files = {{"Cargo.toml", app},
                       {"src/lib.rs", "mod a; mod b; mod c; mod d;\n" + shelled},
                       {"src/a.rs", sum},
                       {"src/b.rs", parens},
                       {"src/c.rs", vecs},
                       {"src/d.rs", large}};
  for (unsigned threads : {1U, 2U}) {
    std::string buffer;
    Options options;
    options.threads = threads;
    auto stats = run(snapshot_of(files), buffer, options);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    // The errors come in path order for either number of threads, whichever file finished first.
    EXPECT_THAT(stats->errors, ElementsAre("src/a.rs: nesting deeper than 5000 levels at 1:20",
                                           "src/b.rs: nesting deeper than 1000 levels at 1:1019",
                                           "src/c.rs: nesting deeper than 1000 levels at 1:5007",
                                           "src/d.rs: too large to analyse (" + std::to_string(large.size()) + " bytes)"));
    EXPECT_EQ(stats->files, 1U);
    EXPECT_EQ(stats->left_out.size(), 4U);
    EXPECT_THAT(buffer, HasSubstr("\"to\":\"proc:sh\""));  // lib.rs is read in full
    EXPECT_THAT(buffer, Not(HasSubstr("src/a.rs")));
  }
}

// Every file the facts say nothing of is named with its reason (files that are not UTF-8 come
// from the source set, see the command line's tests); a file kept despite an error is not, but
// named as read in part, with the item and the place of its error.
TEST(Extract, NamesEveryFileItLeavesOutOrReadsInPart) {
  const Files files = {{"Cargo.toml", "[workspace]\nmembers = [\"app\", \"broken\"]"},
                       {"app/Cargo.toml", app},
                       {"app/src/lib.rs", "mod ffi;\nmod local;\npub fn ok() {}\n"},
                       {"app/src/ffi.rs", "unsafe extern \"C\" {\n    fn f(\n}\n"},
                       {"app/src/local.rs", "fn f() {\n    let s = ;\n}\n"},
                       {"broken/Cargo.toml", "[package"}};
  const auto out = extract(files);
  std::vector<std::string> said;
  // Twelve characters are just enough for `syntax error` and `Error while `, so the rest of each
  // message may change without breaking the test.
  for (const LeftOut& left : out.stats.left_out) said.push_back(left.path + ": " + left.reason.substr(0, 12));
  // A broken member manifest is listed and the run goes on, whereas a broken root manifest fails
  // the whole run.
  EXPECT_THAT(said, ElementsAre("app/src/ffi.rs: syntax error", "broken/Cargo.toml: Error while "));
  EXPECT_THAT(file_ids(out.lines), ElementsAre("file:app/src/lib.rs", "file:app/src/local.rs"));
  EXPECT_THAT(out.stats.partly_read, ElementsAre(PartlyRead{"app/src/local.rs", 2, 11, "fn f"}));
}

// `gen` is a name up to edition 2021 and opens a block from 2024: each package's files are read
// in its own edition, cargo's 2015 when it names none.
TEST(Extract, ReadsEachPackageInItsEdition) {
  // Up to 2021 the condition compares two parameters and `{ }` is the body of the `if`. From 2024
  // `gen { }` reads as a block, which leaves the `if` without a body.
  const std::string source = "pub fn same(other: u8, gen: u8) -> bool {\n    if other == gen { }\n    true\n}\n";
  const struct {
    // Text added to the root manifest, so that a member saying `edition.workspace = true` has a
    // value to inherit.
    const char* root;
    const char* edition;
    bool read_whole;
  } cases[] = {
      {"", "edition = \"2021\"", true},
      {"", "", true},
      {"[workspace.package]\nedition = \"2021\"\n", "edition.workspace = true", true},
      {"", "edition = \"2024\"", false},
      {"[workspace.package]\nedition = \"2024\"\n", "edition.workspace = true", false},
  };
  for (const auto& c : cases) {
    const auto out = extract({{"Cargo.toml", std::string("[workspace]\nmembers = [\"app\"]\n") + c.root},
                              {"app/Cargo.toml", app + c.edition + "\n"},
                              {"app/src/lib.rs", source}});
    // A file dropped and a file read in part both count as not whole, so the test does not depend
    // on which of the two the error leads to.
    const bool whole = out.stats.left_out.empty() && out.stats.partly_read.empty();
    EXPECT_EQ(whole, c.read_whole) << c.root << c.edition;
  }
}

TEST(Extract, FileSilencingIsRecordedAtCrateScope) {
  // The `#![...]` form applies to the file it opens, here the crate root, so the fact starts from
  // the file and not from the function `f`.
  const auto out = extract({{"Cargo.toml", app}, {"src/lib.rs", "#![allow(dead_code)]\npub fn f() {}\n"}});
  EXPECT_THAT(out.lines, Contains(AllOf(HasSubstr(R"j("from":"file:src/lib.rs")j"), HasSubstr(R"j("scope":"crate")j"))));
}

TEST(Extract, UnreadableWorkspaceFailsWithNothingWritten) {
  std::string buffer;
  auto none = run(snapshot_of({{"src/lib.rs", ""}}), buffer);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "cargo metadata: no Cargo.toml anywhere in the snapshot");
  EXPECT_TRUE(buffer.empty());

  // Here the manifest exists but is not valid TOML, so the error also names the file, after the
  // same `cargo metadata: ` prefix.
  auto broken = run(snapshot_of({{"Cargo.toml", "[package\n"}}), buffer);
  ASSERT_FALSE(broken.has_value());
  EXPECT_THAT(broken.error(), HasSubstr("cargo metadata: Cargo.toml: "));
  EXPECT_TRUE(buffer.empty());
}

TEST(Extract, SourceRootsSkipBuildScriptsAndRepeats) {
  // The library and the binary share `app/src`, which is listed once. `app/src/bin` stays a root
  // of its own although it lies inside, because examples count as tests. The bench names no path
  // and adds nothing, and `top.rs` gives the empty folder.
  const json package = {{"targets",
                         {{{"kind", {"custom-build"}}, {"src_path", "app/build.rs"}},
                          {{"kind", {"lib"}}, {"src_path", "app/src/lib.rs"}},
                          {{"kind", {"bin"}}, {"src_path", "app/src/main.rs"}},
                          {{"kind", {"example"}}, {"src_path", "app/src/bin/demo.rs"}},
                          {{"kind", {"test"}}, {"src_path", "app/tests/it.rs"}},
                          {{"kind", {"bench"}}},
                          {{"kind", {"lib"}}, {"src_path", "top.rs"}}}}};
  std::vector<std::pair<std::string, bool>> roots;
  for (const auto& root : source_roots(package, "app")) roots.emplace_back(root.folder, root.is_test);
  EXPECT_THAT(roots, ElementsAre(std::pair<std::string, bool>{"app/src", false}, std::pair<std::string, bool>{"app/src/bin", true},
                                 std::pair<std::string, bool>{"app/tests", true}, std::pair<std::string, bool>{"", false}));

  // Anything other than exactly one non-test root becomes `?`, which matches no expected folder
  // and so fails the comparison.
  const auto fallback = [](const json& p, std::string_view folder) {
    auto found = source_roots(p, folder);
    return found.size() == 1 && !found[0].is_test ? found[0].folder : "?";
  };
  // An empty package folder must give `src`, without a leading slash.
  EXPECT_EQ(fallback(json::object(), ""), "src");
  // Targets that are only build scripts count as naming no sources, so the fallback applies here
  // too.
  EXPECT_EQ(fallback(json{{"targets", {{{"kind", {"custom-build"}}, {"src_path", "a/build.rs"}}}}}, "a"), "a/src");
}

TEST(Extract, ManifestLineFindsDeclarationsAndTableHeaders) {
  const std::string manifest =
      "[package]\nname = \"x\"\n[dependencies]\nserde_json = \"1\"\n  serde = \"1\"\nrand.workspace = true\n"
      "[dependencies.tokio]\nlog\t= \"0.4\"\n";
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"serde", 5}, {"serde_json", 4}, {"rand", 6}, {"tokio", 7}, {"log", 8}, {"missing", std::nullopt}, {"ser", std::nullopt}};
  for (const auto& [name, line] : cases) EXPECT_EQ(manifest_line(manifest, name), line) << name;
}

}  // namespace
}  // namespace tevo::rust::extract

namespace tevo::rust::extract {
namespace {

// Parsing on several threads, with workspace lookups settled afterwards, writes the very
// stream one thread writes.
TEST(Extract, TheStreamIsTheSameOnAnyNumberOfThreads) {
  Files files = {{"Cargo.toml", "[workspace]\nmembers = [\"a\", \"b\"]\n"},
                 {"a/Cargo.toml", "[package]\nname = \"a\"\n[dependencies]\nb = { path = \"../b\" }\n"},
                 {"b/Cargo.toml", "[package]\nname = \"b\"\n"},
                 {"b/src/lib.rs", "pub const TOOL: &str = \"git\";\npub fn tool() -> String { std::env::var(\"T\").unwrap() }\n"}};
  // Calls and spawns whose meaning depends on files read later (or earlier) on other threads.
  for (int i = 0; i < 40; ++i) {
    // The calls form a ring, f0 to f1 and so on until f39 calls f0, so wherever reading starts,
    // some call names a function in a file not yet read. Each file has its own `helper`, which
    // repeats one name forty times.
    files.emplace_back("a/src/m" + std::to_string(i) + ".rs",
                       "use std::process::Command;\npub fn f" + std::to_string(i) + "() { f" + std::to_string((i + 1) % 40) +
                           "(); Command::new(b::TOOL).arg(b::tool()).spawn(); let _ = helper(); }\n"
                           "fn helper() -> &'static str { \"x\" }\n");
  }
  files.emplace_back("a/src/lib.rs", "mod m0;\n");
  const vfs::Vfs snapshot = snapshot_of(files);
  std::string single;
  // One thread sets the reference that the other runs must match byte for byte.
  ASSERT_TRUE(run(snapshot, single, {.threads = 1, .on_total = nullptr, .on_file = nullptr}).has_value());
  for (unsigned threads : {2U, 3U, 8U}) {
    std::string several;
    ASSERT_TRUE(run(snapshot, several, {.threads = threads, .on_total = nullptr, .on_file = nullptr}).has_value());
    EXPECT_EQ(several, single) << threads << " threads";
  }
  // Equal streams could both lack these facts, so two are checked by name. `proc:git` needs the
  // value of `b::TOOL`, a constant in another package, and `ext:f1` comes from a bare call to a
  // function its file does not define.
  EXPECT_NE(single.find(R"j("to":"proc:git")j"), std::string::npos);
  EXPECT_NE(single.find(R"j("to":"ext:f1")j"), std::string::npos);
}

TEST(Extract, ReportsEachParseToItsHooks) {
  // Atomic because `on_file` is called from both parsing threads at once; `total` is set by a hook
  // that is called once per run.
  std::atomic<std::size_t> parsed = 0;
  std::size_t total = 0;
  std::string buffer;
  const Options options{.threads = 2, .on_total = [&](std::size_t n) { total = n; }, .on_file = [&] { ++parsed; }};
  ASSERT_TRUE(run(snapshot_of({{"Cargo.toml", app}, {"src/lib.rs", ""}, {"src/a.rs", ""}, {"src/b.rs", "fn ("}}),
                  buffer, options)
                  .has_value());
  // The three source files count and the manifest does not. `src/b.rs` fails to parse but is still
  // reported, so a progress display reaches its total.
  EXPECT_EQ(total, 3U);
  EXPECT_EQ(parsed, 3U);
}

}  // namespace
}  // namespace tevo::rust::extract
