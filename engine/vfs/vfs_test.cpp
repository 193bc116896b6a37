/*
 * Runs the source file set against real folders on disk: which paths count as sources, what form
 * keys take, what a walk keeps, when a fingerprint moves and when a second reading takes over
 * texts. Tests that need files build a Tree, read it through `from_dir` or `fingerprint`, and
 * compare keys or listings. The lookup test fills its Vfs in memory instead. A file changed less
 * than a second ago counts as unsettled, so the tests that depend on time either set dates back or
 * sleep.
 */
#include "engine/vfs/vfs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace tevo::vfs {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// A temporary folder holding the given files, removed when the test ends.
class Tree {
 public:
  explicit Tree(std::initializer_list<std::pair<std::string, std::string>> files) {
    // mkdtemp writes the unique name over the six X's in place, so it needs the buffer of a
    // mutable, named string. The pointer it returns points into that buffer; `root_` copies the
    // text before `pattern` goes out of scope.
    std::string pattern = (fs::temp_directory_path() / "tevo-vfs-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const auto& [path, text] : files) write(path, text);
  }
  // The error_code overload reports a failed removal instead of throwing; an exception leaving a
  // destructor would end the whole test program.
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Replaces the whole file, creating its parent folders first. The stream is a temporary, so it
  // is flushed and closed when the statement ends, before a test reads the folder. It is const
  // because it changes the disk and not the object, which lets a test alter a const Tree halfway
  // through.
  void write(const std::string& path, const std::string& text) const {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << text;
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Gives the paths in the map's byte-wise order, so expected lists must be written in that order
// too: ".github" before "Cargo.lock" before "crates", since '.' sorts before capitals and capitals
// before small letters.
std::vector<std::string> keys(const Vfs& set) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : set.files()) paths.push_back(path);
  return paths;
}

// Rust sources match by ending, so a bare ".rs" counts while "rs" does not. The Cargo names must
// be the whole last part of the path, which rules out "MyCargo.toml". Letter case matters for
// both.
TEST(IsInteresting, KeepsRustSourcesManifestsAndLockFiles) {
  const struct {
    const char* path;
    bool kept;
  } cases[] = {
      {"a.rs", true},          {".rs", true},           {"rs", false},
      {"build.rs", true},      {"src/lib.RS", false},    {"Cargo.toml", true},
      {"Cargo.lock", true},    {"a/Cargo.toml", true},   {"a/Cargo.lock", true},
      {"Cargo.tom", false},  {"MyCargo.toml", false},  {"cargo.toml", false},
      {"Cargo.toml.orig", false}, {"x/MyCargo.toml", false},
  };
  for (const auto& [path, kept] : cases) EXPECT_EQ(is_interesting(path), kept) << path;
}

// Leading "./" and "/" are stripped for as long as there are some, with backslashes counted as
// separators: ".\\a.rs" gives "a.rs". A lone "." has no separator after it and stays, as does a
// "./" further inside the path.
TEST(Normalise, GivesTheKeyForm) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"src/lib.rs", "src/lib.rs"}, {"./src/lib.rs", "src/lib.rs"}, {"././a", "a"},
      {"/src/lib.rs", "src/lib.rs"}, {"//a", "a"}, {"src\\lib.rs", "src/lib.rs"},
      {".\\a.rs", "a.rs"}, {"", ""}, {"./", ""}, {".", "."}, {"a/./b", "a/./b"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(normalise(path), key) << path;
}

// "targets" and "xtarget" show that "target" must match a folder's whole name, while ".target-x"
// and ".targetfoo" show that ".target" matches as a prefix. ".github" guards against taking ".git"
// for a prefix as well.
TEST(FromDir, SkipsBuildAndToolFoldersBelowTheRootOnly) {
  const Tree tree({
      {"Cargo.toml", "[package]"},
      {"Cargo.lock", ""},
      {"src/lib.rs", "pub fn a() {}"},
      {"src/README.md", "not kept"},
      {"target/debug/build.rs", ""},
      {"crates/x/target/gen.rs", ""},
      {"crates/x/node_modules/m.rs", ""},
      {"crates/x/.git/hook.rs", ""},
      {".target-x/a.rs", ""},
      {"a/b/.targetfoo/c.rs", ""},
      {"targets/kept.rs", ""},
      {"xtarget/kept.rs", ""},
      {".github/kept.rs", ""},
      {"crates/x/Cargo.lock", ""},
      {"crates/x/Cargo.toml.orig", ""},
  });
  const Vfs set = Vfs::from_dir(tree.root());
  EXPECT_THAT(keys(set), ElementsAreArray({".github/kept.rs", "Cargo.lock", "Cargo.toml",
                                           "crates/x/Cargo.lock", "src/lib.rs", "targets/kept.rs",
                                           "xtarget/kept.rs"}));
  EXPECT_EQ(set.root(), tree.root().string());
  EXPECT_EQ(set.read("src/lib.rs"), "pub fn a() {}");

  // A root that is itself named like a skipped folder is walked.
  const Vfs inside = Vfs::from_dir(tree.root() / "target");
  EXPECT_THAT(keys(inside), ElementsAreArray({"debug/build.rs"}));
}

