/*
 * Reads a project's viewer settings from its tevo.json and turns them into JSON for output. `of`
 * goes from the file's text to a fault check, then the parse, then `read_editor` for the `editor`
 * member; whatever fails on the way gives the defaults rather than an error.
 */
#include "app/core/editor.hpp"

#include <filesystem>
#include <limits>

#include "engine/base/json_fault.hpp"
#include "engine/base/json_member.hpp"
#include "engine/base/text_file.hpp"
#include "engine/score/config.hpp"

namespace tevo::app::editor {
namespace {

using nlohmann::json;

// The settings `value` holds, absent members at their defaults; nothing when one does not fit.
std::optional<Editor> read_editor(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Editor editor;
  if (const json* wrap = member(value, "wrap")) {
    if (!wrap->is_string()) return std::nullopt;
    editor.wrap = wrap->get<std::string>();
  }
  if (const json* prose = member(value, "prose")) {
    // An empty array passes and replaces the default list, so no language counts as prose.
    if (!prose->is_array() || !std::ranges::all_of(*prose, &json::is_string)) return std::nullopt;
    editor.prose = prose->get<std::vector<std::string>>();
  }
  if (const json* tab = member(value, "tab_size")) {
    const auto size = whole_number(*tab, std::numeric_limits<std::uint32_t>::max());
    if (!size) return std::nullopt;
    editor.tab_size = static_cast<std::uint32_t>(*size);
  }
  return editor;
}

}  // namespace

Editor of(const std::string& root) {
  const auto text = read_text(std::filesystem::path(root) / "tevo.json", score::rule_file_bytes);
  if (!text || json_fault(*text, score::rule_file_depth)) return {};
  const json document = json::parse(*text, nullptr, false);
  const json* settings = member(document, "editor");
  if (settings == nullptr) return {};
  // One misfit drops the whole member: {"wrap": 5, "tab_size": 4} gives the default wrap and a tab
  // size of 0, not 4.
  return read_editor(*settings).value_or(Editor{});
}

nlohmann::ordered_json to_json(const Editor& editor) {
  return {{"wrap", editor.wrap}, {"prose", editor.prose}, {"tab_size", editor.tab_size}};
}

}  // namespace tevo::app::editor
