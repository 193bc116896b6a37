/*
 * Turns a source file's path into its folder or its module path by text alone, opening no file.
 */
#include "engine/rust/layout.hpp"

#include <ranges>
#include <vector>

namespace tevo::rust {

std::string parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string module_prefix(std::string_view root, std::string_view path) {
  // The "/" test keeps the root src from claiming srcx/a.rs.
  if (!path.starts_with(root) || path.size() <= root.size() || path[root.size()] != '/') return "";
  const std::string_view rest = path.substr(root.size() + 1);

  std::vector<std::string_view> pieces;
  for (auto piece : std::views::split(rest, '/')) pieces.emplace_back(piece.begin(), piece.end());
  std::string_view last = pieces.back();
  while (last.ends_with(".rs")) last.remove_suffix(3);
  // Such a file is its folder's own module, so its name goes: src/net/mod.rs leaves net,
  // src/lib.rs leaves nothing.
  if (last == "main" || last == "lib" || last == "mod") {
    pieces.pop_back();
  } else {
    pieces.back() = last;
  }

  std::string prefix;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) prefix += "::";
    prefix += pieces[i];
  }
  return prefix;
}

}  // namespace tevo::rust