// Every file of a wide and deep tree is there once, with its own text, and the fingerprint
// sees them all.
TEST(FromDir, HoldsEveryFileOfAWideDeepTree) {
  const Tree tree({});
  std::vector<std::string> expected;
  for (int a = 0; a < 12; ++a) {
    // `b` is the number of folders below the top one, so a = 3, b = 2 gives "d3/e0/e1/f2.rs". With
    // 12 top folders of 6 files that makes 72 files, each holding its own path as text so that
    // swapped contents would show.
    for (int b = 0; b < 6; ++b) {
      std::string path = fmt::format("d{}", a);
      for (int depth = 0; depth < b; ++depth) path += fmt::format("/e{}", depth);
      path += fmt::format("/f{}.rs", b);
      tree.write(path, path);
      expected.push_back(path);
    }
  }
  // The loops make "d2" before "d10", but byte order puts "d10" first.
  std::ranges::sort(expected);
  const Vfs set = Vfs::from_dir(tree.root());
  EXPECT_THAT(keys(set), ElementsAreArray(expected));
  for (const std::string& path : expected) EXPECT_EQ(set.read(path), path);
  // A listing entry holds two NULs, so 72 files must give 144.
  EXPECT_EQ(std::ranges::count(fingerprint(tree.root()).listing, '\0'), 2 * static_cast<long>(expected.size()));
}

TEST(FromDir, LeavesOutLinksNonUtf8FilesAndMissingRoots) {
  // The byte E9 opens a three-byte UTF-8 sequence that nothing here completes, so the file is not
  // valid UTF-8.
  const Tree tree({{"src/lib.rs", "fn ok() {}"}, {"src/latin.rs", "// caf\xE9"}, {"other/real.rs", "x"}});
  // Both links lead to a real source file: were they followed, "src/link.rs" and "linked/real.rs"
  // would turn up among the keys.
  fs::create_symlink(tree.root() / "other/real.rs", tree.root() / "src/link.rs");
  fs::create_directory_symlink(tree.root() / "other", tree.root() / "linked");
  const Vfs set = Vfs::from_dir(tree.root());
  EXPECT_THAT(keys(set), ElementsAreArray({"other/real.rs", "src/lib.rs"}));
  EXPECT_THAT(set.not_utf8(), ElementsAreArray({"src/latin.rs"}));  // said, so it can be warned of

  EXPECT_TRUE(Vfs::from_dir(tree.root() / "missing").files().empty());
  // A root that is a file gives an empty set as well, even when the file itself is a Rust source.
  EXPECT_TRUE(Vfs::from_dir(tree.root() / "src/lib.rs").files().empty());
}

// Lists what `from_dir` would read: it moves with a file's size, date or name, and only then.
TEST(Fingerprint, MovesWithTheFilesTheSetWouldHold) {
  const Tree tree({{"Cargo.toml", "[package]"}, {"src/lib.rs", "fn a() {}"}, {"README.md", "x"}});
  // Taken once, so that every call of `age` sets the very same time; otherwise listings made after
  // separate calls would differ by their dates alone.
  const auto minute_ago = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  const auto age = [&] {
    for (const auto& entry : fs::recursive_directory_iterator(tree.root())) fs::last_write_time(entry.path(), minute_ago);
  };
  EXPECT_FALSE(fingerprint(tree.root()).settled);  // just written
  age();
  const Fingerprint before = fingerprint(tree.root());
  EXPECT_TRUE(before.settled);
  EXPECT_EQ(fingerprint(tree.root()).listing, before.listing);

  tree.write("README.md", "not a source file");
  tree.write("target/debug/x.rs", "skipped folder");
  age();
  EXPECT_EQ(fingerprint(tree.root()).listing, before.listing);

  // In turn: a text one byte longer, a new empty file, and a rewrite with the same bytes.
  const struct {
    const char* path;
    const char* text;
  } changes[] = {{"src/lib.rs", "fn a() { }"}, {"src/new.rs", ""}, {"Cargo.toml", "[package]"}};
  std::string last = before.listing;
  for (const auto& change : changes) {
    tree.write(change.path, change.text);
    EXPECT_FALSE(fingerprint(tree.root()).settled) << change.path;
    // Half a minute ago is old enough to be settled, yet differs from the date `age` set, so the
    // rewritten manifest gets a new date although its size is the same.
    fs::last_write_time(tree.root() / change.path, minute_ago + std::chrono::seconds(30));
    const Fingerprint after = fingerprint(tree.root());
    EXPECT_TRUE(after.settled);
    // Compared with the listing just before it, not with the first one, or the later changes would
    // pass on the strength of the earlier ones.
    EXPECT_NE(after.listing, last) << change.path;  // the same bytes again still move the date
    last = after.listing;
  }
}

