// The MCP line handler on the input's lines, with a fresh session for each input. It works in
// a temporary folder holding a copy of the every-rule fixture: the working directory while an
// input runs (so that inputs named on the command line read as given), and the only folder a
// call may name. A line whose arguments name a path outside it is not handed
// over, so no call reads or writes the real file system; rule files that propose_rule writes
// are put back after each input. Scans are kept by all they depend on, so that an input costs
// the handler's work rather than a scan of the fixture for every call.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/lines.hpp"
#include "engine/mcp/session.hpp"
#include "engine/mcp/values.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path& sandbox() {
  static fs::path root;
  return root;
}

fs::path& starting_folder() {
  static fs::path folder;
  return folder;
}

std::string& fixture_rules() {
  static std::string text;
  return text;
}

// Every rule file in the sandbox, by path, with its text.
std::string rule_files() {
  std::map<std::string, std::string> texts;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox())) {
    if (entry.path().filename() != "tevo.json") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    texts[entry.path().string()].assign(std::istreambuf_iterator<char>(file), {});
  }
  std::string all;
  for (const auto& [path, text] : texts) all.append(path).append(1, '\0').append(text).append(1, '\0');
  return all;
}

// The engine's scan, kept by its root, its rule file and the sandbox's rule files: the
// sources never change. A few hundred are kept at most.
tevo::Result<tevo::scan::Scanned> scanned(const fs::path& root, const std::optional<fs::path>& rule_file) {
  static std::map<std::string, tevo::Result<tevo::scan::Scanned>> kept;
  std::string key = fs::weakly_canonical(root).string().append(1, '\0');
  key.append(rule_file ? rule_file->string() : "").append(1, '\0').append(rule_files());
  if (const auto found = kept.find(key); found != kept.end()) return found->second;
  if (kept.size() >= 256) kept.clear();
  tevo::scan::Options one_thread;
  one_thread.threads = 1;
  return kept[key] = tevo::scan::tree(root, rule_file, tevo::scan::Quoting::findings, one_thread);
}

// Whether the path the line's arguments name, if any, lies in the sandbox, read as the
// session reads the line.
bool stays_inside(std::string_view line) {
  const json request = json::parse(tevo::trimmed(line), nullptr, false);
  const json* params = tevo::member(request, "params");
  const json* arguments = params == nullptr ? nullptr : tevo::member(*params, "arguments");
  const json* path = arguments == nullptr ? nullptr : tevo::member(*arguments, "path");
  if (path == nullptr || !path->is_string() || path->get_ref<const std::string&>().empty()) return true;
  const fs::path named = (sandbox() / path->get_ref<const std::string&>()).lexically_normal();
  return std::mismatch(sandbox().begin(), sandbox().end(), named.begin(), named.end()).first == sandbox().end();
}

// The sandbox's rule files as the fixture has them: its own, and no other.
void restore_rules() {
  std::vector<fs::path> written;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox())) {
    if (entry.path().filename() == "tevo.json" && entry.path() != sandbox() / "tevo.json") written.push_back(entry);
  }
  for (const auto& path : written) fs::remove(path);
  std::ofstream(sandbox() / "tevo.json", std::ios::binary | std::ios::trunc) << fixture_rules();
}

void remove_sandbox() { fs::remove_all(sandbox()); }

// The TEVO_ variables of whoever runs the fuzzer would change what the rules are.
void clear_tevo_variables() {
  std::vector<std::string> names;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (text.starts_with("TEVO_")) names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const auto& name : names) unsetenv(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clear_tevo_variables();
  std::string pattern = (fs::temp_directory_path() / "tevo-fuzz-mcp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  sandbox() = fs::canonical(pattern);
  std::atexit(remove_sandbox);
  fs::copy(TEVO_FIXTURES "/every-rule", sandbox(), fs::copy_options::recursive);
  std::ifstream rules(sandbox() / "tevo.json", std::ios::binary);
  fixture_rules().assign(std::istreambuf_iterator<char>(rules), {});
  starting_folder() = fs::current_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  fs::current_path(sandbox());
  tevo::mcp::Session session(scanned);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (stays_inside(line)) tevo::mcp::handle_line(session, line);
  }
  restore_rules();
  fs::current_path(starting_folder());
  return 0;
}
