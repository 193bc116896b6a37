/*
 * Feeds raw JSON-RPC lines to a conversation and compares the replies byte for byte, then asks for
 * reports on temporary repositories to see when a scan is repeated. The JSON library keeps object
 * keys sorted, so the expected replies spell their keys alphabetically whatever order a request
 * used. A repeated scan is not observed directly: it shows as a new line count, or as a rule
 * weight taken from an environment variable set after the previous scan. Order matters in the
 * cache tests, since one step's report is what the next step may be answered from.
 */
#include "engine/mcp/session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/version.hpp"

#include "tests/support/test_repo.hpp"
#include "engine/mcp/tools.hpp"

namespace tevo::mcp {
namespace {

using testing_support::Repo;
using testing_support::WithoutTevoVariables;
using testing_support::write_shell_package;

namespace fs = std::filesystem;
using nlohmann::json;

TEST(HandleLine, AnswersRequestsAndOnlyRequests) {
  // The result is taken from `list()` itself, so this case checks the envelope around it and not
  // the wording of the tools.
  const std::string tools = json{{"id", "abc"}, {"jsonrpc", "2.0"}, {"result", list()}}.dump();
  const struct {
    const char* line;
    // Nothing here means that no reply may be sent at all, which differs from an empty reply. A
    // notification has no `id`; the same method with `id` 7 is a request and gets an error.
    std::optional<std::string> response;
  } cases[] = {
      {"", std::nullopt},
      {" \t\r\n", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized","id":7})",
       R"({"error":{"code":-32601,"message":"Method not found"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":"abc","method":"tools/list"})", tools},
      {R"(  {"jsonrpc":"2.0","id":null,"method":"ping"}  )",
       R"({"error":{"code":-32601,"message":"Method not found"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":5})", R"({"error":{"code":-32601,"message":"Method not found"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":2})", R"({"error":{"code":-32601,"message":"Method not found"},"id":2,"jsonrpc":"2.0"})"},
      {R"([{"id":1,"method":"tools/list"}])", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"42", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":)", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"{\"id\":1,\"method\":\"\xff\"}", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      // Params and arguments of the wrong shape are read as holding nothing, never trusted.
      {R"({"id":3,"method":"tools/call","params":"score"})",
       R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"tools/call needs the name of a tool.","type":"text"}],"isError":true}})"},
      {R"({"id":4,"method":"tools/call","params":{"name":"nope","arguments":["rule"]}})",
       R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"there is no tool named 'nope'. tevo mcp has score, findings, rules, explain and propose_rule.","type":"text"}],"isError":true}})"},
  };
  for (const auto& c : cases) {
    // A new session for each line keeps one case from leaning on what an earlier one left behind.
    Session session;
    EXPECT_EQ(session.handle(c.line), c.response) << c.line;
  }
}

// A reply carries the request's `id` back, so a deeply nested `id` would have to be copied and
// written out again. 200000 levels are turned away as a parse error, while 100 levels get as far
// as the method lookup.
TEST(HandleLine, RefusesNestingTooDeepToEchoSafely) {
  // The brackets balance, so the line is well-formed JSON and depth is the one reason to reject
  // it: a depth of 2 gives `"id":[[]]`.
  const auto nested = [](std::size_t depth) {
    return R"({"jsonrpc":"2.0","method":"x","id":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  Session session;
  EXPECT_EQ(session.handle(nested(200000)),
            R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
  // The method `x` does not exist, so -32601 shows that this line was parsed and looked up. It
  // also shows that the session still answers after the rejected line.
  EXPECT_THAT(session.handle(nested(100)), testing::Optional(testing::HasSubstr("-32601")));
}

// A tool that throws still gets the agent an answer to its request, and the session goes on.
TEST(HandleLine, AnswersAFailureInsideAToolWithAnInternalError) {
  Repo repo;
  write_shell_package(repo);
  // This scanner throws instead of returning an error. A returned error would become a tool result
  // with `isError`; an exception has to be caught further out and become a JSON-RPC error that
  // still carries the `id` 9.
  Session session([](const fs::path&, const std::optional<fs::path>&) -> Result<scan::Scanned> {
    throw std::runtime_error("the scanner broke");
  });
  // The path names a real folder, so the call gets past resolving the root and reaches the
  // scanner.
  const json request = {{"jsonrpc", "2.0"},
                        {"id", 9},
                        {"method", "tools/call"},
                        {"params", {{"name", "findings"}, {"arguments", {{"path", repo.root().string()}}}}}};
  EXPECT_EQ(session.handle(request.dump()),
            R"({"error":{"code":-32603,"message":"Internal error: the scanner broke"},"id":9,"jsonrpc":"2.0"})");
  // Listing the tools needs no scan, so it can succeed although this session's scanner is broken.
  EXPECT_THAT(session.handle(R"({"jsonrpc":"2.0","id":10,"method":"tools/list"})"),
              testing::Optional(testing::HasSubstr(R"("id":10)")));
}

// The version must match exactly. "2025-03-26 " with its trailing space, the unsupported
// 2024-11-05, absent params and params that are an array are all answered with 2025-06-18.
TEST(HandleLine, InitializeEchoesOnlyTheOlderVersionItSpeaks) {
  const struct {
    // A fragment put into the request with its own leading comma, so that an empty one leaves
    // `params` out altogether.
    const char* params;
    const char* version;
  } cases[] = {
      {R"(,"params":{"protocolVersion":"2025-03-26","capabilities":{}})", "2025-03-26"},
      {R"(,"params":{"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"(,"params":{"protocolVersion":"2024-11-05"})", "2025-06-18"},
      {R"(,"params":{"protocolVersion":"2025-03-26 "})", "2025-06-18"},
      {"", "2025-06-18"},
      {R"(,"params":["2025-03-26"])", "2025-06-18"},
  };
  for (const auto& c : cases) {
    Session session;
    const std::string line = std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize")") + c.params + "}";
    EXPECT_EQ(session.handle(line), std::string(R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},)") +
                                        R"("protocolVersion":")" + c.version +
                                        R"(","serverInfo":{"name":"tevo","version":")" + engine_version + R"("}}})")
        << line;
  }
}

