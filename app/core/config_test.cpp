/*
 * Tests the configuration store against real files, through its functions and through the app's
 * commands. Every test gets its own folder by way of the environment, plants or reads files there
 * directly, and compares them with what the store returns. Several tests compare exact bytes, so a
 * change in member order, indentation or error wording shows up here. The last ones cover missing
 * home folders, two processes writing at once, and commands that must refuse bad records before
 * anything is written.
 */
#include "app/core/config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "app/core/operations.hpp"
#include "tests/support/environment.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Environment;

// A configuration folder of its own: HOME and XDG_CONFIG_HOME point into a fresh folder.
class Store : public testing::Test {
 protected:
  // The folder carries the test's name, so tests do not share files, and it is cleared first in
  // case an earlier run stopped before TearDown.
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::path(testing::TempDir()) / ("tevo-store-" + std::string(test->name()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    env_.set("HOME", base_.c_str());
    env_.set("XDG_CONFIG_HOME", (base_ / "xdg").c_str());
  }
  void TearDown() override { fs::remove_all(base_); }

  // Spelled out here and not taken from home(), so a wrong choice of folder in the store makes the
  // tests fail.
  fs::path folder() const { return base_ / "xdg" / "tevo"; }

  // Writes straight to disk, without the store's lock or its sibling file, so tests can plant
  // broken content. Parents are created, which lets names such as "projects/x.json" work.
  void write(const fs::path& name, const std::string& text) const {
    fs::create_directories((folder() / name).parent_path());
    std::ofstream(folder() / name, std::ios::binary) << text;
  }

  // A missing file gives nothing, an empty one gives an empty string, so tests can tell the two
  // apart.
  std::optional<std::string> read(const fs::path& name) const {
    if (!fs::is_regular_file(folder() / name)) return std::nullopt;
    std::ifstream in(folder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The app's answer to a command, as the page would get it.
  Result<Answer> command(std::string_view name, const json& args = json::object()) const {
    // Built anew for each call, so calls share no dispatcher and what one saves must come back
    // from the files.
    Dispatcher dispatcher;
    register_commands(dispatcher);
    return *dispatcher.dispatch(name, args, Call{"main", nullptr});
  }

  fs::path base_;
  Environment env_;
};

// Whether a change of the recent list was written, as the other writes say it.
Result<void> outcome(const Result<std::vector<Recent>>& changed) {
  // Drops the list on success, so that recent-list changes fit in one table with the writes that
  // return no value.
  if (!changed) return fail(changed.error());
  return {};
}

// Comparing paths alone leaves out the times, which differ from run to run.
std::vector<std::string> paths_of(const std::vector<Recent>& list) {
  std::vector<std::string> paths;
  for (const auto& entry : list) paths.push_back(entry.path);
  return paths;
}

TEST_F(Store, ReadsSettingsWithDefaultsForWhatIsMissingOrWrong) {
  // The refused cases expect exactly these defaults. Two of them carry a valid "theme": "dark"
  // beside the bad member, which shows that nothing is taken from a record that is refused in
  // part.
  const json defaults = to_json(Settings{});
  const struct {
    const char* name;
    std::optional<std::string> file;
    json read;
  } cases[] = {
      {"no file", std::nullopt, defaults},
      {"only a theme", R"({"theme": "dark"})", [&] { json s = defaults; s["theme"] = "dark"; return s; }()},
      {"a dock on the right", R"({"terminal_dock": "right"})",
       [&] { json s = defaults; s["terminal_dock"] = "right"; return s; }()},
      {"a dock elsewhere", R"({"theme": "dark", "terminal_dock": "left"})", defaults},
      {"a member of the wrong type", R"({"theme": "dark", "watch": "yes"})", defaults},
      {"not JSON", R"({"theme": )", defaults},
      {"not an object", "[]", defaults},
      {"nested without end", std::string(100000, '['), defaults},
  };
  for (const auto& c : cases) {
    // Removes the file of the case before, which would otherwise still be read in a case that has
    // none.
    fs::remove_all(folder());
    if (c.file) write("settings.json", *c.file);
    EXPECT_EQ(json(to_json(settings())), c.read) << c.name;
  }
}

TEST_F(Store, WritesEveryMemberInOrderAndKeepsUnknownOnes) {
  // The unknown members stand around the known one and out of order. In the expected text below
  // they come after all known members and sorted by name: "alpha" before "zeta".
  write("settings.json", R"({"zeta": [1], "theme": "dark", "alpha": {"b": 2}})");
  Settings read = settings();
  read.onboarded = true;
  ASSERT_TRUE(save_settings(read).has_value());
  EXPECT_EQ(this->read("settings.json"), R"({
  "theme": "dark",
  "watch": true,
  "only_changed": false,
  "onboarded": true,
  "language": "en",
  "mcp": [],
  "terminal_dock": "bottom",
  "alpha": {
    "b": 2
  },
  "zeta": [
    1
  ]
})");
}

TEST_F(Store, KeepsTheRecentListShortNewestFirstAndOneEntryPerPath) {
  // One more than the limit of 12, so "/src/r1" must fall off the end.
  for (int i = 1; i <= 13; ++i) ASSERT_TRUE(remember("/src/r" + std::to_string(i)).has_value());
  auto list = recent();
  ASSERT_EQ(list.size(), 12U);
  EXPECT_EQ(list.front().path, "/src/r13");
  EXPECT_EQ(list.back().path, "/src/r2");  // the oldest went
  EXPECT_EQ(list.front().name, "r13");

  // 4294967295 is the largest value a 32-bit unsigned score can hold; it must survive the trip
  // through JSON unchanged.
  ASSERT_TRUE(remember_score("/src/r5", {{"security", 80}, {"size", 4294967295U}}).has_value());
  // Remembering a listed path builds a new entry at the front, so this checks that the scores and
  // their time are carried over and that the size stays 12.
  const auto moved = remember("/src/r5");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->front().path, "/src/r5");
  EXPECT_EQ(moved->size(), 12U);
  EXPECT_EQ(moved->front().scores, (std::map<std::string, std::uint32_t>{{"security", 80}, {"size", 4294967295U}}));
  EXPECT_TRUE(moved->front().scored_at.has_value());
  // The returned list must match what a new read of the file gives.
  EXPECT_EQ(paths_of(recent()), paths_of(*moved));

  const auto forgotten = forget("/src/r5");
  ASSERT_TRUE(forgotten.has_value());
  EXPECT_EQ(forgotten->size(), 11U);
  // With "/src/r5" gone from the front, the entry that led before it leads again.
  EXPECT_EQ(forgotten->front().path, "/src/r13");
}

TEST_F(Store, ScoresOfAnUnlistedPathWriteNothing) {
  ASSERT_TRUE(remember("/src/a").has_value());
  const auto before = read("recent.json");
  fs::remove(folder() / "recent.json");
  write("recent.json", *before);
  // A path that is not listed is no error: the call succeeds and returns the list as it stands.
  const auto unchanged = remember_score("/src/b", {{"security", 1}});
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(paths_of(*unchanged), std::vector<std::string>{"/src/a"});
  EXPECT_FALSE(unchanged->front().scores.has_value());
  EXPECT_EQ(read("recent.json"), before);
  EXPECT_EQ(read("recent.json")->find("scores"), std::string::npos);  // left out when absent
}

// Paths are identities as given: a trailing slash makes another project.
TEST_F(Store, TakesPathsExactlyAsGiven) {
  ASSERT_TRUE(remember("/src/a").has_value());
  // Differs from the first path only by the slash, so it gets its own entry, although both show
  // the name "a".
  const auto list = remember("/src/a/");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(paths_of(*list), (std::vector<std::string>{"/src/a/", "/src/a"}));
  EXPECT_EQ((*list)[0].name, "a");
  // The expected names are fixed text, so a change in how the hash is taken or cut, which would
  // orphan stored projects, fails here.
  EXPECT_EQ(project_file("/src/a"), folder() / "projects" / "2f879b19b5ff28a1.json");
  EXPECT_EQ(project_file("/src/a/"), folder() / "projects" / "db0cd319c11c7020.json");
  // "/" has no last component, so the path itself serves as the name.
  EXPECT_EQ(remember("/")->front().name, "/");
}

TEST_F(Store, KeepsProjectsWithTheirUnknownMembers) {
  // Nothing is stored yet, so the result is a default record with only its path filled in.
  const Project fresh = project("/src/a");
  EXPECT_EQ(json(to_json(fresh)), json::parse(R"({"path": "/src/a", "only_changed": false, "rules_decided": false,
                                                  "rules_tracked": false})"));
  // The file is found by the hash of the path asked for, not by the "path" inside it, so the two
  // can differ.
  write("projects/2f879b19b5ff28a1.json", R"({"path": "/elsewhere", "rules_decided": true, "pinned": [1]})");
  Project stored = project("/src/a");
  EXPECT_EQ(stored.path, "/elsewhere");  // as stored
  EXPECT_TRUE(stored.rules_decided);
  // save_project picks the file from this member; left at "/elsewhere", the record would go to
  // another file.
  stored.path = "/src/a";
  stored.rules_tracked = true;
  ASSERT_TRUE(save_project(stored).has_value());
  EXPECT_EQ(read("projects/2f879b19b5ff28a1.json"), R"({
  "path": "/src/a",
  "only_changed": false,
  "rules_decided": true,
  "rules_tracked": true,
  "pinned": [
    1
  ]
})");
}

