#include "app/core/operations.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/core/config.hpp"
#include "tests/support/environment.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Environment;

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
