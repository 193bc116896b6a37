#pragma once
// The messages between the page and the native side: calls with JSON arguments and their
// replies, named events, and messages to page-side channels.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"

namespace tevo::platform {

// A call from the page: {"id": n, "cmd": "...", "args": {...}}.
struct Request {
  std::uint64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
};

// What a command is given besides its arguments.
struct Call {
  std::string window;  // the label of the calling window
  std::function<void(std::uint64_t channel, nlohmann::ordered_json message)> send;  // to a page-side channel
};

// What a command answers: a JSON value whose objects keep the member order they were built
// with, since records have a declared order.
using Answer = nlohmann::ordered_json;

// Reads a call; fails with a sentence for text that is not one. Absent args are an empty object.
Result<Request> parse_request(std::string_view text);

// The script that delivers `message` to the page's receiver.
std::string delivery_script(const Answer& message);

// Runs the command `cmd` for the page. Whatever it throws becomes a failed answer, "<cmd>
// failed: <what went wrong>", so that the page's call always settles.
Result<Answer> answer_of(std::string_view cmd, const std::function<Result<Answer>()>& run);

// The messages, as the page's receiver takes them.
Answer reply_message(std::uint64_t id, const Result<Answer>& answer);
Answer event_message(std::string_view event, const Answer& payload);
Answer channel_message(std::uint64_t channel, const Answer& message);

// The script injected into the app's own pages before anything else runs: it gives the page
// `window.__tevo.send(text)` and a slot for its receiver.
std::string_view injected_script();

// Whether `uri` is one of the app's own pages, the only ones the bridge answers.
bool is_app_uri(std::string_view uri);

}  // namespace tevo::platform