TEST_F(Store, KeepsGlobalRulesAsAnyJsonValue) {
  EXPECT_EQ(global_rules(), std::nullopt);
  ASSERT_TRUE(save_global_rules(json::parse(R"([{"rule": "x", "weight": 3}])")).has_value());
  EXPECT_EQ(global_rules(), json::parse(R"([{"rule": "x", "weight": 3}])"));
  // Broken JSON reads the same as no file at all.
  write("rules.json", "{");
  EXPECT_EQ(global_rules(), std::nullopt);
}

// One stray character must not cost every setting: the file that could not be read is kept
// beside the new one, once, with a word on stderr.
TEST_F(Store, KeepsAnUnreadableFileBeforeWritingOverIt) {
  // Each file fails in its own way. The recent list is valid JSON with a score below zero, the
  // settings have a trailing comma, and the rules are cut short, since for rules any complete JSON
  // value would be accepted.
  const struct {
    const char* file;
    const char* text;
    std::function<Result<void>()> change;
  } cases[] = {
      {"recent.json", R"([{"path": "/src/a", "at": 1, "name": "a", "scores": {"x": -1}}])",
       [] { return outcome(remember("/src/b")); }},
      {"settings.json", R"({"theme": "dark",})", [] { return save_settings(Settings{}); }},
      {"rules.json", "[{\"rule\": ", [] { return save_global_rules(json::array()); }},
  };
  for (const auto& c : cases) {
    write(c.file, c.text);
    // Capture must start before the change, because the warning is printed while the change runs.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.change().has_value()) << c.file;
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read(std::string(c.file) + ".unreadable"), c.text) << c.file;
    EXPECT_THAT(warned, testing::StartsWith("app::config: ")) << c.file;
    EXPECT_THAT(warned, testing::HasSubstr(".unreadable")) << c.file;

    // The next write finds a readable file and keeps nothing more.
    write(std::string(c.file) + ".unreadable", "older");
    // The planted "older" is a marker: moving the target aside a second time would replace it, and
    // the check below would see the broken text's successor instead.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.change().has_value()) << c.file;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.file;
    EXPECT_EQ(read(std::string(c.file) + ".unreadable"), "older") << c.file;
  }
  // Both rounds remembered the same path, so one entry remains. "/src/a" is not salvaged from the
  // broken list; it lives on only in the file that was moved aside, which this test has since
  // overwritten.
  EXPECT_EQ(paths_of(recent()), std::vector<std::string>{"/src/b"});
}

