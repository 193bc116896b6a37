/*
 * Checks the path lookup against a small tree on disk, where one file lies beside the served
 * folder and a link inside the folder points to it. Each refused path tries another way out or is
 * malformed or missing. The type lookup needs no files, so its test uses bare names.
 */
#include "platform/shell/assets.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tevo::platform {
namespace {

namespace fs = std::filesystem;

TEST(Assets, ServesFilesOfTheFolderOnly) {
  const fs::path base = fs::path(testing::TempDir()) / "tevo-assets";
  // Clears what an earlier run may have left, since creating the link throws when it already
  // exists.
  fs::remove_all(base);
  fs::create_directories(base / "out/assets");
  std::ofstream(base / "out/index.html") << "<html>";
  std::ofstream(base / "out/assets/app.js") << "";
  std::ofstream(base / "secret.txt") << "no";
  fs::create_symlink(base / "secret.txt", base / "out/assets/link.txt");
  // asset_file returns resolved paths, so the expected ones start from the resolved folder; a
  // temporary folder reached through a link would otherwise never match.
  const fs::path out = fs::canonical(base / "out");

  // The link case is the one that only the check on resolved paths can refuse: its text stays
  // inside the folder and the file exists. "/assets/../../secret.txt" is already refused as text,
  // because it normalises to "../secret.txt".
  const std::pair<std::string, std::optional<fs::path>> cases[] = {
      {"/", out / "index.html"},
      {"", out / "index.html"},
      {"/index.html?x=1#top", out / "index.html"},
      {"/assets/app.js", out / "assets/app.js"},
      {"/assets/../index.html", out / "index.html"},
      {"/assets/%61pp.js", out / "assets/app.js"},
      {"/../secret.txt", std::nullopt},
      {"/assets/../../secret.txt", std::nullopt},
      {"/%2e%2e/secret.txt", std::nullopt},
      {"/assets/link.txt", std::nullopt},
      {"/missing.js", std::nullopt},
      {"/index.html%00.js", std::nullopt},
      {"/bad%zz", std::nullopt},
  };
  for (const auto& [path, file] : cases) EXPECT_EQ(asset_file(base / "out", path), file) << path;
  EXPECT_EQ(asset_file(base / "nowhere", "/"), std::nullopt);
  fs::remove_all(base);
}

TEST(Assets, NamesTheTypesThePageUses) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html"}, {"a/app-x1.js", "text/javascript"}, {"s.css", "text/css"},
      {"f.woff2", "font/woff2"},   {"i.svg", "image/svg+xml"},        {"w.wasm", "application/wasm"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(mime_type(file), type) << file;
}

}  // namespace
}  // namespace tevo::platform
