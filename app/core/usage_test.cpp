/*
 * Checks the window helpers on literal JSON, then the Reader on real files in a home folder made
 * for each test. The fixture writes files with chosen modification times, because these decide
 * which logs are looked at and, with the length, whether a cached reading is used again. One
 * Reader lives through a test, so a rewritten file must differ in length or time to be parsed
 * anew. Small builders make the JSON, with sizes exact to the byte where a test depends on them.
 */
#include "app/core/usage.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tevo::app::usage {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Window window(std::string label, std::optional<double> used, std::optional<std::int64_t> resets) {
  return {std::move(label), used, resets};
}

// Whole days come before hours and hours before minutes: 4320 is 3 days, 120 is 2 hours, and 90
// fits neither. Only 10080, seven days, is "Weekly"; 20160 is "14-day". A missing or zero length
// falls back on the slot's name.
TEST(UsageWindows, CodexLabelsByLength) {
  const struct {
    std::optional<std::uint64_t> minutes;
    bool primary;
    const char* label;
  } cases[] = {
      {std::nullopt, true, "Primary"}, {0, false, "Secondary"}, {300, true, "5-hour"}, {10080, false, "Weekly"},
      {1440, true, "1-day"},           {4320, true, "3-day"},    {90, true, "90-minute"}, {120, true, "2-hour"},
      {20160, true, "14-day"},         {1, true, "1-minute"},
  };
  for (const auto& c : cases) EXPECT_EQ(codex_label(c.minutes, c.primary), c.label) << c.label;
}

// Midnight at +02:00 is 22:00 UTC the day before, 7200 seconds less than 1735689600. A fraction of
// a second is cut off in text but refused in a number. The largest signed 64-bit value passes and
// one more does not; zero counts as no time in either form.
TEST(UsageWindows, TimestampsFromNumbersAndText) {
  const struct {
    const char* value;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"1735682400", 1735682400},
      {R"("2025-01-01T00:00:00+02:00")", 1735682400},
      {R"("2025-01-01T00:00:00.999Z")", 1735689600},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"1735682400.5", std::nullopt},
      {R"("1970-01-01T00:00:00Z")", std::nullopt},
      {R"("tomorrow")", std::nullopt},
      {"null", std::nullopt},
      {"[1735682400]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(timestamp(json::parse(c.value)), c.seconds) << c.value;
}

TEST(UsageWindows, ClaudeMembersThenScopedWindows) {
  // A share that is out of range or not a number keeps its window without a figure, while a member
  // that is not an object, such as "seven_day_sonnet": 5, gives no window. Scoped entries with a
  // blank name, another group or another kind add nothing.
  const json limits = json::parse(R"({
    "seven_day": {"used_percentage": 40, "resets_at": 1735689600},
    "five_hour": {"used_percentage": 12.5, "resets_at": "2025-01-01T00:00:00+02:00"},
    "seven_day_opus": {"used_percentage": 120},
    "seven_day_breakdown": {"used_percentage": 1},
    "seven_day_": {"used_percentage": -1},
    "seven_day_claude_code": {"used_percentage": "NaN"},
    "seven_day_sonnet": 5,
    "other": {"used_percentage": 3},
    "limits": [
      {"kind": "weekly_scoped", "group": "weekly", "scope": {"model": {"display_name": "  Opus "}}, "percent": 55, "resets_at": 1735700000},
      {"kind": "weekly_scoped", "group": "weekly", "scope": {"model": {"display_name": "Haiku"}}, "percent": 7.25},
      {"kind": "weekly_scoped", "group": "weekly", "scope": {"model": {"display_name": "   "}}, "percent": 1},
      {"kind": "weekly_scoped", "group": "daily", "scope": {"model": {"display_name": "Sonnet"}}, "percent": 1},
      {"kind": "session", "group": "weekly", "scope": {"model": {"display_name": "Sonnet"}}, "percent": 1},
      {"kind": "weekly_scoped", "group": "weekly", "scope": {"model": {"display_name": "haiku"}}, "percent": 101}
    ]
  })");
  // The order is not that of the text: five_hour comes before seven_day, then the longer names in
  // key order, then scoped windows that replaced none of them.
  const std::vector<Window> expected = {
      window("5-hour", 12.5, 1735682400),
      window("Weekly", 40.0, 1735689600),
      window("Weekly \u00B7 ", std::nullopt, std::nullopt),
      window("Weekly \u00B7 claude code", std::nullopt, std::nullopt),
      // The scoped Opus window takes the member's place, label and all.
      window("Weekly \u00B7 Opus", 55.0, 1735700000),
      // The second Haiku replaces the first, which was added after the members.
      window("Weekly \u00B7 haiku", std::nullopt, std::nullopt),
  };
  EXPECT_EQ(claude_windows(limits, "used_percentage"), expected);
  // The second argument names the member that holds the share; when the document uses the other
  // name, the window stays but its share is empty.
  EXPECT_EQ(claude_windows(json::parse(R"({"five_hour": {"utilization": 30}})"), "utilization"),
            std::vector<Window>{window("5-hour", 30.0, std::nullopt)});
  EXPECT_EQ(claude_windows(json::parse(R"({"five_hour": {"used_percentage": 30}})"), "utilization"),
            std::vector<Window>{window("5-hour", std::nullopt, std::nullopt)});
}

