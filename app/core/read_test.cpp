/*
 * Checks reading files for the viewer, the project's editor settings and the commands for both.
 * The repositories are filled with real files, links and FIFOs, so the limits and refusals meet an
 * actual file system. The first test goes through file with its checks by name, the second calls
 * read_beneath directly to show that it holds without them, and the last goes through the
 * dispatcher.
 */
#include "app/core/read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/core/editor.hpp"
#include "app/core/operations.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::app::read {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Repo;

TEST(ReadFile, AnswersOnlyFilesInsideTheRepository) {
  Repo outside("-outside");
  outside.write("secret.txt", "secret\n");
  Repo repo;
  // The zero byte sits at the last offset of the 8000-byte window here and just past it in
  // binary_late, so the first file is binary and the second is text.
  std::string binary_early(8000, 'a');
  binary_early[7999] = '\0';
  std::string binary_late(8001, 'a');
  binary_late[8000] = '\0';
  repo.write("a.rs", "a\nb\n")
      .write("no-end.rs", "a\nb")
      .write("empty.rs", "")
      .write("bad.rs", "x\xff")
      .write("src/lib.rs", "// lib\n")
      .write("early.bin", binary_early)
      .write("late.bin", binary_late)
      .write("full.txt", std::string(largest_file, 'x'))
      .write("over.txt", std::string(largest_file + 1, 'x'));
  // The target stays inside the repository, so its text is the answer, under the path of the link.
  fs::create_symlink("src/lib.rs", repo.root() / "inside-link.rs");
  fs::create_symlink(outside.root() / "secret.txt", repo.root() / "outside-link.rs");
  // Not a regular file either, but where a link leads is checked before the type, so the refusal
  // speaks of the repository.
  fs::create_symlink("/dev/zero", repo.root() / "zero.rs");
  // A blocking open of this FIFO would wait for a writer and hang the test.
  ASSERT_EQ(::mkfifo((repo.root() / "pipe.rs").c_str(), 0600), 0);
  const std::string root = repo.root().string();

  const struct {
    std::string path;
    // A Result lets one table hold both answers and refusals; the loop picks the comparison by
    // which of them is there.
    Result<json> answer;  // the File, or the failure
  } cases[] = {
      {"a.rs", json{{"path", "a.rs"}, {"text", "a\nb\n"}, {"bytes", 4}, {"binary", false}, {"too_big", false}, {"lines", 2}}},
      {"no-end.rs", json{{"path", "no-end.rs"}, {"text", "a\nb"}, {"bytes", 3}, {"binary", false}, {"too_big", false}, {"lines", 2}}},
      {"empty.rs", json{{"path", "empty.rs"}, {"text", ""}, {"bytes", 0}, {"binary", false}, {"too_big", false}, {"lines", 0}}},
      {"bad.rs", json{{"path", "bad.rs"}, {"text", "x\uFFFD"}, {"bytes", 2}, {"binary", false}, {"too_big", false}, {"lines", 1}}},
      {"inside-link.rs",
       json{{"path", "inside-link.rs"}, {"text", "// lib\n"}, {"bytes", 7}, {"binary", false}, {"too_big", false}, {"lines", 1}}},
      {"early.bin", json{{"path", "early.bin"}, {"text", nullptr}, {"bytes", 8000}, {"binary", true}, {"too_big", false}, {"lines", 0}}},
      {"over.txt", json{{"path", "over.txt"}, {"text", nullptr}, {"bytes", largest_file + 1}, {"binary", false}, {"too_big", true}, {"lines", 0}}},
      {"/etc/passwd", fail("/etc/passwd is not inside this repository")},
      {".", fail(". is not a path inside this repository")},
      {"src/../a.rs", fail("src/../a.rs is not a path inside this repository")},
      {"", fail(" is not a file")},
      {"src", fail("src is not a file")},
      {"pipe.rs", fail("pipe.rs is not a file")},
      {"outside-link.rs", fail("outside-link.rs resolves outside this repository")},
      {"zero.rs", fail("zero.rs resolves outside this repository")},
      {"missing.rs", fail((repo.root() / "missing.rs").string() + ": No such file or directory")},
  };
  for (const auto& c : cases) {
    const auto read = file(root, c.path);
    if (c.answer) {
      ASSERT_TRUE(read.has_value()) << c.path << ": " << read.error();
      // Plain json sorts its keys, so the order of the members does not matter in this comparison.
      EXPECT_EQ(json(to_json(*read)), *c.answer) << c.path;
    } else {
      EXPECT_EQ(read.error(), c.answer.error()) << c.path;
    }
  }
  // The boundaries: a zero byte after the first 8000 is text; exactly 1 MiB is read.
  EXPECT_FALSE(file(root, "late.bin")->binary);
  EXPECT_EQ(file(root, "full.txt")->text->size(), largest_file);
}

