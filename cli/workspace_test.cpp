#include "cli/workspace.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_repo.hpp"

namespace tevo::cli {
namespace {

// Found as cargo finds it: below PATH first, then the nearest manifest above and the workspace
// that takes it; each failure says which.
TEST(WorkspaceRoot, FindsTheWorkspaceAPathBelongsTo) {
  testing_support::Repo tree;
  tree.write("ws/Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\nexclude = [\"crates/skip\"]\n")
      .write("ws/crates/a/Cargo.toml", "[package]\nname = \"a\"\n")
      .write("ws/crates/a/src/deep/x.rs", "")
      .write("ws/crates/skip/Cargo.toml", "[package]\nname = \"skip\"\n")
      .write("ws/crates/skip/src/lib.rs", "")
      .write("solo/Cargo.toml", "[package]\nname = \"solo\"\n")
      .write("solo/src/main.rs", "")
      .write("outer/rust/Cargo.toml", "[package]\nname = \"inner\"\n")
      .write("empty/notes.txt", "");
  const std::string t = tree.root().string();
  const struct {
    std::string path;
    Result<std::string> root;
  } cases[] = {
      {t + "/ws/crates/a/src/deep", t + "/ws"},         // a folder below a member
      {t + "/ws/crates/a", t + "/ws/crates/a"},          // a member folder holds its own manifest
      {t + "/ws/crates/a/Cargo.toml", t + "/ws/crates/a"},  // a manifest names its folder
      {t + "/ws/crates/skip/src", t + "/ws/crates/skip"},   // excluded: the package alone
      {t + "/solo/src/", t + "/solo"},
      {t + "/outer", t + "/outer"},                      // the search below finds rust/Cargo.toml
      {t + "/empty", fail("no Cargo.toml in " + t + "/empty, below it or above it")},
      {t + "/missing", fail(t + "/missing: No such file or directory")},
  };
  for (const auto& c : cases) EXPECT_EQ(workspace_root(c.path), c.root) << c.path;
}

}  // namespace
}  // namespace tevo::cli
