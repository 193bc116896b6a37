/*
 * Turns the path of a URI into a file below one folder and refuses whatever would end up
 * elsewhere. asset_file drops the query and fragment, decodes the escapes, normalises the result
 * as text, and only then asks the disk, comparing paths with their symbolic links resolved. That
 * order matters, since a check made before decoding would miss an escaped "..". mime_type stands
 * apart and looks only at the file's name.
 */
#include "platform/shell/assets.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace tevo::platform {
namespace {

// A URI path with its %XX escapes decoded; nothing when an escape is malformed or decodes
// to a NUL byte.
std::optional<std::string> percent_decoded(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out.push_back(path[i]);
      continue;
    }
    // Two characters must follow the percent sign: in "/a%4" it is at 2, and 2 + 2 reaches the
    // size of 4, so the path is refused.
    if (i + 2 >= path.size()) return std::nullopt;
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = digit(path[i + 1]);
    const int low = digit(path[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    // "%61" gives 6 * 16 + 1 = 97, the letter a. Decoding happens once, so "%2561" becomes the
    // text "%61" and stays that way.
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

bool is_below(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Compares whole components, so "/srv/outer" is not below "/srv/out" as it would be by string
  // prefix. A path counts as below itself.
  const auto [end, ignored] = std::ranges::mismatch(outer, inner);
  return end == outer.end();
}

}  // namespace

std::optional<std::filesystem::path> asset_file(const std::filesystem::path& folder, std::string_view path) {
  // Cut before decoding, so an escaped "%3F" remains part of the file name.
  path = path.substr(0, path.find_first_of("?#"));
  auto decoded = percent_decoded(path);
  if (!decoded) return std::nullopt;
  // The leading slash has to go, because joining a folder with an absolute path yields the
  // absolute path alone.
  std::filesystem::path relative = std::filesystem::path(*decoded).relative_path().lexically_normal();
  if (relative.empty() || relative == ".") relative = "index.html";
  // Normalising leaves ".." only at the front, so looking at the first component is enough.
  if (*relative.begin() == "..") return std::nullopt;

  std::error_code error;
  const auto root = std::filesystem::canonical(folder, error);
  if (error) return std::nullopt;
  // Resolves links and fails for a file that does not exist. The root was resolved the same way,
  // which makes the two comparable.
  const auto file = std::filesystem::canonical(root / relative, error);
  if (error || !is_below(file, root)) return std::nullopt;
  return file;
}

std::string_view mime_type(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  // Takes the last extension with its dot, and case counts: "a.min.js" gives ".js", while "A.PNG"
  // finds no entry.
  const std::string extension = file.extension().string();
  const auto found = std::ranges::find(types, extension, &std::pair<std::string_view, std::string_view>::first);
  return found == types.end() ? "application/octet-stream" : found->second;
}

}  // namespace tevo::platform