// The read trusts only what it opened: a link swapped in after the checks cannot lead out.
TEST(ReadFile, TheReadItselfNeverLeavesTheRoot) {
  Repo outside("-outside");
  outside.write("secret.txt", "secret\n");
  Repo repo;
  // An absolute link here and one climbing out through ".." below. The second reaches its target
  // only if both repositories lie in the same parent folder.
  fs::create_symlink(outside.root() / "secret.txt", repo.root() / "swapped.rs");
  fs::create_symlink("../" + outside.root().filename().string() + "/secret.txt", repo.root() / "relative.rs");
  ASSERT_EQ(::mkfifo((repo.root() / "pipe.rs").c_str(), 0600), 0);
  // This sentence comes from EXDEV, which openat2 reports for a path leaving the folder. The
  // fallback without openat2 refuses the link with another errno and so another message.
  EXPECT_EQ(read_beneath(repo.root(), "swapped.rs", 100), fail("swapped.rs resolves outside this repository"));
  EXPECT_EQ(read_beneath(repo.root(), "relative.rs", 100), fail("relative.rs resolves outside this repository"));
  EXPECT_EQ(read_beneath(repo.root(), "pipe.rs", 100), fail("pipe.rs is not a file"));  // and no wait
  repo.write("big.txt", std::string(300, 'x'));
  // A longer file is cut at the limit and not refused: 100 of its 300 bytes come back.
  EXPECT_EQ(read_beneath(repo.root(), "big.txt", 100)->size(), 100U);
}

// A wrong type, a negative size and broken JSON all give the defaults and no failure, while a
// valid member replaces just its own default.
TEST(EditorSettings, TakeTheProjectsOrTheDefaults) {
  const json defaults = json::parse(
      R"({"wrap": "prose", "prose": ["markdown", "mdx", "plaintext", "restructuredtext", "asciidoc"], "tab_size": 0})");
  const struct {
    const char* file;  // nullptr: none
    json settings;
  } cases[] = {
      {nullptr, defaults},
      {R"({"rules": {}})", defaults},
      {R"({"editor": {"tab_size": 4}})", [&] { json s = defaults; s["tab_size"] = 4; return s; }()},
      {R"({"editor": {"wrap": "always", "prose": ["markdown"]}})",
       json::parse(R"({"wrap": "always", "prose": ["markdown"], "tab_size": 0})")},
      {R"({"editor": {"tab_size": -1}})", defaults},
      {R"({"editor": {"prose": "markdown"}})", defaults},
      {R"({"editor": [4]})", defaults},
      {R"({"editor": )", defaults},
  };
  for (const auto& c : cases) {
    // Each row gets a new repository, so that no tevo.json is left over from the row before.
    Repo repo;
    if (c.file) repo.write("tevo.json", c.file);
    EXPECT_EQ(json(editor::to_json(editor::of(repo.root().string()))), c.settings) << (c.file ? c.file : "none");
  }
}

TEST(ReadFile, AnswersThroughTheCommands) {
  Repo repo;
  repo.write("a.rs", "fn a() {}\n").write("tevo.json", R"({"editor": {"tab_size": 2}})");
  Dispatcher dispatcher;
  register_commands(dispatcher);
  // The star takes off the outer layer of what dispatch returns. What stays is the command's own
  // Result, a value or a failure.
  const auto call = [&](std::string_view name, const json& args) { return *dispatcher.dispatch(name, args, Call{"main", nullptr}); };
  EXPECT_EQ(call("read_file", {{"root", repo.root().string()}, {"path", "a.rs"}})->at("lines"), 1);
  // The sentence from file has to arrive through the command unchanged.
  EXPECT_EQ(call("read_file", {{"root", repo.root().string()}, {"path", "../a.rs"}}),
            fail("../a.rs is not a path inside this repository"));
  // This command takes the repository as "path", where read_file calls it "root".
  EXPECT_EQ(call("editor_settings", {{"path", repo.root().string()}})->at("tab_size"), 2);
}

}  // namespace
}  // namespace tevo::app::read