// A home folder of the test's own, with files written at chosen modification times.
class UsageFiles : public testing::Test {
 protected:
  UsageFiles() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps runs at the same time apart.
    home_ = fs::path(testing::TempDir()) / fmt::format("tevo-usage-{}-{}", test->name(), ::getpid());
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  ~UsageFiles() override { fs::remove_all(home_); }

  fs::path write(const fs::path& below_home, const std::string& text, std::int64_t seconds = 1735000000, long nanoseconds = 0) {
    const fs::path path = home_ / below_home;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are written
    // before set_time; a later write would change the modification time again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    set_time(path, seconds, nanoseconds);
    return path;
  }
  static void set_time(const fs::path& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  static std::string log_name(int day, const std::string& name) { return fmt::format(".codex/sessions/2025/01/{:02}/rollout-{}.jsonl", day, name); }

  Usage read(Provider provider) { return reader_.read(home_, provider); }

  fs::path home_;
  Reader reader_;
};

std::string status_line(double five_hour) {
  return fmt::format(R"({{"rate_limits": {{"five_hour": {{"used_percentage": {}, "resets_at": 1735689600}}}}}})", five_hour);
}

// `fetched` is text so that a case can put in a number no integer type carries, such as
// 1735000001000.5.
std::string claude_config(const std::string& fetched, double five_hour) {
  return fmt::format(R"({{"numStartups": 4, "cachedUsageUtilization": {{"fetchedAtMs": {}, "utilization": {{"five_hour": {{"utilization": {}}}}}}}}})",
                     fetched, five_hour);
}

TEST_F(UsageFiles, ClaudeFromTheStatusLineOrItsOwnCache) {
  const std::string status = ".config/tevo/usage/claude.json";
  EXPECT_EQ(to_json(read(Provider::claude)),
            nlohmann::ordered_json::parse(R"({"provider": "claude", "source": "unavailable", "observed_at": null, "windows": []})"));

  // The same millisecond: the status line wins.
  write(".claude.json", claude_config("1735000000999", 20));
  // 1735000000 s and 999000000 ns make 1735000000999 ms, the time in the configuration.
  write(status, status_line(10), 1735000000, 999'000'000);
  EXPECT_EQ(to_json(read(Provider::claude)), nlohmann::ordered_json::parse(R"({"provider": "claude", "source": "status_line",
      "observed_at": 1735000000, "windows": [{"label": "5-hour", "used_percent": 10.0, "resets_at": 1735689600}]})"));

  // The first case is fetched one millisecond after the status line, enough to win. A time that is
  // zero, negative or fractional, a missing utilization or trailing text rules the configuration
  // out. A share of 150 does not: the newer cache still wins, without a figure.
  const struct {
    std::string config;
    const char* source;
    std::optional<double> used;
  } cases[] = {
      {claude_config("1735000001000", 20), "cache", 20.0},
      {claude_config("0", 20), "status_line", 10.0},
      {claude_config("-4", 20), "status_line", 10.0},
      {claude_config("1735000001000.5", 20), "status_line", 10.0},  // a fraction spoils the document
      {claude_config("1735000001000", 150), "cache", std::nullopt},
      {R"({"cachedUsageUtilization": {"fetchedAtMs": 1735000001000}})", "status_line", 10.0},
      {R"({"cachedUsageUtilization": null})", "status_line", 10.0},
      {R"({"cachedUsageUtilization": {"fetchedAtMs": 1735000001000, "utilization": {}}} x)", "status_line", 10.0},
  };
  for (const auto& c : cases) {
    // The case's index moves the modification time on by a second, so no case is answered from the
    // cached reading of the one before.
    write(".claude.json", c.config, 1735000100 + static_cast<int>(&c - cases));
    const Usage usage = read(Provider::claude);
    EXPECT_EQ(usage.source, c.source) << c.config;
    ASSERT_EQ(usage.windows.size(), 1u) << c.config;
    EXPECT_EQ(usage.windows[0].used_percent, c.used) << c.config;
  }

  // A status-line file that is a link gives nothing; nor does one from before the epoch.
  fs::remove(home_ / ".claude.json");
  fs::remove(home_ / status);
  write("elsewhere.json", status_line(10));
  fs::create_symlink(home_ / "elsewhere.json", home_ / status);
  EXPECT_EQ(read(Provider::claude).source, "unavailable");
  fs::remove(home_ / status);
  write(status, status_line(10), -10);
  EXPECT_EQ(read(Provider::claude).source, "unavailable");
  write(status, R"({"rate_limits": null})");
  EXPECT_EQ(read(Provider::claude).source, "unavailable");
  // Both this file and the one before carry the default time, but 19 bytes against 21 make it
  // another version. An empty object is a reading without windows, unlike the null above.
  write(status, R"({"rate_limits": {}})");
  EXPECT_EQ(to_json(read(Provider::claude))["windows"], json::array());

  for (const Provider other : {Provider::grok, Provider::kimi, Provider::gemini}) {
    EXPECT_EQ(to_json(read(other))["source"], "unavailable");
  }
}

// `secondary` is put in right after the primary window and must bring its own leading comma.
std::string event(const std::string& time, double used, const std::string& secondary = "") {
  return fmt::format(R"({{"timestamp": "{}", "type": "event_msg", "payload": {{"type": "token_count", "rate_limits": {{"primary": {{"used_percent": {}, "window_minutes": 300, "resets_at": 1735689600}}{}}}}}}})",
                     time, used, secondary) + "\n";
}

// An irrelevant line exactly `length` bytes long, its line feed included.
std::string filler(std::size_t length) {
  // `length` must cover the 72 bytes of `start` and `end`, or the unsigned subtraction wraps. The
  // line has no timestamp, so event_reading gives nothing for it.
  const std::string start = R"({"type": "event_msg", "payload": {"type": "agent_message", "text": ")";
  const std::string end = "\"}}\n";
  return start + std::string(length - start.size() - end.size(), 'x') + end;
}

