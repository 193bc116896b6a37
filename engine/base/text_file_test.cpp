#include "engine/base/text_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tevo {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::path(testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(TextFile, WritesByReplacingAndReadsBack) {
  const fs::path folder = fresh_folder("tevo-text-file");
  const fs::path file = folder / "rules.json";
  ASSERT_TRUE(write_replacing(file, "first\n").has_value());
  ASSERT_TRUE(write_replacing(file, "second\n").has_value());
  EXPECT_EQ(read_text(file), "second\n");
  EXPECT_TRUE(is_file(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no sibling left
  fs::remove_all(folder);
}

TEST(TextFile, FailuresCarryTheReason) {
  const fs::path folder = fresh_folder("tevo-text-file-failures");
  EXPECT_EQ(read_text(folder / "missing.json"), Result<std::string>(fail("No such file or directory")));
  EXPECT_EQ(read_text(folder), Result<std::string>(fail("Is a directory")));
  std::ofstream(folder / "latin1.json") << "caf\xe9";
  EXPECT_EQ(read_text(folder / "latin1.json"), Result<std::string>(fail("the file is not valid UTF-8")));
  EXPECT_EQ(write_replacing(folder / "no/such/folder.json", "x"), Result<void>(fail("No such file or directory")));
  EXPECT_FALSE(is_file(folder));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tevo