TEST_F(Store, AFailedWriteLeavesTheSiblingAndTheOldFile) {
  // A folder where the file should be: the rename fails, even for root.
  fs::create_directories(folder() / "recent.json" / "inside");
  // The folder is not a regular file, so it is not moved aside. The new bytes reach the sibling,
  // and only the last step, the rename, fails.
  const auto failed = remember("/src/a");
  ASSERT_FALSE(failed.has_value());
  // The error names the target and not the sibling, because the sibling itself was written without
  // trouble.
  EXPECT_EQ(failed.error(), (folder() / "recent.json").string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(folder() / "recent.json" / "inside"));
  EXPECT_TRUE(fs::is_regular_file(folder() / "recent.writing"));
  EXPECT_FALSE(fs::exists(folder() / "recent.json.unreadable"));  // not a file: left alone

  // A folder where the configuration folder should be.
  fs::remove_all(base_ / "xdg");
  write("../../xdg", "");
  fs::remove_all(base_ / "xdg");
  // With a plain file in the place of "xdg", the store's folder cannot be created, so the change
  // fails while taking the lock, before any record is touched.
  std::ofstream(base_ / "xdg") << "a file";
  const auto no_folder = save_settings(Settings{});
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_THAT(no_folder.error(), testing::StartsWith(folder().string() + ": "));
}

