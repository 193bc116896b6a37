/*
 * Checks that a scan reusing kept reads gives the same result as a full scan made right after it,
 * with both rendered to text and compared. The number of files parsed is checked separately,
 * because a scan that reused nothing would pass the comparison too. Fixed edits, seeded random
 * edits, failed scans and the limits on repositories and bytes are covered. The tests edit real
 * files between comparisons, and nothing may change on disk between the two scans of one
 * comparison.
 */
#include "engine/scan/kept.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/text_file.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::scan {
namespace {

namespace fs = std::filesystem;
using testing_support::Repo;

// Through the engine's own routines: every folder an edit writes in is already there.
std::string read_text(const fs::path& path) { return tevo::read_text(path, std::size_t{1} << 20).value(); }

// A fatal assertion returns only from this helper, which is also why it must return void; the
// calling test goes on with the failure recorded.
void write_text(const fs::path& path, const std::string& text) {
  ASSERT_TRUE(write_replacing(path, text).has_value()) << path;
}

// Replaces the first occurrence only. Text that is missing fails the test, so an edit that no
// longer matches the fixture cannot pass as a change that had no effect.
void replace_in(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = read_text(path);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  write_text(path, text.replace(at, from.size(), to));
}

// Merges the fixture's whole tree into the repository's root, replacing files of the same name
// already there.
void copy_fixture(const Repo& repo, const char* name) {
  fs::copy(fs::path(TEVO_FIXTURES) / name, repo.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The report without the scan's time, and the other figures of the scan.
std::string comparable(const Scanned& scanned) {
  nlohmann::json report = scanned.report;
  // The duration differs from run to run, so two equal scans would otherwise compare as different.
  report["scan"].erase("ms");
  std::string text = report.dump(2);
  // These come from the scan's own members, each on a labelled line, so a difference outside the
  // JSON report shows up in the comparison as well.
  for (const auto& path : scanned.paths) text += "\npath " + path;
  for (const auto& left : scanned.left_out) text += "\nleft out " + left.path + ": " + left.reason;
  for (const auto& warning : scanned.warnings) text += "\nwarning " + warning;
  return text + "\nlines " + std::to_string(scanned.lines) + ", files " + std::to_string(scanned.files);
}

// A scan with the reads kept and a fresh full scan of the repository as it is now: the same,
// or the same failure.
::testing::AssertionResult same_as_full_scan(KeptScans& kept, const fs::path& root, std::uint64_t* parsed = nullptr) {
  // The kept scan goes first and the full one, which is given no reads, serves as the reference
  // for the same state of the disk.
  auto again = kept.tree(root, std::nullopt, Quoting::findings);
  auto full = tree(root, std::nullopt, Quoting::findings);
  if (again.has_value() != full.has_value()) {
    return ::testing::AssertionFailure() << "one failed: " << (again ? full.error() : again.error());
  }
  if (!again) {
    // Two failures count as equal only with the same error; `parsed` is then left as the caller
    // had it.
    if (again.error() == full.error()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << again.error() << "\nagainst\n" << full.error();
  }
  // Taken from the kept scan, as the full one has no reads to reuse.
  if (parsed != nullptr) *parsed = again->parsed;
  const std::string got = comparable(*again);
  const std::string expected = comparable(*full);
  if (got == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "kept:\n" << got << "\nfull:\n" << expected;
}

struct Edit {
  const char* name;
  std::function<void(const fs::path&)> apply;
  std::uint64_t parsed;  // files the rescan parses again
};

TEST(KeptScans, AfterEachEditTheReportIsTheFullScans) {
  // The numbers count files parsed again, not files whose findings may change. Renaming
  // `tool_path` affects a caller in another file, yet only the edited file is parsed: 1. Removing
  // a file or changing the rules parses nothing: 0. A manifest edit can go further without
  // touching a source: the edition costs 3, and renaming the package that others import costs all
  // 4.
  const std::vector<Edit> edits = {
      {"a body changed",
       [](const fs::path& root) { replace_in(root / "app/src/store.rs", "        1\n", "        std::env::var(\"HOME\").ok();\n        1\n"); },
       1},
      {"a function renamed that another file calls",
       [](const fs::path& root) {
         replace_in(root / "shared-util/src/lib.rs", "pub fn tool_path()", "pub fn tool_location()");
       },
       1},
      {"a constant that a spawn in another file reads",
       [](const fs::path& root) { replace_in(root / "shared-util/src/lib.rs", "\"git\"", "\"/bin/sh\""); },
       1},
      {"an environment read added",
       [](const fs::path& root) {
         replace_in(root / "shared-util/src/lib.rs", "pub fn tool_path() -> String {\n",
                    "pub fn tool_path() -> String {\n    let _ = std::env::var(\"TOOL_HOME\");\n");
       },
       1},
      {"a file added",
       [](const fs::path& root) {
         write_text(root / "app/src/extra.rs", "pub fn extra() {\n    std::process::Command::new(\"bash\").arg(\"-c\");\n}\n");
       },
       1},
      {"a file removed", [](const fs::path& root) { fs::remove(root / "app/src/store.rs"); }, 0},
      {"a file renamed",
       [](const fs::path& root) { fs::rename(root / "app/src/store.rs", root / "app/src/keeping.rs"); }, 1},
      {"a file made unparsable", [](const fs::path& root) { write_text(root / "app/src/store.rs", "fn (\n"); }, 1},
      {"an error made inside an item",
       [](const fs::path& root) { replace_in(root / "app/src/store.rs", "COUNT: u32 = 0;", "COUNT: u32 = ;"); }, 1},
      {"Cargo.toml changed: the edition, in which the package's files are read again",
       [](const fs::path& root) { replace_in(root / "app/Cargo.toml", "edition = \"2021\"", "edition = \"2024\""); },
       3},
      {"Cargo.toml changed: a dependency added",
       [](const fs::path& root) { replace_in(root / "app/Cargo.toml", "serde = \"1\"\n", "serde = \"1\"\nlibc = \"0.2\"\n"); },
       0},
      {"Cargo.toml changed: a package renamed, which other files import",
       [](const fs::path& root) {
         replace_in(root / "shared-util/Cargo.toml", "name = \"shared-util\"", "name = \"shared-tools\"");
       },
       4},
      {"a member removed from the workspace",
       [](const fs::path& root) { replace_in(root / "Cargo.toml", "\"app\", ", ""); }, 1},
      {"the rule file changed",
       [](const fs::path& root) { write_text(root / "tevo.json", R"({"rules": {"shell-invocation": {"weight": 50}}})"); },
       0},
  };
  for (const Edit& edit : edits) {
    // A new repository and new kept scans for each edit, so that edits do not build on each other
    // and the first scan starts with no reads.
    Repo repo;
    copy_fixture(repo, "every-fact");
    KeptScans kept;
    std::uint64_t parsed = 0;
    ASSERT_TRUE(same_as_full_scan(kept, repo.root(), &parsed)) << edit.name;
    EXPECT_EQ(parsed, 4U) << "the first scan parses every file";
    edit.apply(repo.root());
    EXPECT_TRUE(same_as_full_scan(kept, repo.root(), &parsed)) << edit.name;
    EXPECT_EQ(parsed, edit.parsed) << edit.name;
    // A third scan shows that the reads made after the edit were kept in their turn: with the disk
    // unchanged, the count must fall to 0.
    ASSERT_TRUE(same_as_full_scan(kept, repo.root(), &parsed)) << edit.name << ", scanned again unchanged";
    EXPECT_EQ(parsed, 0U) << edit.name << ", scanned again unchanged";
  }
}

// A file read in part and kept is still said to be on the scans that take its read over.
TEST(KeptScans, KeptReadsStillSayWhatTheyReadInPart) {
  Repo repo;
  copy_fixture(repo, "every-fact");
  // The missing value is an error inside one item, so the file is reported as partly read while
  // the scan as a whole succeeds.
  replace_in(repo.root() / "app/src/store.rs", "COUNT: u32 = 0;", "COUNT: u32 = ;");
  KeptScans kept;
  // The first pass parses all four files and the second none, yet both must report the same item
  // at the same line and column.
  for (const std::uint64_t parsed : {4U, 0U}) {
    auto scanned = kept.tree(repo.root(), std::nullopt, Quoting::none);
    ASSERT_TRUE(scanned.has_value()) << scanned.error();
    EXPECT_EQ(scanned->parsed, parsed);
    EXPECT_EQ(scanned->report["partly_read"],
              nlohmann::json::parse(R"([{"column": 23, "item": "static COUNT", "line": 27, "path": "app/src/store.rs"}])"));
    EXPECT_EQ(scanned->partly_read.size(), 1U);
  }
}

// An edit that changes what a function reads from the environment changes the spawns of the
// functions that reach it through calls in other files, which were not parsed again.
TEST(KeptScans, AnEnvironmentReadReachesASpawnTwoCallsAway) {
  Repo repo;
  const fs::path root = repo.root();
  fs::create_directories(root / "src");
  write_text(root / "Cargo.toml", "[package]\nname = \"tool\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  write_text(root / "src/lib.rs", "mod home;\nmod locate;\nmod run;\n");
  // The chain runs across three files: `run` spawns what `tool` returns, and `tool` returns what
  // `base` in home.rs returns. Only home.rs is edited below.
  write_text(root / "src/run.rs",
             "pub fn run() {\n    let _ = std::process::Command::new(crate::locate::tool()).status();\n}\n");
  write_text(root / "src/locate.rs", "pub fn tool() -> String {\n    crate::home::base()\n}\n");
  const std::string literal = "pub fn base() -> String {\n    String::from(\"tool\")\n}\n";
  write_text(root / "src/home.rs", literal);
  KeptScans kept;
  ASSERT_TRUE(same_as_full_scan(kept, root));
  // The first text makes `base` read TOOL_HOME and the second puts the literal back, so the
  // finding must both appear and go away again.
  for (const std::string& home :
       {std::string("pub fn base() -> String {\n    std::env::var(\"TOOL_HOME\").unwrap_or_default()\n}\n"), literal}) {
    write_text(root / "src/home.rs", home);
    std::uint64_t parsed = 0;
    ASSERT_TRUE(same_as_full_scan(kept, root, &parsed)) << home;
    EXPECT_EQ(parsed, 1U);
    // The comparison helper returns only a verdict, so one more scan is needed to look into the
    // report itself.
    auto scanned = kept.tree(root, std::nullopt, Quoting::findings);
    ASSERT_TRUE(scanned.has_value());
    // With the environment text `home != literal` is true and the name must be in the report; with
    // the literal it is false and a leftover from the earlier state would fail here.
    EXPECT_EQ(scanned->report.dump().find("TOOL_HOME") != std::string::npos, home != literal) << home;
  }
}

// Files unchanged for a second are not read again: their texts are taken over, and with them
// their reads. An edit among them is still seen, even one that keeps the file's size.
TEST(KeptScans, UnchangedFilesAreNotReadAgain) {
  Repo repo;
  copy_fixture(repo, "every-fact");
  KeptScans kept;
  std::uint64_t parsed = 0;
  ASSERT_TRUE(same_as_full_scan(kept, repo.root(), &parsed));
  // Slightly more than the one second a file must have been unchanged before its text can be taken
  // over.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_TRUE(same_as_full_scan(kept, repo.root(), &parsed));  // read again, now with a stamp
  ASSERT_TRUE(same_as_full_scan(kept, repo.root(), &parsed));
  EXPECT_EQ(parsed, 0U);
  // Both strings have three letters, so the file's size stays the same and cannot be what gives
  // the edit away.
  replace_in(repo.root() / "shared-util/src/lib.rs", "\"git\"", "\"zsh\"");
  EXPECT_TRUE(same_as_full_scan(kept, repo.root(), &parsed));
  EXPECT_EQ(parsed, 1U);
}

// A failed scan makes `settle` erase the entry with its reads. Putting the manifest back restores
// the very files of the first scan, but the count is 4 and not 0, because nothing was left to
// reuse.
TEST(KeptScans, AFailedScanKeepsNothingAndTheNextIsWhole) {
  Repo repo;
  copy_fixture(repo, "every-fact");
  KeptScans kept;
  ASSERT_TRUE(same_as_full_scan(kept, repo.root()));
  const std::string manifest = read_text(repo.root() / "Cargo.toml");
  // The table header is never closed, which is invalid TOML, so the scan fails at the manifest.
  write_text(repo.root() / "Cargo.toml", "[workspace\n");
  ASSERT_FALSE(kept.tree(repo.root(), std::nullopt, Quoting::findings).has_value());
  write_text(repo.root() / "Cargo.toml", manifest);
  std::uint64_t parsed = 0;
  EXPECT_TRUE(same_as_full_scan(kept, repo.root(), &parsed));
  EXPECT_EQ(parsed, 4U);
}

TEST(KeptScans, KeepsTheMostRecentRepositoriesWithinTheLimits) {
  Repo first("-first");
  Repo second("-second");
  Repo third("-third");
  for (const Repo* repo : {&first, &second, &third}) copy_fixture(*repo, "every-fact");

  // The byte limit is set high, at 1 GiB, so that only the number of repositories decides what is
  // dropped here.
  KeptScans kept({.roots = 2, .bytes = std::size_t{1} << 30});
  // Most recent first, the list goes from first, to second and first, to third and second once the
  // limit of two drops first. Scanning second again only moves it to the front, leaving second and
  // third.
  for (const Repo* repo : {&first, &second, &third, &second}) ASSERT_TRUE(same_as_full_scan(kept, repo->root()));
  const auto held = kept.held();
  ASSERT_EQ(held.size(), 2U);
  // Entries are keyed by canonical path, so the expected value must be resolved in the same way in
  // case the root goes through a symbolic link.
  EXPECT_EQ(held[0].root, fs::canonical(second.root()).string());
  EXPECT_EQ(held[1].root, fs::canonical(third.root()).string());
  EXPECT_EQ(held[0].files, 4U);
  EXPECT_GT(held[0].bytes, 10'000U);
  std::uint64_t parsed = 0;
  // This scan brings first back to the front and pushes third out, leaving first and second for
  // the checks that follow.
  ASSERT_TRUE(same_as_full_scan(kept, first.root(), &parsed));
  EXPECT_EQ(parsed, 4U) << "the first repository's reads were dropped";

  // A repository that cannot be scanned takes no other's place.
  ASSERT_FALSE(kept.tree(first.root() / "nowhere", std::nullopt, Quoting::findings).has_value());
  ASSERT_EQ(kept.held().size(), 2U);
  EXPECT_EQ(kept.held()[0].root, fs::canonical(first.root()).string());

  // One folder by two names is one repository.
  ASSERT_TRUE(same_as_full_scan(kept, first.root() / "app" / ".."));
  EXPECT_EQ(kept.held().size(), 2U);
  EXPECT_EQ(kept.held()[0].root, fs::canonical(first.root()).string());

  // Beyond the memory limit nothing is kept: every scan is a full one.
  KeptScans small({.roots = 2, .bytes = 1000});
  // The two passes take different branches: the first collects reads, finds them over the limit
  // and discards them, while the second goes straight to the full scan. Both parse all 4 files.
  for (int scan = 0; scan < 2; ++scan) {
    ASSERT_TRUE(same_as_full_scan(small, first.root(), &parsed));
    EXPECT_EQ(parsed, 4U);
  }
  // The entry itself stays listed with its mark, although its reads are gone and it counts 0
  // files.
  ASSERT_EQ(small.held().size(), 1U);
  EXPECT_TRUE(small.held()[0].too_large);
  EXPECT_EQ(small.held()[0].files, 0U);
}

// Random edits of the every-fact workspace, each followed by a scan with the reads kept and a
// full one: the seed of a failing run is printed, to be given as TEVO_KEPT_SEED.
TEST(KeptScans, RandomEditsGiveTheFullScansReport) {
  const char* given = std::getenv("TEVO_KEPT_SEED");
  // The default seed is fixed, so ordinary runs repeat the same edits. A seed repeats a run only
  // with the same standard library, since the standard leaves the distribution's algorithm open.
  const std::uint32_t seed = given != nullptr ? static_cast<std::uint32_t>(std::stoul(given)) : 20261213U;
  std::mt19937 random(seed);
  // Gives an index from 0 to `count - 1`. The count must not be 0, as the subtraction would wrap
  // round to the largest value; callers check for empty lists and texts first.
  const auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };

  // Many snippets use names that others define, such as `TOOL` and `tool_path`, so adding or
  // losing one can change what code elsewhere resolves to. Some repeat a definition or do not
  // parse, which the scans must also agree on.
  const std::vector<std::string> snippets = {
      "pub const TOOL: &str = \"sh\";\n",
      "pub const TOOL: &str = \"/usr/bin/python3\";\n",
      "pub fn tool_path() -> String {\n    std::env::var(\"OTHER_PATH\").unwrap_or_default()\n}\n",
      "fn spawn() {\n    let _ = std::process::Command::new(TOOL).arg(\"--dangerously-skip\").status();\n}\n",
      "fn spawn_named() {\n    std::process::Command::new(shared_util::tool_path()).spawn().ok();\n}\n",
      "fn name() -> &'static str {\n    \"bash\"\n}\nfn run_named() {\n    std::process::Command::new(name());\n}\n",
      "fn reads() -> String {\n    tool_path()\n}\n",
      "unsafe fn raw(p: *const u8) -> u8 {\n    *p\n}\n",
      "fn net() {\n    let _ = std::net::TcpStream::connect(\"10.0.0.1:80\");\n}\n",
      "fn write() {\n    let _ = std::fs::write(\"/tmp/x\", \"y\");\n}\n",
      "#[allow(clippy::unwrap_used)]\nfn unwraps() -> u8 {\n    Some(1).unwrap()\n}\n",
      "pub fn failing() -> Result<u8, String> {\n    Err(String::new())\n}\n",
      "use shared_util::TOOL as Alias;\nfn aliased() {\n    std::process::Command::new(Alias);\n}\n",
      "fn broken( {\n",
      "mod inner {\n    pub fn deep() {\n        std::process::exit(1);\n    }\n}\n",
      "",
  };
  const std::vector<std::string> folders = {"app/src/", "app/tests/", "shared-util/src/"};

  Repo repo;
  copy_fixture(repo, "every-fact");
  const fs::path root = repo.root();
  const auto sources = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().extension() == ".rs") found.push_back(entry.path());
    }
    // Directory iteration has no specified order; without sorting, the same seed could pick
    // different files.
    std::ranges::sort(found);
    return found;
  };

  KeptScans kept;
  ASSERT_TRUE(same_as_full_scan(kept, root)) << "seed " << seed;
  // Edits pile up in one repository with one set of kept reads, so a read that went stale at an
  // early step can still show at a later one. The first mismatch ends the test.
  for (int step = 0; step < 300; ++step) {
    const std::vector<fs::path> files = sources();
    std::string what;
    // With files present, adding and inserting each have two chances in seven, and removing,
    // renaming and cutting one. With none left only 0 or 1 can come up, which both add a file, as
    // the other cases need one to work on.
    switch (pick(files.empty() ? 2 : 7)) {
      case 0:
      case 1: {
        // The step number keeps added files from overwriting each other; renamed ones use another
        // prefix with the same number.
        const fs::path added = root / (folders[pick(folders.size())] + "f" + std::to_string(step) + ".rs");
        write_text(added, snippets[pick(snippets.size())]);
        what = "added " + added.string();
        break;
      }
      case 2: {
        const fs::path& file = files[pick(files.size())];
        fs::remove(file);
        what = "removed " + file.string();
        break;
      }
      case 3: {
        const fs::path& file = files[pick(files.size())];
        const fs::path moved = root / (folders[pick(folders.size())] + "m" + std::to_string(step) + ".rs");
        fs::rename(file, moved);
        what = "renamed " + file.string() + " to " + moved.string();
        break;
      }
      case 4:
      case 5: {
        const fs::path& file = files[pick(files.size())];
        std::string text = read_text(file);
        std::size_t at = text.size();
        // Half the time the snippet goes to the start of a line instead of the end of the file. In
        // "a\nbc\n", position 3 finds the newline at 1 and inserts at 2, before "bc". With no
        // newline at or before the position, npos + 1 wraps to 0, the start of the text.
        if (!text.empty() && pick(2) == 0) at = text.rfind('\n', pick(text.size())) + 1;
        if (at > text.size()) at = 0;
        write_text(file, text.insert(at, snippets[pick(snippets.size())]));
        what = "inserted into " + file.string();
        break;
      }
      default: {
        const fs::path& file = files[pick(files.size())];
        std::string text = read_text(file);
        // Removes 0 to 39 bytes with no regard for tokens or lines, so the result often does not
        // parse. The start is always within the text, and `erase` stops at its end when fewer
        // bytes remain.
        if (!text.empty()) text.erase(pick(text.size()), pick(40));
        write_text(file, text);
        what = "cut from " + file.string();
        break;
      }
    }
    // About one step in twenty also writes the rule file, so that changed rules meet kept reads
    // and a source edit in the same scan.
    if (pick(20) == 0) {
      write_text(root / "tevo.json", pick(2) == 0 ? R"({"rules": {"unsafe-code": {"free": 0, "full": 1}}})" : "{}");
      what += ", and the rule file changed";
    }
    ASSERT_TRUE(same_as_full_scan(kept, root)) << "seed " << seed << ", step " << step << ": " << what;
  }
}

}  // namespace
}  // namespace tevo::scan
