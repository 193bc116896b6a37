#include "engine/base/text_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
  EXPECT_EQ(read_text(file, 1024), "second\n");
  EXPECT_TRUE(is_file(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no sibling left
  fs::remove_all(folder);
}

TEST(TextFile, FailuresCarryTheReason) {
  const fs::path folder = fresh_folder("tevo-text-file-failures");
  EXPECT_EQ(read_text(folder / "missing.json", 1024), Result<std::string>(fail("No such file or directory")));
  EXPECT_EQ(read_text(folder, 1024), Result<std::string>(fail("Is a directory")));
  std::ofstream(folder / "latin1.json") << "caf\xe9";
  EXPECT_EQ(read_text(folder / "latin1.json", 1024), Result<std::string>(fail("the file is not valid UTF-8")));
  EXPECT_EQ(write_replacing(folder / "no/such/folder.json", "x"), Result<void>(fail("No such file or directory")));
  EXPECT_FALSE(is_file(folder));
  fs::remove_all(folder);
}

// Only regular files of a bounded size are read: a FIFO would block forever and a device
// could be read without end.
TEST(TextFile, ReadsOnlyBoundedRegularFiles) {
  const fs::path folder = fresh_folder("tevo-text-file-bounded");
  ASSERT_EQ(::mkfifo((folder / "fifo.json").c_str(), 0644), 0);
  EXPECT_EQ(read_text(folder / "fifo.json", 1024), Result<std::string>(fail("not a regular file")));
  EXPECT_EQ(read_text("/dev/zero", 1024), Result<std::string>(fail("not a regular file")));

  std::ofstream(folder / "big.json") << std::string(1025, 'x');
  EXPECT_EQ(read_text(folder / "big.json", 1024), Result<std::string>(fail("the file is larger than 1024 bytes")));
  EXPECT_EQ(read_text(folder / "big.json", 1025), std::string(1025, 'x'));
  std::ofstream(folder / "huge.json") << std::string((1 << 20) + 1, 'x');
  EXPECT_EQ(read_text(folder / "huge.json", 1 << 20), Result<std::string>(fail("the file is larger than 1 MiB")));

  fs::create_symlink("big.json", folder / "link.json");
  EXPECT_EQ(read_text(folder / "link.json", 2048), std::string(1025, 'x'));  // a link to a file is read
  fs::remove_all(folder);
}

// A link or FIFO planted at the sibling's name (a cloned repository can hold one) is replaced,
// never followed or opened.
TEST(TextFile, WritingNeverFollowsWhatIsPlantedAtTheSibling) {
  const fs::path folder = fresh_folder("tevo-text-file-planted");
  const fs::path outside = folder / "outside.txt";
  std::ofstream(outside) << "precious\n";
  fs::create_directory(folder / "repo");
  const fs::path target = folder / "repo" / "tevo.json";

  fs::create_symlink(outside, folder / "repo" / "tevo.json.tevo-new");
  ASSERT_TRUE(write_replacing(target, "{}\n").has_value());
  EXPECT_EQ(read_text(outside, 1024), "precious\n");
  EXPECT_EQ(read_text(target, 1024), "{}\n");
  EXPECT_FALSE(fs::is_symlink(target));

  ASSERT_EQ(::mkfifo((folder / "repo" / "tevo.json.tevo-new").c_str(), 0644), 0);
  ASSERT_TRUE(write_replacing(target, "[]\n").has_value());  // would block on the FIFO before
  EXPECT_EQ(read_text(target, 1024), "[]\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "repo"), fs::directory_iterator()), 1);

  // A folder at the sibling's name cannot be removed: the write fails and the file stays.
  fs::create_directory(folder / "repo" / "tevo.json.tevo-new");
  EXPECT_EQ(write_replacing(target, "lost\n"), Result<void>(fail("File exists")));
  EXPECT_EQ(read_text(target, 1024), "[]\n");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tevo
