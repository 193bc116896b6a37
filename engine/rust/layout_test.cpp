/*
 * Checks both path helpers on literal text, with no files on disk.
 */
#include "engine/rust/layout.hpp"

#include <gtest/gtest.h>

namespace tevo::rust {
namespace {

TEST(Layout, ModulePrefixFollowsTheFilesFolders) {
  // The srcx row shares the letters of src but not its folder; y.rs.rs shows repeated endings
  // going.
  const struct {
    const char* root;
    const char* path;
    const char* prefix;
  } cases[] = {
      {"src", "src/lib.rs", ""},           {"src", "src/main.rs", ""},
      {"src", "src/net/mod.rs", "net"},    {"src", "src/net/client.rs", "net::client"},
      {"src", "src/bin/tool.rs", "bin::tool"}, {"tests", "tests/it.rs", "it"},
      {"src", "srcx/a.rs", ""},            {"src", "other/a.rs", ""},
      {"", "main.rs", ""},                 {"crates/a/src", "crates/a/src/x/y.rs.rs", "x::y"},
  };
  // EXPECT_EQ does not stop the test, so one failing row does not hide the next.
  for (const auto& [root, path, prefix] : cases) {
    EXPECT_EQ(module_prefix(root, path), prefix) << root << " " << path;
  }
  EXPECT_EQ(parent_of("a/b/c.rs"), "a/b");
  EXPECT_EQ(parent_of("c.rs"), "");
}

}  // namespace
}  // namespace tevo::rust