TEST_F(UsageFiles, CodexTheNewestEventOfTheNewestLogs) {
  EXPECT_EQ(read(Provider::codex).source, "unavailable");
  // The first line has the latest usable time, so the winner is not the last event in the file.
  // After it come an older event, broken JSON, a numeric timestamp, and a negative length that
  // spoils an event with a later time. The last line lacks its final 9 bytes, line feed included,
  // and is not parsed.
  write(log_name(1, "a"), event("2025-01-01T00:00:01.999Z", 10, R"(, "secondary": {"window_minutes": 10080, "used_percent": 50})") +
                              event("2025-01-01T00:00:00Z", 99) + R"({"not json)" "\n" +
                              R"({"timestamp": 5, "type": "event_msg", "payload": {"type": "token_count", "rate_limits": {}}})" "\n" +
                              R"({"timestamp": "2025-01-01T00:00:09Z", "type": "event_msg", "payload": {"type": "token_count", "rate_limits": {"primary": {"window_minutes": -1}}}})" "\n" +
                              event("2025-01-01T00:00:30Z", 77).substr(0, event("x", 77).size() + 10));  // still being written
  EXPECT_EQ(to_json(read(Provider::codex)), nlohmann::ordered_json::parse(R"({"provider": "codex", "source": "session",
      "observed_at": 1735689601, "windows": [{"label": "5-hour", "used_percent": 10.0, "resets_at": 1735689600},
      {"label": "Weekly", "used_percent": 50.0, "resets_at": null}]})"));

  // An event with neither window is still a reading.
  write(log_name(1, "b"), R"({"timestamp": "2025-01-02T00:00:00Z", "type": "event_msg", "payload": {"type": "token_count", "rate_limits": {}}})" "\n",
        1735000001);
  // Log b wins by its event, one day later: 1735689600 + 86400 = 1735776000. The windows of log a
  // are not carried over.
  EXPECT_EQ(to_json(read(Provider::codex)),
            nlohmann::ordered_json::parse(R"({"provider": "codex", "source": "session", "observed_at": 1735776000, "windows": []})"));
}

