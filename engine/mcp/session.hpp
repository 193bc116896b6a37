#pragma once
// The agent's conversation: one JSON-RPC line in, at most one line out, and the report of the
// last repository asked about, kept so that repeated tool calls do not rescan it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scan/tree.hpp"

namespace tevo::mcp {

// Why a tool call failed. Whatever the variant, the agent is shown one sentence: `message()`.
struct Trouble {
  struct UnreadablePath {
    std::string path;
    std::string reason;
  };
  struct Plain {
    std::string message;
  };
  struct UnknownRule {
    std::string name;
  };
  // A rule edit that was not written: it changes nothing, lowers the standard, or cannot be
  // shown to raise it. `objections` are "<field> <before> → <after>: <why>".
  struct Refused {
    std::string rule;
    std::string field;
    std::vector<std::string> objections;
    bool lowers = false;
    bool unchanged = false;
  };

  std::variant<UnreadablePath, Plain, UnknownRule, Refused> what;

  // The sentence for the agent; a refusal may span several lines.
  std::string message() const;
};

// A value, or the trouble that kept a tool from getting it.
template <class T>
using Answer = std::expected<T, Trouble>;

// One agent conversation. Holds the report of at most one repository; empty at creation.
class Session {
 public:
  // A session that scans with the engine, quoting each finding.
  Session();
  explicit Session(scan::Scanner scanner);

  // The response to one incoming line, as `handle_line` gives it.
  std::optional<std::string> handle(std::string_view line);

  // The report for the repository named by `arguments.path` (else the working directory):
  // the cached one when that repository was the last asked about and neither its source
  // files (paths, sizes, modification times) nor its rule file changed since, else a fresh
  // scan that replaces the cache. A file changed within the last second counts as changed.
  // A failed scan leaves the cache as it was.
  Answer<nlohmann::json> report_for(const nlohmann::json& arguments);

  // Empties the cache, so that the next report is scanned afresh.
  void forget();

 private:
  struct Cached {
    std::filesystem::path root;          // canonical
    std::optional<std::string> standing;  // the files the report stands on; nothing matches none
    scan::Scanned scanned;
  };
  scan::Scanner scanner_;
  std::optional<Cached> cached_;
};

// Answers one JSON-RPC line: nothing for a blank line or a notification, else one line of
// compact JSON without a line feed. Bad input gets a JSON-RPC error, and a failure while
// answering a request an internal error (-32603) that says what went wrong.
std::optional<std::string> handle_line(Session& session, std::string_view line);

// The result of "initialize" for the request's `params`: the protocol version the client
// asked for when it is one this server speaks, else the newest one it speaks.
nlohmann::json initialize_result(const nlohmann::json& params);

// A compact JSON-RPC error response carrying `id` (null included) unchanged.
std::string error_reply(const nlohmann::json& id, int code, std::string_view message);

// The repository root named by `arguments.path` when that is a non-empty string (relative to
// the working directory), else the working directory itself.
Answer<std::filesystem::path> root_from(const nlohmann::json& arguments);

// `root` with symbolic links and relative parts resolved; an unreadable path when it cannot
// be (it does not exist, say), and a refusal when it is the file system's root.
Answer<std::filesystem::path> resolved_root(const std::filesystem::path& root);

}  // namespace tevo::mcp