// A link planted at the sibling's name is replaced, never written through.
TEST_F(Store, NeverWritesThroughALinkAtTheSibling) {
  // If the store opened the link and wrote through it, this text would be replaced by the recent
  // list.
  std::ofstream(base_ / "victim") << "precious";
  fs::create_directories(folder());
  fs::create_symlink(base_ / "victim", folder() / "recent.writing");
  ASSERT_TRUE(remember("/src/a").has_value());
  std::ifstream victim(base_ / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "precious");
  // The planted link must not block the write either: the list is stored and reads back.
  EXPECT_EQ(paths_of(recent()), std::vector<std::string>{"/src/a"});
}

TEST_F(Store, WithoutAHomeReadsDefaultsAndRefusesWrites) {
  env_.set("HOME", nullptr);
  // An empty value counts as unset, so with HOME gone as well there is no folder to choose.
  env_.set("XDG_CONFIG_HOME", "");
  EXPECT_EQ(home(), std::nullopt);
  EXPECT_EQ(json(to_json(settings())), json(to_json(Settings{})));
  EXPECT_TRUE(recent().empty());
  // Even without a folder the record carries the path it was asked for.
  EXPECT_EQ(project("/src/a").path, "/src/a");
  EXPECT_EQ(project_file("/src/a"), std::nullopt);
  // Every write looks for the folder before anything else, so all six give the same error, even
  // the score of an unlisted path.
  for (const auto& written : {outcome(remember("/a")), outcome(forget("/a")), outcome(remember_score("/a", {})),
                              save_settings(Settings{}), save_project(Project{}), save_global_rules(json::object())}) {
    EXPECT_EQ(written, fail("no home directory"));
  }
}