// A reading takes over the texts of the files unchanged since the reading before, and reads the
// others: changed (even to the same size), new, or written too recently to trust their stamp.
TEST(FromDir, TakesOverTheTextsOfUnchangedFiles) {
  const Tree tree({{"a.rs", "fn a() {}"}, {"b.rs", "fn b() {}"}, {"c.rs", "fn c() {}"}});
  const auto carried = [](const Vfs& set) {
    std::vector<std::string> paths;
    for (const auto& [path, entry] : set.files()) {
      if (set.carried(path)) paths.push_back(path);
    }
    return paths;
  };
  Vfs fresh = Vfs::from_dir(tree.root());
  Vfs again = Vfs::from_dir(tree.root(), std::move(fresh));
  EXPECT_THAT(carried(again), ElementsAreArray(std::vector<std::string>{}));  // just written: read again
  EXPECT_EQ(again.read("a.rs"), "fn a() {}");

  // Setting dates back would not help here: a stamp also holds the change time, which setting a
  // date moves to the present. Only waiting out the second lets the files settle.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // This reading still reads the files itself, as `again` read them too early to keep their
  // stamps. It is the first to store stamps, so the next one can take the texts over.
  Vfs settled = Vfs::from_dir(tree.root(), std::move(again));
  Vfs kept = Vfs::from_dir(tree.root(), std::move(settled));
  EXPECT_THAT(carried(kept), ElementsAreArray({"a.rs", "b.rs", "c.rs"}));
  EXPECT_EQ(kept.read("b.rs"), "fn b() {}");

  tree.write("b.rs", "fn B() {}");  // the same size
  fs::remove(tree.root() / "c.rs");
  tree.write("d.rs", "fn d() {}");
  const Vfs after = Vfs::from_dir(tree.root(), std::move(kept));
  EXPECT_THAT(keys(after), ElementsAreArray({"a.rs", "b.rs", "d.rs"}));
  EXPECT_THAT(carried(after), ElementsAreArray({"a.rs"}));
  EXPECT_EQ(after.read("a.rs"), "fn a() {}");
  EXPECT_EQ(after.read("b.rs"), "fn B() {}");
  // Three texts of 9 bytes each; the removed "c.rs" no longer counts.
  EXPECT_EQ(after.bytes(), 27U);
}

TEST(VfsLookup, ReadAndContainsNormaliseTheirArgument) {
  // The file "src" and the folder "src2" both begin like the folder "src" without lying in it, so
  // a plain prefix comparison in `under` would wrongly include them.
  const Vfs set("/r", {{"src/lib.rs", {"lib"}}, {"src/a/b.rs", {"b"}}, {"src2/x.rs", {"x"}},
                       {"src", {"file named src"}}, {"Cargo.toml", {""}}});
  for (const char* form : {"src/lib.rs", "./src/lib.rs", "/src/lib.rs", "src\\lib.rs"}) {
    EXPECT_EQ(set.read(form), "lib") << form;
    EXPECT_TRUE(set.contains(form)) << form;
  }
  EXPECT_EQ(set.read("src/LIB.rs"), std::nullopt);
  EXPECT_FALSE(set.contains("lib.rs"));

  const std::vector<std::string> all = {"Cargo.toml", "src", "src/a/b.rs", "src/lib.rs", "src2/x.rs"};
  const std::vector<std::string> in_src = {"src/a/b.rs", "src/lib.rs"};
  const struct {
    const char* folder;
    std::vector<std::string> paths;
  } cases[] = {
      {"", all},     {".", all},          {"/", all},          {"./", all},
      {"src", in_src}, {"src/", in_src},  {"./src//", in_src}, {"src\\", in_src},
      {"src/a", {"src/a/b.rs"}},          {"sr", {}},          {"zzz", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const auto& path : set.under(c.folder)) paths.push_back(path);
    EXPECT_EQ(paths, c.paths) << "under(\"" << c.folder << "\")";
  }
}

}  // namespace
}  // namespace tevo::vfs
