/*
 * Pins the wire format between page and native side by comparing exact JSON text and exact error
 * sentences. Calls are parsed from raw strings, commands are run through answer_of with small
 * lambdas, and messages are dumped to text so that member order is checked as well. The last test
 * covers which page addresses count as the app's own.
 */
#include "platform/shell/bridge.hpp"

#include <gtest/gtest.h>

namespace tevo::platform {
namespace {

using nlohmann::json;

TEST(Bridge, ReadsCalls) {
  // The unknown member "extra" is ignored and does not make the call fail.
  auto call = parse_request(R"({"id": 7, "cmd": "is_repo", "args": {"path": "/r"}, "extra": 1})");
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->id, 7U);
  EXPECT_EQ(call->cmd, "is_repo");
  EXPECT_EQ(call->args, json({{"path", "/r"}}));
  // Absent and null args must both arrive as an empty object, so a command need not tell them
  // apart.
  EXPECT_EQ(parse_request(R"({"id": 1, "cmd": "x"})")->args, json::object());
  EXPECT_EQ(parse_request(R"({"id": 1, "cmd": "x", "args": null})")->args, json::object());
  EXPECT_EQ(parse_request(R"({"id": 1, "cmd": "x", "args": [1]})")->args, json::array({1}));  // the dispatcher judges

  // "[1]" is valid JSON but no object, and -1 is a number but not an unsigned one, so each row
  // reaches its refusal by a different check.
  const std::pair<const char*, const char*> refused[] = {
      {"not json", "a call must be a JSON object"},
      {"[1]", "a call must be a JSON object"},
      {R"({"cmd": "x"})", "a call needs a numeric id"},
      {R"({"id": -1, "cmd": "x"})", "a call needs a numeric id"},
      {R"({"id": 1, "cmd": 5})", "a call needs a command name"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(parse_request(text).error(), message) << text;
}

TEST(Bridge, AnswersACommandThatThrowsWithAFailure) {
  // The name only labels a failing row; all rows run as "scan_tree", which is why that word
  // appears in the expected texts.
  const struct {
    const char* name;
    std::function<Result<Answer>()> run;
    Result<Answer> answer;
  } cases[] = {
      {"answers", [] { return Result<Answer>(Answer(3)); }, Answer(3)},
      {"fails", [] { return Result<Answer>(fail("no such file")); }, fail("no such file")},
      {"throws", []() -> Result<Answer> { throw std::runtime_error("the disk went away"); },
       fail("scan_tree failed: the disk went away")},
      {"throws anything", []() -> Result<Answer> { throw 7; }, fail("scan_tree failed: an unknown failure")},
  };
  // A failure that is returned keeps its own text, while a thrown one gains the command's name.
  // The thrown 7 is no std::exception and has no message to show.
  for (const auto& c : cases) EXPECT_EQ(answer_of("scan_tree", c.run), c.answer) << c.name;
}

TEST(Bridge, WritesRepliesEventsAndChannelMessages) {
  // Members in the order the page's protocol lists them, and answers keep their own order.
  EXPECT_EQ(reply_message(3, Answer(true)).dump(), R"({"id":3,"ok":true,"value":true})");
  EXPECT_EQ(reply_message(4, fail("no")).dump(), R"({"id":4,"ok":false,"error":"no"})");
  // With sorted keys "alpha" would come first; the expected text holds the order in which the
  // object was built.
  EXPECT_EQ(reply_message(5, Answer{{"zeta", 1}, {"alpha", 2}}).dump(), R"({"id":5,"ok":true,"value":{"zeta":1,"alpha":2}})");
  EXPECT_EQ(event_message("tree:changed", {{"root", "/r"}}).dump(), R"({"event":"tree:changed","payload":{"root":"/r"}})");
  EXPECT_EQ(channel_message(2, "hi").dump(), R"({"channel":2,"message":"hi"})");
  // The byte 0xFF is never valid in UTF-8 and comes out as U+FFFD, the bytes EF BF BD. With the
  // library's default strict handling, dump would throw instead.
  EXPECT_EQ(delivery_script(Answer{{"a", "</script>\xff"}}),
            "window.__tevo&&window.__tevo.receive&&window.__tevo.receive({\"a\":\"</script>\xEF\xBF\xBD\"});");
}

TEST(Bridge, AnswersOnlyTheAppsOwnPages) {
  EXPECT_TRUE(is_app_uri("tevo://app/"));
  EXPECT_TRUE(is_app_uri("tevo://app/index.html"));
  // The first two are near misses: one continues past "app" without a slash, the other ends before
  // it.
  for (const char* uri : {"tevo://application/", "tevo://app", "https://tevo.app/", "file:///tmp/x.html", ""}) {
    EXPECT_FALSE(is_app_uri(uri)) << uri;
  }
}

}  // namespace
}  // namespace tevo::platform
