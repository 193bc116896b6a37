/*
 * Pins down what the manifest reader accepts, how it orders its results and when it fails, using
 * snapshots built from path and text pairs. The path helpers are called directly, while most of
 * the reading tests are tables whose rows go through metadata() and are then flattened into short
 * strings, so that a mismatch prints readably. Expected lists are compared in order, so a change
 * in discovery order fails here just as a missing package does. The tests of left-out manifests
 * and of errors call read() themselves, because metadata() hands back only the JSON document.
 */
#include "engine/rust/manifest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/snapshot.hpp"

#include <fmt/format.h>

namespace tevo::rust::manifest {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using testing_support::Files;
using testing_support::snapshot_of;

// Reads the files and treats failure as a test failure without stopping the caller: the
// expectation is recorded and a usable document still comes back.
json metadata(const Files& files) {
  auto workspace = read(snapshot_of(files));
  // The streamed operand is evaluated only when the expectation fails, so error() is not called on
  // a result that holds a value.
  EXPECT_TRUE(workspace.has_value()) << workspace.error();
  // The fallback keeps the "packages" key, so packages_of() loops over nothing instead of looking
  // up a key that is not there.
  return workspace ? workspace->metadata : json{{"packages", json::array()}};
}

// `extra` lands inside the [package] table, right after the name, so it should hold plain keys
// such as an edition. The closing newline lets callers append text that opens another table on its
// own line.
std::string package(std::string_view name, std::string_view extra = "") {
  return fmt::format("[package]\nname = \"{}\"\n{}\n", name, extra);
}

// "name@version" of each package, in document order.
std::vector<std::string> packages_of(const json& document) {
  std::vector<std::string> names;
  for (const auto& p : document["packages"]) {
    // Both fields must be strings or get() throws. A package without a version has an empty one,
    // which is why many expectations end in a bare "@", as in "root@".
    names.push_back(p["name"].get<std::string>() + "@" + p["version"].get<std::string>());
  }
  return names;
}

// "kind name src_path" of each target of the first package.
std::vector<std::string> targets_of_first(const json& document) {
  std::vector<std::string> lines;
  // at(0) throws when there is no package, so a manifest that yields none fails the test here
  // rather than passing with an empty list.
  for (const auto& t : document["packages"].at(0)["targets"]) {
    // "kind" is an array in the document; only its first entry is shown.
    lines.push_back(fmt::format("{} {} {}", t["kind"][0].get<std::string>(),
                                t["name"].get<std::string>(), t["src_path"].get<std::string>()));
  }
  return lines;
}

// The two helpers differ on "..": join() only glues and trims, so "a" and "../b" stay "a/../b",
// whereas resolve() walks the pieces and would give "b".
TEST(ManifestPaths, JoinResolveAndStem) {
  EXPECT_EQ(join("", "./src/lib.rs"), "src/lib.rs");
  EXPECT_EQ(join("crates/a//", "././src/main.rs"), "crates/a/src/main.rs");
  EXPECT_EQ(join("a", "../b"), "a/../b");

  // Backslashes separate pieces too: from "crates/a", "..\..\y" takes off "a", then "crates", and
  // leaves "y". A leading slash is just an empty piece, so "/abs" still lands under the base, and
  // surplus ".." at the root is ignored.
  const struct {
    const char* base;
    const char* relative;
    const char* resolved;
  } resolves[] = {
      {"crates/a", "../b", "crates/b"},   {"", "../x", "x"},
      {"crates/a", "..\\..\\y", "y"},     {"a", "./b//c/.", "a/b/c"},
      {"", "../../..", ""},               {"a/b", "/abs", "a/b/abs"},
  };
  for (const auto& [base, relative, resolved] : resolves) {
    EXPECT_EQ(resolve(base, relative), resolved) << base << " + " << relative;
  }

  // A main.rs is named after its folder, even when that folder is bin itself. With no folder to
  // borrow from, "main.rs" stays whole. Endings are removed repeatedly: "it.rs.rs" gives "it" and
  // "a/main.rs/main.rs" gives "a".
  const struct {
    const char* path;
    const char* name;
  } stems[] = {
      {"src/bin/gen.rs", "gen"},        {"src/bin/tool/main.rs", "tool"},
      {"src/bin/main.rs", "bin"},       {"tests/it.rs.rs", "it"},
      {"main.rs", "main.rs"},           {"a/main.rs/main.rs", "a"},
  };
  for (const auto& [path, name] : stems) EXPECT_EQ(stem(path), name) << path;
}

TEST(ManifestAutoPaths, FindsDirectSourcesAndSubFolderMains) {
  // Four of the six files are near misses: a sub-folder source that is not main.rs, a main.rs two
  // levels down, a name with ".rs" in the middle, and src/binary.rs, which shares the text
  // "src/bin" without being in that folder.
  const auto snapshot = snapshot_of({{"src/bin/gen.rs", ""},
                                     {"src/bin/tool/main.rs", ""},
                                     {"src/bin/tool/helper.rs", ""},
                                     {"src/bin/deep/x/main.rs", ""},
                                     {"src/bin/notes.txt.rs.bak", ""},
                                     {"src/binary.rs", ""}});
  EXPECT_THAT(auto_paths(snapshot, "src/bin"),
              ElementsAre("src/bin/gen.rs", "src/bin/tool/main.rs"));
}

// The rows fix the order of the criteria: depth first, then having a [workspace] table, then the
// smallest folder. A manifest that does not parse competes as a plain one, so a healthy workspace
// at the same depth beats it.
TEST(ManifestRead, ChoosesTheWorkspaceManifest) {
  const struct {
    const char* name;
    Files files;
    std::vector<std::string> packages;
  } cases[] = {
      {"the root manifest when there is one",
       {{"Cargo.toml", package("root")}, {"a/Cargo.toml", "[workspace]\n" + package("a")}},
       {"root@"}},
      {"at the same depth a [workspace] manifest wins",
       {{"a/Cargo.toml", package("a")}, {"b/Cargo.toml", "[workspace]\n" + package("b")}},
       {"b@"}},
      {"a shallower plain manifest wins over a deeper workspace",
       {{"a/Cargo.toml", package("a")}, {"x/b/Cargo.toml", "[workspace]\n" + package("b")}},
       {"a@"}},
      {"among plain manifests the smallest folder wins",
       {{"b/Cargo.toml", package("b")}, {"a/Cargo.toml", package("a")}},
       {"a@"}},
      {"an unparsable manifest is not a workspace",
       {{"a/Cargo.toml", "[workspace"}, {"b/Cargo.toml", "[workspace]\n" + package("b")}},
       {"b@"}},
  };
  // No chosen manifest here lists members or dependencies, so the single package in the result
  // tells which manifest was picked.
  for (const auto& c : cases) EXPECT_EQ(packages_of(metadata(c.files)), c.packages) << c.name;
}

TEST(ManifestRead, CollectsMembersPatternsExcludesAndPathDependencies) {
  const struct {
    const char* name;
    Files files;
    std::vector<std::string> packages;
  } cases[] = {
      {"a virtual workspace: pattern members in path order, excludes dropped",
       {{"Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\nexclude = [\"crates/old\"]"},
        {"crates/a-b/Cargo.toml", package("ab")},
        {"crates/a/Cargo.toml", package("a")},
        {"crates/old/Cargo.toml", package("old")},
        {"crates/nomanifest/src/lib.rs", ""},
        {"crates/README.rs", ""}},
       {"a@", "ab@"}},
      {"a member listed literally and through a pattern is listed once",
       {{"Cargo.toml", "[workspace]\nmembers = [\"crates/b/\", \"crates/*\", 7]"},
        {"crates/a/Cargo.toml", package("a")},
        {"crates/b/Cargo.toml", package("b")}},
       {"b@", "a@"}},
      {"a pattern inside a component or at the root matches nothing",
       {{"Cargo.toml", "[workspace]\nmembers = [\"crates/foo-*\", \"*\"]"},
        {"crates/foo-a/Cargo.toml", package("foo-a")}},
       {}},
      // Cut to a prefix shorter than the paths it was compared with, this once threw.
      {"a pattern whose folder part normalises away matches nothing",
       {{"Cargo.toml", "[workspace]\nmembers = [\"/////////.*\", \"./*\", \"/*\"]"},
        {"a", ""},
        {"crates/a/Cargo.toml", package("a")}},
       {}},
      {"a suffix after the star filters the folders",
       {{"Cargo.toml", "[workspace]\nmembers = [\"crates/*-cli\"]"},
        {"crates/x-cli/Cargo.toml", package("x-cli")},
        {"crates/x-core/Cargo.toml", package("x-core")}},
       {"x-cli@"}},
      {"path dependencies are followed transitively, excludes apply",
       {{"Cargo.toml", "[workspace]\nmembers = [\"crates/app\"]\nexclude = [\"crates/skip\"]"},
        {"crates/app/Cargo.toml",
         package("app") + "[dependencies]\nshared = { path = \"../shared\" }\nserde = \"1\"\n"
                          "[build-dependencies]\nskip = { path = \"../skip/inner\" }"},
        {"crates/shared/Cargo.toml", package("shared") + "[dev-dependencies]\nutil = { path = \"../util\" }"},
        {"crates/util/Cargo.toml", package("util") + "[dependencies]\napp = { path = \"../app\" }"},
        {"crates/skip/inner/Cargo.toml", package("inner")}},
       {"app@", "shared@", "util@"}},
      {"workspace dependencies with a path are packages, excluded or not",
       {{"Cargo.toml",
         "[workspace]\nexclude = [\"libs\"]\n[workspace.dependencies]\n"
         "core = { path = \"libs/core\" }\nnone = { path = \"libs/none\" }\nreg = \"1\""},
        {"libs/core/Cargo.toml", package("core")}},
       {"core@"}},
      {"the root package comes first, then members",
       {{"Cargo.toml", package("root") + "[workspace]\nmembers = [\"m\"]"},
        {"m/Cargo.toml", package("m")}},
       {"root@", "m@"}},
      {"an invalid or nameless member is skipped, a missing one too",
       {{"Cargo.toml", "[workspace]\nmembers = [\"bad\", \"nameless\", \"gone\", \"ok\"]"},
        {"bad/Cargo.toml", "[package\nname = \"bad\""},
        {"nameless/Cargo.toml", "[package]\nname = 5"},
        {"ok/Cargo.toml", package("ok")}},
       {"ok@"}},
  };
  // Rows expecting an empty list still require read() to succeed, through the check in metadata():
  // a workspace without packages is not an error.
  for (const auto& c : cases) EXPECT_EQ(packages_of(metadata(c.files)), c.packages) << c.name;
}

TEST(ManifestRead, TakesVersionsFromThePackageOrTheWorkspace) {
  // The workspace version is used only for `version.workspace = true`. With `false`, or a number
  // instead of a string, the version is empty even when the workspace offers one.
  const struct {
    const char* name;
    std::string root_extra;
    std::string member_version;
    const char* expected;
  } cases[] = {
      {"own version", "", "version = \"1.2.3\"", "m@1.2.3"},
      {"workspace version", "[workspace.package]\nversion = \"0.9.0\"", "version.workspace = true",
       "m@0.9.0"},
      {"workspace version missing", "", "version.workspace = true", "m@"},
      {"workspace = false", "[workspace.package]\nversion = \"0.9.0\"", "version.workspace = false",
       "m@"},
      {"not a string", "", "version = 3", "m@"},
  };
  for (const auto& c : cases) {
    // `root_extra` follows the members line, so a non-empty value must open its own table, as
    // [workspace.package] does.
    const json document = metadata({{"Cargo.toml", "[workspace]\nmembers = [\"m\"]\n" + c.root_extra},
                                    {"m/Cargo.toml", package("m", c.member_version)}});
    EXPECT_THAT(packages_of(document), ElementsAre(c.expected)) << c.name;
  }
}

// Inheritance works as for versions, but the fallback is "2015" instead of an empty string. An
// unquoted 2021 is an integer and "2027" is not a known edition, so both fall back too.
TEST(ManifestRead, TakesTheEditionFromThePackageOrTheWorkspace) {
  const struct {
    const char* name;
    std::string root_extra;
    std::string member_edition;
    const char* expected;
  } cases[] = {
      {"absent: cargo's default", "", "", "2015"},
      {"own edition", "", "edition = \"2018\"", "2018"},
      {"the newest", "[workspace.package]\nedition = \"2021\"", "edition = \"2024\"", "2024"},
      {"workspace edition", "[workspace.package]\nedition = \"2021\"", "edition.workspace = true", "2021"},
      {"workspace edition missing", "", "edition.workspace = true", "2015"},
      {"workspace = false", "[workspace.package]\nedition = \"2021\"", "edition.workspace = false", "2015"},
      {"not a string", "", "edition = 2021", "2015"},
      {"not an edition", "", "edition = \"2027\"", "2015"},
  };
  for (const auto& c : cases) {
    const json document = metadata({{"Cargo.toml", "[workspace]\nmembers = [\"m\"]\n" + c.root_extra},
                                    {"m/Cargo.toml", package("m", c.member_edition)}});
    // Must be an assertion: indexing element 0 of an empty const array below would be undefined.
    // It also ends the whole test, so later rows do not run.
    ASSERT_EQ(document["packages"].size(), 1U) << c.name;
    EXPECT_EQ(document["packages"][0]["edition"], c.expected) << c.name;
  }
}

// Targets come by kind: lib, bin, test, bench, example, build script. Within a kind the declared
// ones precede the discovered ones, so a [[bin]] on src/main.rs claims that file before discovery
// would name it after the package.
TEST(ManifestRead, FindsDeclaredAndAutomaticTargets) {
  // The same sources serve each row, so only the manifest explains a difference. src/cli.rs sits
  // directly in src under no conventional name, and appears only when a manifest points to it.
  const Files sources = {{"src/lib.rs", ""},        {"src/main.rs", ""},
                         {"src/bin/gen.rs", ""},    {"src/bin/tool/main.rs", ""},
                         {"tests/it.rs", ""},       {"benches/speed.rs", ""},
                         {"examples/demo/main.rs", ""}, {"build.rs", ""},
                         {"gen/build.rs", ""},      {"src/cli.rs", ""}};
  const struct {
    const char* name;
    std::string manifest;
    std::vector<std::string> targets;
  } cases[] = {
      {"conventional files",
       package("my-app"),
       {"lib my-app src/lib.rs", "bin my-app src/main.rs", "bin gen src/bin/gen.rs",
        "bin tool src/bin/tool/main.rs", "test it tests/it.rs", "bench speed benches/speed.rs",
        "example demo examples/demo/main.rs", "custom-build build-script-build build.rs"}},
      {"autobins = false drops every automatic binary; flags drop the other kinds",
       package("p", "autobins = false\nautotests = false\nautobenches = false\nautoexamples = false"),
       {"lib p src/lib.rs", "custom-build build-script-build build.rs"}},
      {"a declared binary on src/main.rs is the one target for that file",
       package("p", "autobins = true\nautotests = false\nautobenches = false\nautoexamples = false") +
           "[[bin]]\nname = \"cli\"\npath = \"src/main.rs\"\n",
       {"lib p src/lib.rs", "bin cli src/main.rs", "bin gen src/bin/gen.rs",
        "bin tool src/bin/tool/main.rs", "custom-build build-script-build build.rs"}},
      {"declared targets without a file are absent; names default to the package",
       package("p", "autobins = false\nautobenches = false\nautoexamples = false\nbuild = \"gen/build.rs\"") +
           "[lib]\nname = \"core\"\npath = \"src/cli.rs\"\n"
           "[[bin]]\npath = \"src/bin/gen.rs\"\n"
           "[[bin]]\nname = \"missing\"\n"
           "[[test]]\nname = \"gone\"\n",
       {"lib core src/cli.rs", "bin p src/bin/gen.rs", "test it tests/it.rs",
        "custom-build build-script-build gen/build.rs"}},
      {"a lib that is not a table and a boolean build fall back to the conventions",
       package("p", "autobins = false\nautotests = false\nautobenches = false\nautoexamples = false\nbuild = false") +
           "lib = 5\n",
       {"lib p src/lib.rs", "custom-build build-script-build build.rs"}},
  };
  for (const auto& c : cases) {
    // A copy, so that one row's Cargo.toml does not pile up in the next row's snapshot.
    Files files = sources;
    files.emplace_back("Cargo.toml", c.manifest);
    EXPECT_THAT(targets_of_first(metadata(files)), ElementsAreArray(c.targets)) << c.name;
  }
}

// The input is written out of order on purpose of the comparison: zeta stands before alias, yet
// names come out sorted within each kind, and kinds run normal, dev, build. A renamed dependency
// is listed under its key, "alias", not "real", and the one under the cfg(unix) target table does
// not appear.
TEST(ManifestRead, WritesTheDocumentInItsExactShape) {
  const json document = metadata({
      {"Cargo.toml", "[workspace]\nmembers = [\"crates/core\"]"},
      {"crates/core/Cargo.toml",
       package("core", "version = \"0.1.0\"") +
           "[dependencies]\nzeta = \"1\"\nalias = { package = \"real\", version = \"2\" }\n"
           "[target.'cfg(unix)'.dependencies]\nlibc = \"0.2\"\n"
           "[dev-dependencies]\nbeta = \"1\"\n[build-dependencies]\ncc = \"1\""},
      {"crates/core/src/lib.rs", ""},
  });
  // Comparing the dumped text is stable because nlohmann::json keeps object keys sorted by
  // default; arrays keep the order read() gave them.
  EXPECT_EQ(document.dump(),
            R"({"packages":[{"dependencies":[{"kind":"normal","name":"alias"},{"kind":"normal","name":"zeta"},)"
            R"({"kind":"dev","name":"beta"},{"kind":"build","name":"cc"}],"edition":"2015",)"
            R"("manifest_path":"crates/core/Cargo.toml",)"
            R"("name":"core","targets":[{"kind":["lib"],"name":"core","src_path":"crates/core/src/lib.rs"}],)"
            R"("version":"0.1.0"}]})");
}

// A member skipped for its manifest is named with the reason, so that it can be warned of.
TEST(ManifestRead, NamesTheMemberManifestsItLeavesOut) {
  // Of the four members, "gone" has no manifest and is dropped silently; only manifests that exist
  // but cannot be used are reported.
  auto workspace = read(snapshot_of({{"Cargo.toml", "[workspace]\nmembers = [\"bad\", \"nameless\", \"gone\", \"ok\"]"},
                                     {"bad/Cargo.toml", "[package\nname = \"bad\""},
                                     {"nameless/Cargo.toml", "[package]\nname = 5"},
                                     {"ok/Cargo.toml", package("ok")}}));
  ASSERT_TRUE(workspace.has_value()) << workspace.error();
  // Guards the indexing below, which has no bounds check.
  ASSERT_EQ(workspace->left_out.size(), 2U);
  EXPECT_EQ(workspace->left_out[0].path, "bad/Cargo.toml");
  // Only the start of the position is matched, leaving the column and the parser's wording free to
  // change.
  EXPECT_THAT(workspace->left_out[0].reason, HasSubstr("(line 1, column"));
  EXPECT_EQ(workspace->left_out[1], (LeftOut{"nameless/Cargo.toml", "names no package"}));

  // A root with [workspace] but no [package] names no package either, yet it must not be reported:
  // that is a normal virtual workspace.
  auto virtual_root = read(snapshot_of({{"Cargo.toml", "[workspace]\nmembers = [\"ok\"]"}, {"ok/Cargo.toml", package("ok")}}));
  ASSERT_TRUE(virtual_root.has_value());
  EXPECT_TRUE(virtual_root->left_out.empty());
}

// A broken manifest is fatal only when it is the chosen workspace manifest; the same damage in a
// member merely lands in left_out. The error starts with the manifest's path, so the reader knows
// which file to mend.
TEST(ManifestRead, FailsOnlyWithoutAWorkspaceManifestOrWhenItIsInvalid) {
  auto none = read(snapshot_of({{"src/lib.rs", ""}}));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "no Cargo.toml anywhere in the snapshot");

  // The value is missing after "version =" on the third line, which is the line the error must
  // name.
  auto invalid = read(snapshot_of({{"Cargo.toml", "[package]\nname = \"x\"\nversion = \n"}}));
  ASSERT_FALSE(invalid.has_value());
  EXPECT_THAT(invalid.error(), ::testing::StartsWith("Cargo.toml: "));
  EXPECT_THAT(invalid.error(), HasSubstr("line 3"));

  // The only manifest present is chosen even though it does not parse, so its own error is
  // returned rather than the one for having no manifest.
  auto nested = read(snapshot_of({{"ws/Cargo.toml", "[workspace]\nmembers = [\n"}}));
  ASSERT_FALSE(nested.has_value());
  EXPECT_THAT(nested.error(), ::testing::StartsWith("ws/Cargo.toml: "));
}

}  // namespace
}  // namespace tevo::rust::manifest