// The two flags that end a refusal are `lowers` and `unchanged`, in that order. With both false
// the message says that the change cannot be shown to raise the standard, and lists each objection
// behind the rule's name.
TEST(Trouble, DisplaysAsOneMessage) {
  const struct {
    Trouble trouble;
    const char* message;
  } cases[] = {
      {{Trouble::UnreadablePath{"no/where", "No such file or directory"}},
       "could not read no/where: No such file or directory"},
      {{Trouble::Plain{"cargo metadata: no Cargo.toml anywhere in the snapshot"}},
       "cargo metadata: no Cargo.toml anywhere in the snapshot"},
      {{Trouble::UnknownRule{"no-such-rule"}},
       "there is no rule named 'no-such-rule' in this tree. Call rules to see the ones in force."},
      {{Trouble::Refused{"shell-invocation", "weight", {}, false, true}},
       "shell-invocation.weight is already that. Nothing to change."},
      {{Trouble::Refused{"oversized-files", "max_lines", {"params.max_lines 1000 → 1500: it depends", "full 1 → 2: later"}, false, false}},
       "Refused: this cannot be shown to raise the standard, so only a person may make it.\n"
       "  oversized-files.params.max_lines 1000 → 1500: it depends\n"
       "  oversized-files.full 1 → 2: later\n"
       "You may make oversized-files stricter. If this change is the right one, say so to the person you are "
       "working with and let them run: tevo config set oversized-files.max_lines <value>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.trouble.message(), c.message);
}

// The path is neither trimmed, resolved nor checked for existence here: " /abs " keeps its spaces
// and "some/repo" stays relative. An empty string, a number or arguments that are no object fall
// back to the working directory.
TEST(RootFrom, TakesAPathAsGivenElseTheWorkingDirectory) {
  const struct {
    json arguments;
    fs::path root;
  } cases[] = {
      {json::object(), fs::current_path()},
      {{{"path", ""}}, fs::current_path()},
      {{{"path", 3}}, fs::current_path()},
      {json::array(), fs::current_path()},
      {{{"path", "some/repo"}}, "some/repo"},
      {{{"path", " /abs "}}, " /abs "},
  };
  for (const auto& c : cases) {
    auto root = root_from(c.arguments);
    ASSERT_TRUE(root.has_value()) << c.arguments;
    EXPECT_EQ(*root, c.root) << c.arguments;
  }
}

// The scanned line count that the score tool gives for `repo`, asked over JSON-RPC; it changes
// when a file grows and the repository is scanned again.
std::uint64_t scored_lines(Session& session, const fs::path& root) {
  const json request = {{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "tools/call"},
                        {"params", {{"name", "score"}, {"arguments", {{"path", root.string()}}}}}};
  const auto response = session.handle(request.dump());
  const json result = json::parse(response.value()).at("result");
  // The tool's JSON travels as a string inside the result, so it is parsed a second time below.
  const std::string text = result.at("content").at(0).at("text");
  // A failed call carries a plain sentence, which would make the JSON parser throw. It is reported
  // as the test's failure instead, and 0 stands in for the count.
  if (result.contains("isError")) {
    ADD_FAILURE() << text;
    return 0;
  }
  return json::parse(text).at("scan").at("lines");
}

// Reads the weight straight from the report's configuration. A variable can change that weight
// without touching a file, so the value tells a cached report from a fresh one.
double shell_weight(Session& session, const Repo& repo) {
  auto report = session.report_for({{"path", repo.root().string()}});
  EXPECT_TRUE(report.has_value()) << report.error().message();
  return report ? report->at("config").at("rules").at("shell-invocation").at("weight").get<double>() : 0;
}

// An agent that fixes a finding sees the effect; a repository asked about again with nothing
// changed is not scanned again.
TEST(ReportFor, ScansAgainWhenItsFilesOrRulesChange) {
  // Variables left over from the surrounding environment could change the weights expected below.
  WithoutTevoVariables clean;
  Repo first("-first");
  Repo second("-second");
  write_shell_package(first);
  write_shell_package(second);
  Session session;

  EXPECT_EQ(scored_lines(session, first.root()), 3U);
  // Four lines, the blank one included, against three before.
  first.write("src/main.rs", "fn main() {}\nfn more() {}\n\nfn most() {}\n");
  EXPECT_EQ(scored_lines(session, first.root()), 4U);  // just written: scanned again

  // Nothing the report stands on changed: a variable set since is not seen.
  first.settle();
  // This leaves a report with weight 20 in the cache, made before the variable is set. A new scan
  // after that would give 5.
  EXPECT_EQ(shell_weight(session, first), 20.0);
  ::setenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT", "5", 1);
  EXPECT_EQ(shell_weight(session, first), 20.0);
  EXPECT_EQ(scored_lines(session, first.root() / "src" / ".."), 4U);  // the same folder, spelled otherwise
  ::unsetenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT");

  // The rule file's bytes count, whatever its date says.
  first.write("tevo.json", R"({"version": 1, "rules": {"shell-invocation": {"weight": 7}}})");
  first.settle();
  EXPECT_EQ(shell_weight(session, first), 7.0);
  // Back from four lines to two, so the file's size differs from the one the cached report was
  // made with.
  first.write("src/main.rs", "fn main() {}\n\n");
  first.settle();
  EXPECT_EQ(scored_lines(session, first.root()), 2U);  // an older change of size is seen too

  // One repository is kept: asking about another replaces it.
  EXPECT_EQ(scored_lines(session, second.root()), 3U);
  ::setenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT", "5", 1);
  // The report on the second repository pushed this one out, so it is scanned again and now sees
  // the variable, whose 5 wins over the 7 in the rule file.
  EXPECT_EQ(shell_weight(session, first), 5.0);
  ::unsetenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT");
}

TEST(ReportFor, AFailureLeavesTheCacheAsItWas) {
  WithoutTevoVariables clean;
  Repo repo;
  Repo empty("-empty");
  write_shell_package(repo);
  Session session;

  EXPECT_EQ(scored_lines(session, repo.root()), 3U);
  const fs::path missing = repo.root() / "missing";
  // This path cannot be resolved, so the call fails before there is a folder to scan.
  auto unreadable = session.report_for({{"path", missing.string()}});
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message(), "could not read " + missing.string() + ": No such file or directory");

  // This folder exists but holds no Cargo.toml, so here it is the scan itself that fails.
  auto unscanned = session.report_for({{"path", empty.root().string()}});
  ASSERT_FALSE(unscanned.has_value());
  EXPECT_EQ(unscanned.error().message(), "cargo metadata: no Cargo.toml anywhere in the snapshot");

  // With the cache emptied, the next count has to come from the rewritten file: 1 line, not 3.
  session.forget();
  repo.write("src/main.rs", "fn main() {}\n");
  EXPECT_EQ(scored_lines(session, repo.root()), 1U);
}

// The 7 in the repository's file replaces the weight of 20 that the rule has without one.
TEST(ReportFor, ReadsTheRepositorysOwnRuleFile) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  repo.write("tevo.json", R"({"version": 1, "rules": {"shell-invocation": {"weight": 7}}})");
  Session session;
  auto report = session.report_for({{"path", repo.root().string()}});
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(report->at("config").at("rules").at("shell-invocation").at("weight"), 7.0);
}

}  // namespace
}  // namespace tevo::mcp
