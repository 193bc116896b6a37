#include "engine/mcp/session.hpp"

#include <system_error>

#include "engine/base/exception_text.hpp"
#include "engine/base/outside_path.hpp"
#include "engine/base/text_file.hpp"
#include "engine/base/version.hpp"
#include "engine/mcp/tools.hpp"
#include "engine/mcp/values.hpp"
#include "engine/scan/kept.hpp"
#include "engine/score/config.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

template <class... Ways>
struct Overloaded : Ways... {
  using Ways::operator()...;
};

std::string refusal(const Trouble::Refused& refused) {
  if (refused.unchanged) return refused.rule + "." + refused.field + " is already that. Nothing to change.";
  std::string out = refused.lowers
                        ? "Refused: this would lower the standard, and only a person may do that."
                        : "Refused: this cannot be shown to raise the standard, so only a person may make it.";
  for (const auto& objection : refused.objections) out += "\n  " + refused.rule + "." + objection;
  // The closing <value> is for the person to fill in; it is not the value that was refused.
  return out + "\nYou may make " + refused.rule +
         " stricter. If this change is the right one, say so to the person you are working with and let them run: "
         "tevo config set " +
         refused.rule + "." + refused.field + " <value>";
}

// The line as JSON, or a discarded value when it is not JSON or is nested deeper than any
// real message: copying or writing a value recurses, and a few hundred kilobytes of brackets
// in an echoed `id` would otherwise exhaust the stack.
json parse_request(std::string_view line) {
  constexpr int deepest = 512;
  bool too_deep = false;
  json parsed = json::parse(
      line,
      [&too_deep](int depth, json::parse_event_t, json&) {
        too_deep = too_deep || depth > deepest;
        return true;
      },
      false);
  return too_deep ? json(json::value_t::discarded) : parsed;
}

Trouble unreadable(const fs::path& path, const std::error_code& error) {
  return Trouble{Trouble::UnreadablePath{shown(path), error.message()}};
}

// What a report of `root` stands on: its source files as listed, and the bytes of the rule
// file that applies (or why they cannot be read). Nothing while a file may still be changing.
std::optional<std::string> standing_of(const fs::path& root, const std::optional<fs::path>& file) {
  vfs::Fingerprint print = vfs::fingerprint(root);
  if (!print.settled) return std::nullopt;
  if (const auto rules = score::Config::rule_file(file, root)) {
    const auto text = score::read_rule_file(*rules);
    print.listing.append(shown(*rules)).append(1, '\0').append(text ? *text : text.error());
  }
  return std::move(print.listing);
}

std::string answered(Session& session, const json& request, const json& id) {
  const json* method = member(request, "method");
  const json* given = member(request, "params");
  const json params = given == nullptr ? json::object() : *given;

  json result;
  if (method != nullptr && *method == "initialize") {
    result = initialize_result(params);
  } else if (method != nullptr && *method == "tools/list") {
    result = list();
  } else if (method != nullptr && *method == "tools/call") {
    result = call(session, params);
  } else {
    return error_reply(id, -32601, "Method not found");
  }
  return json_text(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

}  // namespace

std::string Trouble::message() const {
  return std::visit(Overloaded{
                        [](const UnreadablePath& unreadable) {
                          return "could not read " + unreadable.path + ": " + unreadable.reason;
                        },
                        [](const Plain& plain) { return plain.message; },
                        [](const UnknownRule& unknown) {
                          return "there is no rule named '" + unknown.name +
                                 "' in this tree. Call rules to see the ones in force.";
                        },
                        [](const Refused& refused) { return refusal(refused); },
                    },
                    what);
}

// Shares the kept reads of the process, so that a repository the app has open is scanned
// again only where it changed.
Session::Session() : Session(scan::kept_scans().scanner()) {}

Session::Session(scan::Scanner scanner) : scanner_(std::move(scanner)) {}

std::optional<std::string> Session::handle(std::string_view line) { return handle_line(*this, line); }

Answer<json> Session::report_for(const json& arguments) {
  auto root = root_from(arguments);
  if (!root) return std::unexpected(root.error());
  auto canonical = resolved_root(*root);
  if (!canonical) return std::unexpected(canonical.error());
  const fs::path own = *root / "tevo.json";
  const std::optional<fs::path> file = is_file(own) ? std::optional(own) : std::nullopt;
  auto standing = standing_of(*root, file);
  if (cached_ && cached_->root == *canonical && standing && cached_->standing == standing) {
    return cached_->scanned.report;
  }

  auto scanned = scanner_(*root, file);
  if (!scanned) return std::unexpected(Trouble{Trouble::Plain{scanned.error()}});
  cached_ = Cached{std::move(*canonical), std::move(standing), std::move(*scanned)};
  return cached_->scanned.report;
}

void Session::forget() { cached_.reset(); }

std::optional<std::string> handle_line(Session& session, std::string_view line) {
  line = trimmed(line);
  if (line.empty()) return std::nullopt;
  const json request = parse_request(line);
  if (!request.is_object()) return error_reply(nullptr, -32700, "Parse error");

  const json* id = member(request, "id");
  if (id == nullptr) return std::nullopt;
  // The agent is owed an answer to its request whatever happens inside the tools.
  try {
    return answered(session, request, *id);
  } catch (...) {
    return error_reply(*id, -32603, "Internal error: " + exception_text(std::current_exception()));
  }
}

json initialize_result(const json& params) {
  // A client of the older revision gives up on any other answer, so echo it when asked.
  const json* asked = member(params, "protocolVersion");
  const bool older = asked != nullptr && *asked == "2025-03-26";
  return {
      {"protocolVersion", older ? "2025-03-26" : "2025-06-18"},
      {"capabilities", {{"tools", json::object()}}},
      {"serverInfo", {{"name", "tevo"}, {"version", engine_version}}},
  };
}

std::string error_reply(const json& id, int code, std::string_view message) {
  return json_text(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

Answer<fs::path> root_from(const json& arguments) {
  if (const json* path = member(arguments, "path"); path != nullptr && path->is_string()) {
    const auto& text = path->get_ref<const std::string&>();
    if (!text.empty()) {
      auto named = outside_path(text);
      if (!named) return std::unexpected(Trouble{Trouble::Plain{named.error()}});
      return *named;
    }
  }
  std::error_code error;
  fs::path here = fs::current_path(error);
  if (error) return std::unexpected(unreadable(".", error));
  return here;
}

Answer<fs::path> resolved_root(const fs::path& root) {
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error) return std::unexpected(unreadable(root, error));
  // Scanning the whole disk would hold the agent's server for minutes, and a rule file written
  // there would govern every repository on the machine.
  if (canonical == canonical.root_path()) {
    return std::unexpected(Trouble{Trouble::Plain{shown(root) + " is the file system's root; name a repository"}});
  }
  return canonical;
}

}  // namespace tevo::mcp
