#include "app/core/scoring.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "app/core/operations.hpp"
#include "tests/support/environment.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::app::scoring {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Repo;
using testing_support::WithoutTevoVariables;

// A repository with one shell finding, and a configuration folder of its own.
class Scoring : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::write_shell_package(repo_);
    env_.set("XDG_CONFIG_HOME", (repo_.root() / "config").c_str());
    forget();
  }

  Score scored(const std::string& id) {
    auto score = of(root(), id);
    EXPECT_TRUE(score.has_value()) << score.error();
    return score ? *score : Score{};
  }
  double shell_weight(const Score& score) {
    return score.report.at("config").at("rules").at("shell-invocation").at("weight").get<double>();
  }
  std::string root() const { return repo_.root().string(); }

  WithoutTevoVariables clean_;
  Repo repo_;
  testing_support::Environment env_;
};

TEST_F(Scoring, AnswersAgainFromTheCacheUntilTheRulesChange) {
  const Score first = scored("tree:1");
  EXPECT_FALSE(first.cached);
  EXPECT_EQ(first.rules, std::nullopt);
  const Score again = scored("tree:1");
  EXPECT_TRUE(again.cached);
  EXPECT_EQ(again.report, first.report);
  EXPECT_EQ(again.ms, first.ms);
  EXPECT_FALSE(scored("tree:2").cached);  // another tree replaces it

  // Saving the global rules forgets the score, and the next one names their file.
  Dispatcher dispatcher;
  register_commands(dispatcher);
  const json rules = {{"rules", {{"shell-invocation", {{"weight", 50}}}}}};
  ASSERT_TRUE((*dispatcher.dispatch("save_global_rules", {{"rules", rules}}, Call{"main", nullptr})).has_value());
  const Score global = scored("tree:2");
  EXPECT_FALSE(global.cached);
  EXPECT_EQ(global.rules, (repo_.root() / "config" / "tevo" / "rules.json").string());
  EXPECT_EQ(shell_weight(global), 50);
}

// A rule file the listing does not hold (excluded from git, or the global one edited by
// hand) still changes the score when its bytes change.
TEST_F(Scoring, ScoresAgainWhenTheRuleFileChangesUnderTheSameTree) {
  repo_.write("tevo.json", R"({"rules": {"shell-invocation": {"weight": 30}}})");
  const Score first = scored("tree:1");
  EXPECT_EQ(first.rules, (repo_.root() / "tevo.json").string());
  EXPECT_EQ(shell_weight(first), 30);
  repo_.write("tevo.json", R"({"rules": {"shell-invocation": {"weight": 40}}})");
  const Score edited = scored("tree:1");
  EXPECT_FALSE(edited.cached);
  EXPECT_EQ(shell_weight(edited), 40);
}

// The file the scan used is named, even one the pipeline found by itself.
TEST_F(Scoring, NamesTheRuleFileTheScanUsed) {
  repo_.write(".tevo.json", R"({"rules": {"shell-invocation": {"weight": 20}}})");
  const Score score = scored("tree:1");
  EXPECT_EQ(score.rules, (repo_.root() / ".tevo.json").string());
  EXPECT_EQ(shell_weight(score), 20);
}

// A scan that began before the rules changed must not leave its old-rules score behind.
TEST_F(Scoring, AScanRacingARuleChangeKeepsNothing) {
  std::latch scanning(1);
  std::latch forgotten(1);
  int scans = 0;
  const scan::Scanner slow = [&](const fs::path& folder, const std::optional<fs::path>& rule_file) {
    ++scans;
    scanning.count_down();
    forgotten.wait();
    return scan::tree(folder, rule_file, scan::Quoting::none);
  };
  std::thread racing([&] { EXPECT_TRUE(of(root(), "tree:1", slow).has_value()); });
  scanning.wait();
  forget();
  forgotten.count_down();
  racing.join();
  const scan::Scanner counted = [&](const fs::path& folder, const std::optional<fs::path>& rule_file) {
    ++scans;
    return scan::tree(folder, rule_file, scan::Quoting::none);
  };
  const auto after = of(root(), "tree:1", counted);
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->cached);
  EXPECT_EQ(scans, 2);
}

TEST_F(Scoring, AFailedScanLeavesTheLastScore) {
  scored("tree:1");
  Repo empty("-empty");
  EXPECT_EQ(of(empty.root().string(), "tree:2"), fail("cargo metadata: no Cargo.toml anywhere in the snapshot"));
  EXPECT_TRUE(scored("tree:1").cached);

  Dispatcher dispatcher;
  register_commands(dispatcher);
  const auto answer = *dispatcher.dispatch("score_tree", {{"path", root()}, {"id", "tree:1"}}, Call{"main", nullptr});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->at("cached"), true);
  EXPECT_EQ(json(*answer).size(), 5U);
}

}  // namespace
}  // namespace tevo::app::scoring