// The app and a `tevo call` may change the list at once: neither change is lost.
TEST_F(Store, ChangesFromTwoProcessesAtOnceAreAllKept) {
  // The pipe is a starting gate: each child blocks on reading one byte, so neither begins until
  // the parent has forked both.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int process = 0; process < 2; ++process) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it never returns into the test framework or runs
    // TearDown, which would delete the folder while the other process still uses it.
    if (child == 0) {
      char go = 0;
      [[maybe_unused]] const auto got = ::read(start[0], &go, 1);
      bool all = true;
      // remember stands before `&& all`, so all five calls are made even after one has failed.
      for (int i = 0; i < 5; ++i) all = remember(fmt::format("/src/p{}-{}", process, i)).has_value() && all;
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  // Two bytes, one for each child.
  [[maybe_unused]] const auto sent = ::write(start[1], "gg", 2);  // both go at once
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(start[0]);
  ::close(start[1]);
  const auto paths = paths_of(recent());
  // Two processes with five paths each make 10, which is under the limit of 12, so a missing path
  // can only be a lost change. The set leaves out the order, which depends on how the two
  // interleave.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 10U);
}

TEST_F(Store, CommandsCheckRecordsMemberByMemberAndWriteNothingWrong) {
  // The score cases sit just outside the allowed range: -1 is below 0, 4294967296 is one above the
  // largest value, and 1.5 is not whole. Each message names the member at fault.
  const struct {
    const char* command;
    json args;
    std::string error;
  } refused[] = {
      {"save_settings", {{"settings", {{"theme", 3}}}}, "command save_settings: `settings.theme` must be text"},
      {"save_settings", {{"settings", {{"mcp", {"a", 1}}}}}, "command save_settings: `settings.mcp` must be a list of texts"},
      {"save_settings", {{"settings", {{"terminal_dock", "left"}}}},
       R"(command save_settings: `settings.terminal_dock` must be "bottom" or "right")"},
      {"save_settings", {{"settings", {{"watch", nullptr}}}}, "command save_settings: `settings.watch` must be true or false"},
      {"save_project_settings", {{"project", {{"path", "/a"}, {"rules_decided", "yes"}}}},
       "command save_project_settings: `project.rules_decided` must be true or false"},
      {"remember_score", {{"path", "/a"}, {"scores", {{"security", -1}}}},
       "command remember_score: `scores.security` must be a whole number from 0 to 4294967295"},
      {"remember_score", {{"path", "/a"}, {"scores", {{"security", 4294967296}}}},
       "command remember_score: `scores.security` must be a whole number from 0 to 4294967295"},
      {"remember_score", {{"path", "/a"}, {"scores", {{"security", 1.5}}}},
       "command remember_score: `scores.security` must be a whole number from 0 to 4294967295"},
  };
  // "/a" must be listed before the refusals: scores of an unlisted path write nothing anyway, and
  // the file comparison would then prove little.
  ASSERT_TRUE(command("remember_project", {{"path", "/a"}}).has_value());
  const auto before = read("recent.json");
  for (const auto& c : refused) {
    EXPECT_EQ(command(c.command, c.args), fail(c.error)) << c.args;
  }
  // Neither path may exist, which shows that the records were checked before any write began.
  EXPECT_FALSE(fs::exists(folder() / "settings.json"));
  EXPECT_FALSE(fs::exists(folder() / "projects"));
  EXPECT_EQ(read("recent.json"), before);

  // The same commands with good values must work, so the refusals above come from the values and
  // not from the commands.
  ASSERT_TRUE(command("save_settings", {{"settings", {{"theme", "dark"}}}}).has_value());
  EXPECT_EQ(command("settings")->at("theme"), "dark");
  EXPECT_EQ(command("remember_score", {{"path", "/a"}, {"scores", {{"security", 7}}}})->at(0).at("scores"),
            json({{"security", 7}}));
  // "/b" was never saved, so this is the default record made for the path asked for.
  EXPECT_EQ(command("project_settings", {{"path", "/b"}})->at("path"), "/b");
  // Without stored rules the answer is null, not an error.
  EXPECT_EQ(command("global_rules"), Answer(nullptr));
  EXPECT_EQ(command("save_global_rules", {{"rules", {{"weights", 1}}}}), Answer(nullptr));
  EXPECT_EQ(command("global_rules"), Answer({{"weights", 1}}));
}

}  // namespace
}  // namespace tevo::app
