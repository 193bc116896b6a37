#pragma once
// The editor settings a project asks of the interface's viewer, from the `editor` member of
// its tevo.json: when to wrap lines, which languages are prose, the tab width.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tevo::app::editor {

struct Editor {
  std::string wrap = "prose";
  std::vector<std::string> prose = {"markdown", "mdx", "plaintext", "restructuredtext", "asciidoc"};
  std::uint32_t tab_size = 0;  // 0 leaves the width to the interface
};

// The settings of the repository at `root`; the defaults when there are none that fit.
Editor of(const std::string& root);

nlohmann::ordered_json to_json(const Editor& editor);

}  // namespace tevo::app::editor
