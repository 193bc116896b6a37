/*
 * Drives `mcp` through string streams, once with a scripted conversation and once with an argument
 * it refuses.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/commands.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;

TEST(McpCommand, AnswersOneLinePerRequestUntilTheInputEnds) {
  std::istringstream in(
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-03-26\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "\n"
      "[1]\n"
      "{\"jsonrpc\":\"2.0\",\"id\":\"two\",\"method\":\"tools/call\",\"params\":{\"name\":\"nope\"}}");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(mcp({}, in, out, err), 0);
  EXPECT_EQ(err.str(), "");

  std::vector<json> replies;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) replies.push_back(json::parse(line));
  // Five lines give three replies: the notification and the empty line get none, `[1]` gets a
  // parse error with a null id, and the last request is answered though no newline ends it.
  ASSERT_EQ(replies.size(), 3U);
  EXPECT_EQ(replies[0]["result"]["protocolVersion"], "2025-03-26");
  EXPECT_EQ(replies[1], json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"));
  EXPECT_EQ(replies[2]["id"], "two");
  // An unknown tool is reported inside `result` with `isError`, not as a JSON-RPC error.
  EXPECT_EQ(replies[2]["result"]["isError"], true);
}

TEST(McpCommand, RefusesArgumentsItDoesNotTake) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(mcp(std::vector<std::string>{"repo"}, in, out, err), 2);
  EXPECT_TRUE(err.str().starts_with("tevo: mcp: unexpected argument 'repo'")) << err.str();
}

}  // namespace
}  // namespace tevo::cli
