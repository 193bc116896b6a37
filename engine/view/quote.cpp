/*
 * Copies source lines into a report: `quote` walks the rules and their findings in place, asks its
 * Reader for the file a finding cites, splits the text into lines and stores the cited one.
 * `files_below` makes such a Reader over a folder. Parts of the report with an unexpected shape
 * are passed over rather than refused.
 */
#include "engine/view/quote.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/base/utf8.hpp"

namespace tevo::view {
namespace {

using nlohmann::json;

// Text ending in a line feed gives an empty last piece: "a\nb\n" becomes "a", "b" and "". Even
// empty text gives one line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string without_trailing_space(std::string line) {
  // On a blank line the search gives npos, and npos + 1 wraps to 0, so the whole line is erased.
  line.erase(line.find_last_not_of(" \t\r\n\v\f") + 1);
  return line;
}

}  // namespace

Reader files_below(const std::filesystem::path& root) {
  // Captures `root` by value, so the Reader may outlive the argument.
  return [root](const std::string& relative) -> std::optional<std::string> {
    const std::filesystem::path path = root / relative;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad() || !is_utf8(text.str())) return std::nullopt;
    return std::move(text).str();
  };
}

void quote(json& report, const Reader& read) {
  auto rules = report.find("rules");
  if (rules == report.end() || !rules->is_array()) return;

  // Each cited file is read once; nothing stands for a file that could not be read.
  std::map<std::string, std::optional<std::vector<std::string>>> files;
  for (json& rule : *rules) {
    if (!rule.is_object()) continue;
    auto findings = rule.find("findings");
    if (findings == rule.end() || !findings->is_array()) continue;
    for (json& finding : *findings) {
      if (!finding.is_object()) continue;
      const auto file = finding.find("file");
      const auto line = finding.find("line");
      if (file == finding.end() || !file->is_string()) continue;
      // The sign is checked here, so the unsigned `number` below is at least 1 and `number - 1`
      // cannot wrap.
      if (line == finding.end() || !line->is_number_integer() || line->get<std::int64_t>() <= 0) continue;

      const std::string& path = file->get_ref<const std::string&>();
      auto cached = files.find(path);
      if (cached == files.end()) {
        auto text = read(path);
        // A failed read is stored too, so it is not tried again.
        cached = files.emplace(path, text ? std::optional(split_lines(*text)) : std::nullopt).first;
      }
      const auto number = line->get<std::uint64_t>();
      if (!cached->second || number > cached->second->size()) continue;
      finding["text"] = without_trailing_space((*cached->second)[number - 1]);
    }
  }
}

}  // namespace tevo::view
