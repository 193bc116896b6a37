/*
 * Converts between the JSON text of the page's calls and the native types, and builds the scripts
 * on both ends of the exchange. parse_request reads a call, answer_of runs its command, and
 * reply_message wraps the outcome under the call's id so the page can match it. delivery_script
 * turns such a message into a statement for the receiver slot that injected_script creates.
 */
#include "platform/shell/bridge.hpp"

#include "engine/base/exception_text.hpp"

namespace tevo::platform {

using nlohmann::json;

Result<Request> parse_request(std::string_view text) {
  // With exceptions off, bad text yields a discarded value, which is not an object and so meets
  // the same refusal.
  const json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return fail("a call must be a JSON object");
  const auto id = message.find("id");
  const auto cmd = message.find("cmd");
  // The id is judged before the command, so a call lacking both is told about the id. Negative and
  // fractional numbers are refused.
  if (id == message.end() || !id->is_number_unsigned()) return fail("a call needs a numeric id");
  if (cmd == message.end() || !cmd->is_string()) return fail("a call needs a command name");
  Request request{id->get<std::uint64_t>(), cmd->get<std::string>(), json::object()};
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) request.args = *args;
  return request;
}

Result<Answer> answer_of(std::string_view cmd, const std::function<Result<Answer>()>& run) {
  try {
    return run();
  } catch (...) {
    return fail(std::string(cmd) + " failed: " + exception_text(std::current_exception()));
  }
}

// The chain of && makes the script do nothing on a page without the object or whose receiver is
// still null.
std::string delivery_script(const Answer& message) {
  // The JSON text is a JavaScript expression; replacing bad UTF-8 keeps a stray byte from
  // losing the whole reply.
  return "window.__tevo&&window.__tevo.receive&&window.__tevo.receive(" +
         message.dump(-1, ' ', false, Answer::error_handler_t::replace) + ");";
}

Answer reply_message(std::uint64_t id, const Result<Answer>& answer) {
  if (answer) return {{"id", id}, {"ok", true}, {"value", *answer}};
  return {{"id", id}, {"ok", false}, {"error", answer.error()}};
}

Answer event_message(std::string_view event, const Answer& payload) { return {{"event", event}, {"payload", payload}}; }

Answer channel_message(std::uint64_t channel, const Answer& message) {
  return {{"channel", channel}, {"message", message}};
}

// A second run returns early and keeps the receiver already set. The page cannot replace
// window.__tevo itself, but it can assign receive, because only the outer property is locked.
std::string_view injected_script() {
  return "(function(){"
         "if(window.__tevo)return;"
         "var handler=window.webkit.messageHandlers.tevo;"
         "Object.defineProperty(window,'__tevo',{value:{send:function(text){handler.postMessage(String(text));},"
         "receive:null},writable:false,configurable:false});"
         "})();";
}

bool is_app_uri(std::string_view uri) { return uri.starts_with("tevo://app/"); }

}  // namespace tevo::platform
