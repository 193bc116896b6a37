#include "app/core/operations.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/core/config.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(Operations, IsRepoAcceptsAGitFolderOrFile) {
  const fs::path base = fs::path(testing::TempDir()) / "tevo-is-repo";
  fs::remove_all(base);
  fs::create_directories(base / "folder/.git");
  fs::create_directories(base / "worktree");
  std::ofstream(base / "worktree/.git") << "gitdir: ../folder/.git/worktrees/w\n";
  fs::create_directories(base / "plain");

  EXPECT_TRUE(is_repo((base / "folder").string()));
  EXPECT_TRUE(is_repo((base / "worktree").string()));
  EXPECT_FALSE(is_repo((base / "plain").string()));
  EXPECT_FALSE(is_repo((base / "missing").string()));
  EXPECT_FALSE(is_repo(""));
  fs::remove_all(base);
}

// Sets or clears environment variables for one scope, restoring them after.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Operations, ConfigHomeFollowsXdgThenHome) {
  const struct {
    const char* xdg;
    const char* home;
    json answer;
  } cases[] = {
      {"/x/config", "/home/me", "/x/config/tevo"},
      {"", "/home/me", "/home/me/.config/tevo"},
      {nullptr, "/home/me", "/home/me/.config/tevo"},
      {nullptr, nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    Environment env;
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(config_home(), c.answer) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace tevo::app
