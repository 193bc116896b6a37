/*
 * Works out the agent behind a process from ever weaker evidence. foreground turns a pid into an
 * executable path and a list of words, and provider_for asks named about the executable first. If
 * that says nothing, a known interpreter has its arguments walked by interpreted, while for other
 * programs just the name they were invoked by is tried. An empty optional stands for an unknown
 * program as well as for a failed lookup.
 */
#include "app/core/provider.hpp"

#include <algorithm>
#include <array>

#include "engine/base/lines.hpp"
#include "engine/base/utf8.hpp"
#include "platform/procinfo/procinfo.hpp"

namespace tevo::app::usage {
namespace {

// `text` split at runs of white space.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> found;
  const std::string collapsed = collapse_whitespace(text);
  std::string_view rest = collapsed;
  while (!rest.empty()) {
    const auto end = rest.find(' ');
    // A leading space gives an empty first word, which is dropped.
    if (end != 0) found.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return found;
}

// Removes the suffix as often as it stands at the end, so "claude.exe.exe" becomes "claude". The
// suffix must not be empty: every name ends with an empty one, and the loop would not finish.
void strip_all(std::string& name, std::string_view suffix) {
  while (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
}

// The last component of a path, trailing "/" and "/." aside; nothing for an empty path, a
// root, "." or a path ending in "..".
std::optional<std::string_view> file_name(std::string_view path) {
  while (true) {
    // The size checks keep "/" and "/." whole, so that the name found below is empty or "." and
    // the answer is nothing. "/usr/bin/node/." becomes "/usr/bin/node".
    if (path.size() > 1 && path.ends_with('/')) {
      path.remove_suffix(1);
    } else if (path.size() > 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
    } else {
      break;
    }
  }
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == ".." || name == ".") return std::nullopt;
  return name;
}

constexpr std::array<std::string_view, 8> interpreters = {"bun",     "node",       "nodejs",     "python",
                                                          "python3", "python3.12", "python3.13", "python3.14"};

// What an interpreter runs, from its arguments after the first.
std::optional<Provider> interpreted(const std::vector<std::string>& arguments) {
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "-e" || argument == "-p" || argument == "-c" || argument == "--eval" || argument == "--print") {
      return std::nullopt;  // inline code
    }
    if (argument == "-m") {
      if (at + 1 < arguments.size() && (arguments[at + 1] == "kimi_cli" || arguments[at + 1] == "kimi_cli.cli")) {
        return Provider::kimi;
      }
      return std::nullopt;
    }
    if (argument == "--") return at + 1 < arguments.size() ? named(arguments[at + 1]) : std::nullopt;
    // These flags have no value in the next argument, so stepping over one of them cannot skip the
    // script.
    if (argument == "-u" || argument == "-B" || argument == "--no-warnings" || argument == "--enable-source-maps" ||
        (argument.size() > 20 && argument.starts_with("--max-old-space-size="))) {
      continue;
    }
    // Another option may take the next argument as its value, which could then pass for the
    // script, so the search ends here.
    if (argument.starts_with('-')) return std::nullopt;
    return named(argument);
  }
  return std::nullopt;
}

}  // namespace

std::string_view to_text(Provider provider) {
  // The order has to match the enumerators of Provider, whose value is the index: kimi is 3 and
  // gives the fourth text.
  constexpr std::array<std::string_view, 5> texts = {"claude", "codex", "grok", "kimi", "gemini"};
  return texts[static_cast<std::size_t>(provider)];
}

std::optional<Provider> named(std::string_view path) {
  std::string whole(path);
  std::ranges::replace(whole, '\\', '/');
  std::string name = whole.substr(whole.rfind('/') == std::string::npos ? 0 : whole.rfind('/') + 1);
  strip_all(name, ".exe");
  strip_all(name, ".js");
  strip_all(name, ".mjs");
  if (name == "claude") return Provider::claude;
  if (name == "codex") return Provider::codex;
  if (name == "grok") return Provider::grok;
  if (name == "kimi" || name == "kimi-cli") return Provider::kimi;
  if (name == "gemini") return Provider::gemini;
  // Reached when the file name, such as "cli.js", says nothing. The slashes on both sides make a
  // folder match as whole path components.
  const auto holds = [&](std::string_view folder) { return whole.find(folder) != std::string::npos; };
  if (holds("/@anthropic-ai/claude-code/") || holds("/.local/share/claude/versions/")) return Provider::claude;
  if (holds("/@openai/codex/")) return Provider::codex;
  if (holds("/@google/gemini-cli/")) return Provider::gemini;
  return std::nullopt;
}

std::optional<Provider> provider_for(std::string_view executable, const std::vector<std::string>& arguments) {
  if (const auto provider = named(executable)) return provider;
  const auto name = file_name(executable);
  if (!name || !is_utf8(*name)) return std::nullopt;
  if (std::ranges::find(interpreters, *name) == interpreters.end()) {
    return arguments.empty() ? std::nullopt : named(arguments.front());
  }
  return interpreted(arguments);
}

std::optional<Provider> foreground(pid_t pid) {
  if (pid < 1) return std::nullopt;
  const auto printed = platform::command_line(pid);
  if (!printed) return std::nullopt;
  const std::string_view line = trimmed(*printed);
  const std::vector<std::string> tokens = words(line);
  const auto executable = platform::executable_path(pid);
  if (!executable) return tokens.empty() ? std::nullopt : provider_for(tokens.front(), tokens);
  if (!is_utf8(*executable)) return std::nullopt;
  // The line starts with the executable when the program was invoked by its full path. Otherwise,
  // as with "node codex" for /usr/bin/node, the plain words serve as the arguments.
  if (!line.starts_with(*executable)) return provider_for(*executable, tokens);
  // An executable path with spaces in it stays one argument.
  std::vector<std::string> arguments{*executable};
  // Splitting the whole line would turn "/opt/my tools/node codex" into three words, and
  // interpreted would take "tools/node" for the script.
  for (std::string& word : words(line.substr(executable->size()))) arguments.push_back(std::move(word));
  return provider_for(*executable, arguments);
}

}  // namespace tevo::app::usage