TEST_F(UsageFiles, CodexLooksAtSixteenLogsAndNeverThroughLinks) {
  // The oldest of 17 logs has the newest event, and is not looked at; nor is a link.
  for (int i = 0; i < 17; ++i) {
    // Log 0 has the oldest file time but second 59 in its event; each of the others has its own
    // number as both second and share, so log 16 must win.
    write(log_name(1 + i % 3, fmt::format("{:02}", i)), event(fmt::format("2025-01-01T00:00:{:02}Z", i == 0 ? 59 : i), i),
          1735000000 + i);
  }
  write("elsewhere.jsonl", event("2025-06-01T00:00:00Z", 1));
  fs::create_symlink(home_ / "elsewhere.jsonl", home_ / log_name(3, "zz-link"));
  write(".codex/sessions/2025/01/xx/rollout-skipped.jsonl", event("2025-06-01T00:00:00Z", 2));
  write(".codex/sessions/2025/01/rollout-shallow.jsonl", event("2025-06-01T00:00:00Z", 3));
  write(".codex/sessions/2025/01/01/notes.jsonl", event("2025-06-01T00:00:00Z", 4));
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 16.0);

  // Two logs with the same newest time: the one later in newest-first order wins.
  write(log_name(5, "newer"), event("2025-03-01T00:00:00Z", 40), 1735000100);
  // This file is a second older, so it comes later in the sorted list, and an equal event time is
  // enough to replace the reading held.
  write(log_name(5, "older"), event("2025-03-01T00:00:00Z", 41), 1735000099);
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 41.0);
}

TEST_F(UsageFiles, CodexLogsAreReadFromTheirEnd) {
  // The only usage event lies more than 64 KiB before the end: found by doubling.
  const fs::path log = write(log_name(1, "long"), event("2025-01-01T00:00:00Z", 33) + filler(70000) + filler(70000));
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 33.0);

  // The newest event starts exactly 64 KiB before the end, an older one after it: the line is
  // whole and counts.
  const std::string newest = event("2025-02-01T00:00:00Z", 44);
  const std::string older = event("2025-01-15T00:00:00Z", 45);
  const std::string tail = newest + older + filler(65536 - newest.size() - older.size());
  ASSERT_EQ(tail.size(), 65536u);
  fs::remove(log);
  // The file has 300 + 65536 = 65836 bytes, so reading starts at 65836 - 65536 - 1 = 299, the
  // filler's line feed. Dropping just that byte leaves the newest line whole.
  write(log_name(1, "edge"), filler(300) + tail);
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 44.0);
  // One byte more before it, and the window starts inside that line: it is partial, so the
  // older event is the newest found in the first 64 KiB.
  write(log_name(1, "edge"), filler(300) + newest.substr(0, newest.size() - 1) + "y\n" + older + filler(65536 - newest.size() - older.size()),
        1735000001);
  // At 65837 bytes reading starts at 300, the first byte of the lengthened line, and the search
  // for a line feed drops that line to its end.
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 45.0);
}

TEST_F(UsageFiles, EachVersionOfALogIsParsedOnce) {
  // The shares 10 and 20 print with two digits each, so the rewrite below has the same length. The
  // file system must store times to the nanosecond for the step from 5 to 6 to show.
  const fs::path log = write(log_name(1, "a"), event("2025-01-01T00:00:00Z", 10) + filler(100), 1735000000, 5);
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 10.0);
  // Same length, same time: the cached reading stands, though the bytes changed.
  write(log_name(1, "a"), event("2025-01-01T00:00:00Z", 20) + filler(100), 1735000000, 5);
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 10.0);
  // Another nanosecond is another version.
  set_time(log, 1735000000, 6);
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 20.0);
  // Replaced by a shorter log at the same time.
  write(log_name(1, "a"), event("2025-01-01T00:00:00Z", 30), 1735000000, 6);
  // Without the filler the log is 100 bytes shorter, and the length alone makes it another
  // version.
  EXPECT_EQ(read(Provider::codex).windows.at(0).used_percent, 30.0);
}

}  // namespace
}  // namespace tevo::app::usage
