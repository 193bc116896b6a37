#pragma once
// A folder of its own for a test that runs git: HOME, XDG_CONFIG_HOME and git's global
// configuration inside it, no system configuration, an author for commits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/process.hpp"
#include "tests/support/environment.hpp"

namespace tevo::testing_support {

class GitSandbox {
 public:
  GitSandbox() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(testing::TempDir()) /
            ("tevo-git-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "home");
    env_.set("HOME", (root_ / "home").c_str());
    env_.set("XDG_CONFIG_HOME", (root_ / "home" / ".config").c_str());
    env_.set("GIT_CONFIG_NOSYSTEM", "1");
    env_.set("GIT_CONFIG_GLOBAL", (root_ / "home" / "gitconfig").c_str());
    env_.set("SHELL", "/bin/bash");
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) env_.set(name, "Test Author");
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) env_.set(name, "author@example.org");
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"}) env_.set(name, nullptr);
  }
  ~GitSandbox() { std::filesystem::remove_all(root_); }
  GitSandbox(const GitSandbox&) = delete;
  GitSandbox& operator=(const GitSandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Runs git as a person would, plainly, and fails the test when it fails.
  std::string git(const std::filesystem::path& folder, const std::vector<std::string>& args) const {
    platform::RunOptions options;
    options.folder = folder;
    const auto ran = platform::run("git", args, options);
    EXPECT_TRUE(ran && ran->succeeded()) << "git " << args.front() << ": " << (ran ? ran->err : ran.error());
    return ran ? ran->out : std::string();
  }

  // A new repository at `name` (inside the sandbox) on the branch main.
  std::filesystem::path repository(const std::string& name) const {
    const auto folder = root_ / name;
    std::filesystem::create_directories(folder);
    git(folder, {"init", "-q", "-b", "main"});
    return folder;
  }

  void write(const std::filesystem::path& path, const std::string& text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  std::filesystem::path root_;
  Environment env_;
};

}  // namespace tevo::testing_support
