/*
 * Checks how scoring rules are resolved: built-in values, then a rule file's patches, then
 * environment overrides, then range checks. Tests enter this chain at different points:
 * `ConfigFile::parse` for reading alone, `apply_file` for patching alone, `from_text` for the
 * chain without disk access, and `resolve` for the file search as well. Expected messages are
 * mostly compared as whole strings, so rewording an error or warning in the engine breaks tests
 * here. Variables normally come from tables made by `environment_of`, which keeps the caller's
 * shell out of the results; one test changes the real process environment and restores it. Files
 * live in a temporary folder that goes away with the test.
 */
#include "engine/score/config.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tevo::score {
namespace {

namespace fs = std::filesystem;

// An environment with nothing set. Passing it instead of the default argument keeps TEVO_
// variables in the developer's shell from changing a result.
const Environment no_env = environment_of({});

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  // `mkdtemp` overwrites the six X characters in the buffer it is given, so the pattern is a
  // mutable string and `path_` is taken from it only after the call succeeds.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tevo-config-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // The `error_code` overload of `remove_all` reports a failed removal through its argument
  // instead of throwing; an exception leaving a destructor would end the whole test run.
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would hold the same path, and the first of the two to be destroyed would delete the
  // folder under the other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }

  // Writes `text` to `relative`, creating the folders on the way.
  fs::path write(const fs::path& relative, std::string_view text) const {
    // `relative` must not be absolute: `operator/` drops the left side when the right side is an
    // absolute path, and the file would land outside the folder.
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned. Binary mode keeps the bytes exact, which the
    // NUL and Latin-1 cases rely on.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  fs::path path_;
};

// Sets one variable of the process environment, or unsets it, and restores it on leaving.
class ScopedVariable {
 public:
  // An absent `value` unsets the variable, while an empty string sets it to empty; the two are
  // different states to a lookup.
  ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // The old value is copied into a string before anything is changed, because the pointer from
    // `getenv` may stop being valid after the `setenv` below.
    if (const char* before = std::getenv(name_.c_str())) before_ = before;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  // Runs also when an ASSERT macro returns early from the test, so a failing test does not pass
  // its variables on to the next one in the same process.
  ~ScopedVariable() {
    if (before_) {
      ::setenv(name_.c_str(), before_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  // Not copyable, since two owners would each write the old value back, the later one possibly
  // over a newer setting.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  // Empty when the variable was not set at construction; the destructor then unsets it rather than
  // leaving it set to an empty string.
  std::optional<std::string> before_;
};

// Pins the catalogue number by number. A change to a default weight or threshold has to be made in
// this table too.
TEST(Catalogue, HoldsTheEighteenRulesWithTheirThresholds) {
  const struct {
    const char* id;
    const char* category;
    double weight, free, full;
  } rows[] = {
      {"result-string-density", "quality", 30, 1, 20},
      {"broad-lint-silencing", "quality", 25, 0.3, 2},
      {"duplicated-bodies", "quality", 10, 0.5, 3},
      {"undocumented-suppressions", "quality", 10, 1, 6},
      {"exit-in-library", "containment", 30, 1, 15},
      {"bare-string-params", "legibility", 20, 0.12, 0.35},
      {"unproven-spawn-targets", "legibility", 30, 0.2, 0.8},
      {"env-controlled-spawn", "security", 30, 0, 2},
      {"shell-invocation", "security", 20, 0, 1},
      {"shell-argument-unchecked", "security", 30, 0, 1},
      {"discarded-check", "security", 30, 0, 1},
      {"default-allow-dispatch", "security", 25, 0, 1},
      {"permission-granting-argument", "security", 25, 0, 1},
      {"unbounded-send-sync", "security", 30, 0, 1},
      {"hand-built-json", "quality", 10, 0, 2},
      {"oversized-files", "modularity", 25, 3.5, 12},
      {"oversized-line-share", "modularity", 15, 0.7, 0.95},
      {"crate-type-scatter", "modularity", 10, 0.2, 1.5},
  };
  const auto rules = defaults();
  // Equal sizes, together with the lookup of each distinct id below, prove that the two sets of
  // ids are the same: an extra rule fails here, a renamed one fails in the loop.
  ASSERT_EQ(rules.size(), std::size(rows));
  for (const auto& row : rows) {
    // Stops the test before `at` would throw on an absent id, and names the id that is missing.
    ASSERT_TRUE(rules.contains(row.id)) << row.id;
    const Rule& rule = rules.at(row.id);
    EXPECT_EQ(rule.category, row.category) << row.id;
    EXPECT_EQ(rule.weight, row.weight) << row.id;
    EXPECT_EQ(rule.free, row.free) << row.id;
    EXPECT_EQ(rule.full, row.full) << row.id;
    EXPECT_EQ(rule.language, "rust") << row.id;
    // One rule is off by default, so the expected value is true for each id except
    // `unbounded-send-sync`.
    EXPECT_EQ(rule.enabled, std::string_view(row.id) != "unbounded-send-sync") << row.id;
    // The two `oversized-` rules have one parameter, `max_lines` at 1000; the other sixteen must
    // have an empty map, so a stray parameter fails as well.
    const bool sized = std::string_view(row.id).starts_with("oversized-");
    const std::map<std::string, double> expected_params =
        sized ? std::map<std::string, double>{{"max_lines", 1000}} : std::map<std::string, double>{};
    EXPECT_EQ(rule.params, expected_params) << row.id;
    EXPECT_FALSE(rule.describes.empty()) << row.id;
    EXPECT_FALSE(rule.remedy.empty()) << row.id;
  }
  // 43 characters reach just past the first sentence: 39 up to its full stop, then a space and
  // "den". That shows the quotes inside the remedy survive and that more text follows.
  EXPECT_EQ(rules.at("undocumented-suppressions").remedy.substr(0, 43),
            R"(Add reason = "..." to each suppression. den)");
  EXPECT_TRUE(rules.at("unbounded-send-sync")
                  .remedy.ends_with("off until you turn it on: tevo config enable unbounded-send-sync."));
  EXPECT_EQ(rules.at("oversized-files").describes,
            "files longer than max_lines, per 10k lines \u2014 a house standard, not a fact");
}

// The baseline for the other tests: resolution with no input must equal `built_in()` in each
// member, warnings included.
TEST(Config, WithNoFileAndNoVariablesIsTheCatalogue) {
  TempFolder root;
  // The search climbs from the start folder, so a stray rule file in the system's temporary folder
  // would be applied and the comparison would fail for an outside reason. The loop ends at the
  // root, whose path has no relative part; testing for an empty path would never end, as the
  // parent of "/" is "/".
  for (fs::path up = root.path(); up.has_relative_path(); up = up.parent_path()) {
    if (fs::exists(up / "tevo.json") || fs::exists(up / ".tevo.json")) {
      GTEST_SKIP() << "a rule file above " << root.path() << " would be found";
    }
  }
  auto config = Config::resolve(std::nullopt, root.path(), no_env);
  // The streamed part runs only when the assertion fails, so `error()` is not called on a result
  // that holds a value. The same pattern is used throughout.
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(*config, Config::built_in());
  EXPECT_EQ(config->rules, defaults());
  EXPECT_FALSE(config->config_path.has_value());
  for (const auto& [id, origin] : config->origins) EXPECT_EQ(origin, Origin::Default) << id;

  const auto json = config_json(*config);
  // Compared as dumped text because the JSON library treats 1 and 1.0 as equal; the text shows
  // that the version is written as an integer.
  EXPECT_EQ(json["version"].dump(), "1");
  EXPECT_TRUE(json["config_path"].is_null());
  EXPECT_TRUE(json["min_score"].is_null());
  EXPECT_EQ(json["exclude"].dump(), "[]");
  EXPECT_EQ(json["rules"].size(), 18u);
  EXPECT_EQ(json["rules"]["unbounded-send-sync"]["enabled"], false);
  // The dump must read 1000.0 and not 1000: parameters are doubles and keep their point in the
  // report, even when whole.
  EXPECT_EQ(json["rules"]["oversized-files"]["params"].dump(), R"({"max_lines":1000.0})");
  EXPECT_EQ(json["rules"]["oversized-line-share"]["params"].dump(), R"({"max_lines":1000.0})");
  // Fixes the full shape of one rule in the report. Keys come out in alphabetical order, and
  // `source` is taken from the config's `origins`, not from the rule itself.
  EXPECT_EQ(json["rules"]["shell-invocation"].dump(),
            R"({"category":"security","describes":"spawning a shell, which turns an argument )"
            R"(into a command, per 10k lines","enabled":true,"free":0.0,"full":1.0,)"
            R"("language":"rust","params":{},"remedy":"Pass the program and its arguments )"
            R"(directly rather than through a shell. A shell turns an argument into a command.",)"
            R"("source":"default","weight":20.0})");
  // 0.12 has no exact binary form; the dump must give the short text that reads back to the same
  // double, not a long run of digits.
  EXPECT_EQ(json["rules"]["bare-string-params"]["free"].dump(), "0.12");
}

// The order of precedence is explicit file, then TEVO_CONFIG, then the upward search, where the
// nearer folder wins and, within one folder, `tevo.json` comes before `.tevo.json`.
TEST(Config, FindsTheRuleFileFromExplicitPathVariableOrSearch) {
  // Each candidate file sets its own min_score, which tells which one was applied.
  const struct {
    const char* name;
    // A score of 0 stands for a file with no text. Such a file is there for its place in the tree,
    // and reading it as a rule file would fail, since empty text does not parse.
    std::vector<std::pair<const char*, int>> files;  // path under the folder, min_score
    const char* explicit_file;                       // under the folder, or null
    const char* variable;                            // TEVO_CONFIG under the folder, or null
    // One case gives the start as "repo/". A path with a trailing slash has "repo" itself as its
    // parent, so the search has to cope with that form.
    const char* start;
    int expected;
    const char* expected_path;
  } cases[] = {
      {"tevo.json at the root", {{"repo/tevo.json", 1}}, nullptr, nullptr, "repo", 1,
       "repo/tevo.json"},
      {"tevo.json before .tevo.json", {{"repo/.tevo.json", 2}, {"repo/tevo.json", 1}}, nullptr,
       nullptr, "repo", 1, "repo/tevo.json"},
      {".tevo.json alone", {{"repo/.tevo.json", 2}}, nullptr, nullptr, "repo", 2,
       "repo/.tevo.json"},
      {"parent folder when the root has none", {{"tevo.json", 3}, {"repo/src/x.rs", 0}}, nullptr,
       nullptr, "repo", 3, "tevo.json"},
      {"nearest folder wins", {{"tevo.json", 3}, {"repo/.tevo.json", 2}}, nullptr, nullptr,
       "repo/", 2, "repo/.tevo.json"},
      {"a folder named tevo.json is passed over", {{"repo/tevo.json/x", 0}, {"repo/.tevo.json", 2}},
       nullptr, nullptr, "repo", 2, "repo/.tevo.json"},
      {"explicit file over search", {{"repo/tevo.json", 1}, {"elsewhere.json", 4}},
       "elsewhere.json", nullptr, "repo", 4, "elsewhere.json"},
      {"variable over search", {{"repo/tevo.json", 1}, {"named.json", 5}}, nullptr, "named.json",
       "repo", 5, "named.json"},
      {"explicit file over variable", {{"named.json", 5}, {"elsewhere.json", 4}},
       "elsewhere.json", "named.json", "repo", 4, "elsewhere.json"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    // Needed where no listed file lies under "repo", as in "explicit file over variable";
    // otherwise the start folder would not exist.
    fs::create_directories(folder.path() / "repo");
    for (const auto& [path, min_score] : c.files) {
      folder.write(path, min_score ? "{\"min_score\": " + std::to_string(min_score) + "}" : "");
    }
    // TEVO_CONFIG is given as an absolute path, so the result does not depend on the working
    // directory of the test run.
    std::map<std::string, std::string> variables;
    if (c.variable) variables["TEVO_CONFIG"] = (folder.path() / c.variable).string();
    std::optional<fs::path> explicit_file;
    if (c.explicit_file) explicit_file = folder.path() / c.explicit_file;

    auto config =
        Config::resolve(explicit_file, folder.path() / c.start, environment_of(variables));
    ASSERT_TRUE(config.has_value()) << c.name << ": " << config.error();
    EXPECT_EQ(config->min_score, std::optional<std::uint32_t>(c.expected)) << c.name;
    EXPECT_EQ(config->config_path, folder.path() / c.expected_path) << c.name;
    // Stricter than the line above: two paths compare equal by their elements, so a doubled
    // separator would pass there, but this compares the reported text.
    EXPECT_EQ(config_json(*config)["config_path"], (folder.path() / c.expected_path).string())
        << c.name;
  }
}

// Failures from `resolve` start with the path of the file, whichever step refused it: reading,
// parsing or applying. `parse` itself gives no path, so the prefix has to be added on the way out.
TEST(Config, ReportsAnUnreadableOrInvalidFileWithItsPath) {
  TempFolder folder;
  // A good rule file waits in the start folder. If a missing TEVO_CONFIG file fell back to the
  // search, resolution would succeed and the case would fail.
  folder.write("repo/tevo.json", R"({"min_score": 1})");
  const fs::path missing = folder.path() / "missing.json";
  const fs::path bad_json = folder.write("bad.json", "{\n  \"version\": 1,\n}");
  const fs::path repeated = folder.write("repeated.json", R"({"version": 1, "version": 1})");
  // The byte E9 opens a three-byte sequence in UTF-8, but a plain quote follows it, so the text is
  // not valid UTF-8 although its JSON structure is sound.
  const fs::path latin1 = folder.write("latin1.json", "{\"exclude\": [\"caf\xE9\"]}");
  const fs::path newer = folder.write("newer.json", R"({"version": 2})");
  const fs::path unknown = folder.write("unknown.json", R"({"rules": {"no-such-rule": {}}})");
  const fs::path fifo = folder.path() / "fifo.json";
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait for
  // ever. The file type must be checked before the open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The padding alone is 1,048,576 bytes, the limit itself; the 17 bytes of JSON around it push
  // the file over. It is well formed, so size is the one reason to refuse it.
  const fs::path huge = folder.write("huge.json", R"({"exclude": [")" + std::string(1 << 20, 'x') + R"("]})");
  // The NUL is added as a `char`, because a literal turned into a string would end at it. The
  // object before it takes 13 columns, which puts the NUL at column 14.
  const fs::path after_nul = folder.write("nul.json", std::string(R"({"version":1})") + '\0' + "garbage");
  // 200,000 bytes stay below the size limit, so the depth check is what answers. Each bracket
  // opens one level, so the 65th column is the first beyond 64 levels.
  const fs::path deep = folder.write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
  const fs::path start = folder.path() / "repo";

  const struct {
    const char* name;
    std::optional<fs::path> explicit_file;
    std::map<std::string, std::string> variables;
    std::string expected;
  } cases[] = {
      {"variable naming a missing file does not fall back to the search", std::nullopt,
       {{"TEVO_CONFIG", missing.string()}}, missing.string() + ": No such file or directory"},
      {"explicit missing file", missing, {}, missing.string() + ": No such file or directory"},
      {"a folder", folder.path(), {}, folder.path().string() + ": Is a directory"},
      {"not JSON", bad_json, {},
       bad_json.string() + ": parse error at line 3, column 1: syntax error while parsing object "
                           "key - unexpected '}'; expected string literal"},
      {"a key given twice", repeated, {}, repeated.string() + ": duplicate field `version`"},
      {"not UTF-8", latin1, {}, latin1.string() + ": the file is not valid UTF-8"},
      {"version 2", newer, {},
       newer.string() + ": config version 2 is newer than this build understands (1)"},
      {"unknown rule", unknown, {},
       unknown.string() +
           ": no rule named 'no-such-rule'. Run `tevo score --explain` for the list."},
      // Files that are no rule file: each would hang, grow without end or crash the reader.
      {"a FIFO", fifo, {}, fifo.string() + ": not a regular file"},
      {"a device", fs::path("/dev/zero"), {}, "/dev/zero: not a regular file"},
      {"over 1 MiB", huge, {}, huge.string() + ": the file is larger than 1 MiB"},
      {"text after a NUL byte", after_nul, {}, after_nul.string() + ": a NUL byte at line 1, column 14"},
      {"nested 100 000 deep", deep, {}, deep.string() + ": nesting deeper than 64 levels at line 1, column 65"},
  };
  for (const auto& c : cases) {
    auto config = Config::resolve(c.explicit_file, start, environment_of(c.variables));
    ASSERT_FALSE(config.has_value()) << c.name;
    EXPECT_EQ(config.error(), c.expected) << c.name;
  }
}

// The object form and the positional array form must give equal values, apart from `ignored`, as
// the array sample has no unknown members.
TEST(ConfigFile, ReadsObjectAndArrayFormsAlike) {
  // `font_size` appears twice inside `editor` without harm: repeated keys are refused only in
  // objects the reader takes values from.
  const auto object = ConfigFile::parse(R"({
    "exclude": ["vendor/"],
    "editor": {"font_size": 13, "font_size": 14},
    "future": [1, 2, 3],
    "rules": {
      "oversized-files": {"params": {"max_lines": 1500}, "why": "house style"},
      "shell-invocation": {"enabled": false, "weight": null}
    },
    "version": 1
  })");
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->version, 1u);
  EXPECT_EQ(object->exclude, std::vector<std::string>{"vendor/"});
  EXPECT_FALSE(object->min_score.has_value());
  ASSERT_EQ(object->rules.size(), 2u);
  EXPECT_EQ(object->rules.at("oversized-files").params,
            (std::map<std::string, double>{{"max_lines", 1500}}));
  // The sample gives `weight` as null, and the result must equal a patch with `enabled` alone, so
  // null means the same as leaving the member out.
  RulePatch disable;
  disable.enabled = false;
  EXPECT_EQ(object->rules.at("shell-invocation"), disable);

  // A rule's array is read by position: weight, free, full, enabled, category, params. Nulls hold
  // the places before the value that is meant, so five of them precede `max_lines`.
  const auto array = ConfigFile::parse(R"([1,
    {"oversized-files": [null, null, null, null, null, {"max_lines": 1500}],
     "shell-invocation": [null, null, null, false]},
    null, ["vendor/"]])");
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(object->ignored, std::vector<std::string>{"future"});  // `editor` and `why` have readers
  // Equality covers `ignored` too, and the object form recorded `future` there, so the list is
  // cleared on a copy before the two forms are compared.
  ConfigFile read_alike = *object;
  read_alike.ignored.clear();
  EXPECT_EQ(*array, read_alike);

  // The id "x" is not in the catalogue, yet parsing succeeds. Ids are checked in `apply_file`,
  // which knows the rules; the reader checks shape and types only.
  const auto patch = ConfigFile::parse(R"({"rules": {"x": [1, 2.5, 3, true, "speed", {"a": 1}]}})");
  ASSERT_TRUE(patch.has_value()) << patch.error();
  EXPECT_EQ(patch->rules.at("x"), (RulePatch{1, 2.5, 3, true, "speed", {{"a", 1}}}));

  // Trailing elements may be left out: with two of four given, `min_score` stays absent and
  // `exclude` stays empty.
  const auto shorter = ConfigFile::parse(R"([1, {}])");
  ASSERT_TRUE(shorter.has_value()) << shorter.error();
  ConfigFile version_only;
  version_only.version = 1;
  EXPECT_EQ(*shorter, version_only);
}

// Type errors name the member by its path from the top, such as `rules.a.weight`, while a repeated
// key is reported by its own name. 4294967296 is one more than an unsigned 32-bit integer holds,
// and 1.0 is refused for being a float although its value is whole.
TEST(ConfigFile, RefusesWhatItCannotRead) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"version": 1, "rules": {}, "version": 1})", "duplicate field `version`"},
      {R"({"rules": {"a": {}, "a": {}}})", "duplicate field `a`"},
      {R"({"rules": {"a": {"weight": 1, "weight": 2}}})", "duplicate field `weight`"},
      {R"({"rules": {"a": {"params": {"n": 1, "n": 2}}}})", "duplicate field `n`"},
      {R"({"version": -1})", "`version` must be an unsigned 32-bit integer"},
      {R"({"version": 1.0})", "`version` must be an unsigned 32-bit integer"},
      {R"({"version": 4294967296})", "`version` must be an unsigned 32-bit integer"},
      {R"({"min_score": "70"})", "`min_score` must be an unsigned 32-bit integer or null"},
      {R"({"exclude": "vendor/"})", "`exclude` must be an array of strings"},
      {R"({"exclude": [1]})", "`exclude` must be an array of strings"},
      {R"({"rules": []})", "`rules` must be an object"},
      {R"({"rules": {"a": 1}})", "`rules.a` must be an object or an array"},
      {R"({"rules": {"a": {"weight": "30"}}})", "`rules.a.weight` must be a number"},
      {R"({"rules": {"a": {"enabled": 1}}})", "`rules.a.enabled` must be true or false"},
      {R"({"rules": {"a": {"category": 1}}})", "`rules.a.category` must be a string"},
      {R"({"rules": {"a": {"params": {"n": "1"}}}})", "`rules.a.params.n` must be a number"},
      {R"({"rules": {"a": [1, 2, 3, true, "c", {}, 7]}})",
       "`rules.a` has 7 elements; a rule's array holds at most 6 (weight, free, full, enabled, "
       "category, params)"},
      {R"([1, {}, null, [], 5])",
       "the rule file's array has 5 elements; it holds at most 4 (version, rules, min_score, "
       "exclude)"},
      {R"("rules")", "a rule file must be a JSON object or array"},
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
           "input; expected '[', '{', or a literal"},
      {R"({"version": 1} x)",
       "parse error at line 1, column 16: syntax error while parsing value - invalid literal; "
       "last read: '1} x'; expected end of input"},
      {R"([1, {"a": {}, "a": {}}])", "duplicate field `a`"},
      {R"([1, {"a": [1, 2, 3, true, "c", {"n": 1, "n": 1}]}])", "duplicate field `n`"},
  };
  for (const auto& c : cases) {
    const auto file = ConfigFile::parse(c.text);
    ASSERT_FALSE(file.has_value()) << c.text;
    EXPECT_EQ(file.error(), c.expected) << c.text;
  }
}

// Works on `apply_file` directly, with no environment step and no validation after it.
TEST(Config, AppliesAFilePatchField) {
  Config config = Config::built_in();
  // Values are put in place first so the checks can tell replacement from merging: the file has no
  // `min_score`, which clears the 50, and its `exclude` list takes the place of "old/" instead of
  // joining it.
  config.min_score = 50;
  config.exclude = {"old/"};
  auto file = ConfigFile::parse(R"({
    "version": 1,
    "rules": {
      "shell-invocation": {"weight": 12.5, "free": 0.5, "full": 4, "enabled": false,
                           "category": "danger", "params": {"depth": 2}},
      "oversized-files": {"params": {"max_lines": 1500}}
    },
    "exclude": ["vendor/", "target/"]
  })");
  ASSERT_TRUE(file.has_value()) << file.error();
  ASSERT_TRUE(config.apply_file(*file, "tevo.json").has_value());

  const Rule& shell = config.rules.at("shell-invocation");
  EXPECT_EQ(shell.weight, 12.5);
  EXPECT_EQ(shell.free, 0.5);
  EXPECT_EQ(shell.full, 4);
  EXPECT_FALSE(shell.enabled);
  EXPECT_EQ(shell.category, "danger");
  // `depth` is no parameter of this rule in the catalogue, but the patch still stores it; the user
  // gets a warning, not an error.
  EXPECT_EQ(shell.params, (std::map<std::string, double>{{"depth", 2}}));
  EXPECT_EQ(config.rules.at("oversized-files").params,
            (std::map<std::string, double>{{"max_lines", 1500}}));
  EXPECT_EQ(config.origins.at("shell-invocation"), Origin::Config);
  EXPECT_EQ(config.origins.at("oversized-files"), Origin::Config);
  EXPECT_EQ(config.origins.at("hand-built-json"), Origin::Default);
  // A rule the file does not mention keeps both its settings and its Default origin.
  EXPECT_EQ(config.rules.at("hand-built-json"), defaults().at("hand-built-json"));
  EXPECT_FALSE(config.min_score.has_value()) << "an absent min_score clears the one in force";
  EXPECT_EQ(config.exclude, (std::vector<std::string>{"vendor/", "target/"}));
  EXPECT_EQ(config_json(config)["rules"]["shell-invocation"]["source"], "config");
}

TEST(Config, StopsAFileAtANewerVersionOrAnUnknownRule) {
  // Version 2 changes nothing, not even the rules listed before the check could matter.
  Config newer = Config::built_in();
  auto v2 = ConfigFile::parse(R"({"version": 2, "rules": {"shell-invocation": {"weight": 1}},
                                  "min_score": 9})");
  // Parsing accepts version 2. The refusal belongs to `apply_file`, so the message can carry the
  // label.
  ASSERT_TRUE(v2.has_value());
  auto refused = newer.apply_file(*v2, "tevo.json");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "tevo.json: config version 2 is newer than this build understands (1)");
  // Compares the whole config, so a changed rule, origin, warning or minimum score would show.
  EXPECT_EQ(newer, Config::built_in());

  // Patches are applied in id order; those before the unknown id stay, those after do not.
  Config partial = Config::built_in();
  // The text lists the rules out of order on purpose. They are applied as the map sorts them:
  // `bare-string-params`, `nope`, `shell-invocation`, `zzz-later`. So the weight 5 is in place
  // when `nope` stops the run, and `shell-invocation` keeps its 20.
  auto unknown = ConfigFile::parse(R"({"rules": {"zzz-later": {}, "bare-string-params": {"weight": 5},
                                       "shell-invocation": {"weight": 1}, "nope": {}}})");
  ASSERT_TRUE(unknown.has_value());
  auto stopped = partial.apply_file(*unknown, "label");
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "label: no rule named 'nope'. Run `tevo score --explain` for the list.");
  // After a failure the config is partly patched. A caller using `apply_file` directly should
  // discard it rather than go on with it.
  EXPECT_EQ(partial.rules.at("bare-string-params").weight, 5);
  EXPECT_EQ(partial.origins.at("bare-string-params"), Origin::Config);
  EXPECT_EQ(partial.rules.at("shell-invocation").weight, 20);

  // An unknown member, unlike an unknown rule id, does not stop resolution.
  auto accepted = Config::from_text(R"({"version": 1, "unknown": true})", no_env);
  EXPECT_TRUE(accepted.has_value());
}

// Variable names are the rule id in capitals with dashes turned to underscores, followed by the
// setting. `enabled` takes "1", "true" or "yes" in the letter cases tried here as on; "on" and an
// empty value switch the rule off without an error, unlike a number that does not parse.
TEST(Config, EnvironmentOverridesRules) {
  const struct {
    const char* name;
    std::map<std::string, std::string> variables;
    const char* rule;
    double weight, free, full;
    bool enabled;
    // Env marks that a variable was read, not that it changed something: a weight of 20 set over
    // the default 20 still counts. A variable that is never read leaves the origin at Default, and
    // its value "x" raises no error.
    Origin origin;
  } cases[] = {
      {"numbers", {{"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "12.5"},
                   {"TEVO_RULE_SHELL_INVOCATION_FREE", "+0.5"},
                   {"TEVO_RULE_SHELL_INVOCATION_FULL", "4e0"}},
       "shell-invocation", 12.5, 0.5, 4, true, Origin::Env},
      {"enabled Yes", {{"TEVO_RULE_UNBOUNDED_SEND_SYNC_ENABLED", "Yes"}}, "unbounded-send-sync",
       30, 0, 1, true, Origin::Env},
      {"enabled TRUE", {{"TEVO_RULE_UNBOUNDED_SEND_SYNC_ENABLED", "TRUE"}}, "unbounded-send-sync",
       30, 0, 1, true, Origin::Env},
      {"enabled 1", {{"TEVO_RULE_UNBOUNDED_SEND_SYNC_ENABLED", "1"}}, "unbounded-send-sync", 30,
       0, 1, true, Origin::Env},
      {"enabled on disables", {{"TEVO_RULE_SHELL_INVOCATION_ENABLED", "on"}}, "shell-invocation",
       20, 0, 1, false, Origin::Env},
      {"enabled empty disables", {{"TEVO_RULE_SHELL_INVOCATION_ENABLED", ""}}, "shell-invocation",
       20, 0, 1, false, Origin::Env},
      {"repeating the value still marks env", {{"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "20"}},
       "shell-invocation", 20, 0, 1, true, Origin::Env},
      {"parameter the rule lacks is never read",
       {{"TEVO_RULE_SHELL_INVOCATION_PARAM_MAX_LINES", "x"}}, "shell-invocation", 20, 0, 1, true,
       Origin::Default},
  };
  for (const auto& c : cases) {
    auto config = Config::from_text(std::nullopt, environment_of(c.variables));
    ASSERT_TRUE(config.has_value()) << c.name << ": " << config.error();
    const Rule& rule = config->rules.at(c.rule);
    EXPECT_EQ(rule.weight, c.weight) << c.name;
    EXPECT_EQ(rule.free, c.free) << c.name;
    EXPECT_EQ(rule.full, c.full) << c.name;
    EXPECT_EQ(rule.enabled, c.enabled) << c.name;
    EXPECT_EQ(config->origins.at(c.rule), c.origin) << c.name;
  }
}

// The parameter variables looked up come from the rule as it stands after the file is applied. The
// environment step must therefore run second, or `DEPTH` would match nothing.
TEST(Config, EnvironmentOverridesParametersIncludingOnesTheFileAdded) {
  auto config = Config::from_text(
      R"({"rules": {"oversized-files": {"params": {"depth": 2}}}})",
      environment_of({{"TEVO_RULE_OVERSIZED_FILES_PARAM_MAX_LINES", "1500"},
                      {"TEVO_RULE_OVERSIZED_FILES_PARAM_DEPTH", "3"}}));
  ASSERT_TRUE(config.has_value()) << config.error();
  // The file's 2 for `depth` gives way to the variable's 3, and `max_lines` goes from the
  // catalogue's 1000 to 1500.
  EXPECT_EQ(config->rules.at("oversized-files").params,
            (std::map<std::string, double>{{"depth", 3}, {"max_lines", 1500}}));
  // Both the file and the environment touched this rule; the later step decides the origin.
  EXPECT_EQ(config->origins.at("oversized-files"), Origin::Env);
  EXPECT_EQ(config_json(*config)["rules"]["oversized-files"]["source"], "env");
}

// A number has to fill the whole value: a leading space, a thousands comma, a stray byte or an
// empty value is refused, not read up to the bad character. With two bad variables, the walk by
// rule id and then by setting decides which one is reported, whatever order they were set in.
TEST(Config, EnvironmentValuesThatAreNotNumbersStopResolution) {
  const struct {
    std::map<std::string, std::string> variables;
    const char* expected;
  } cases[] = {
      {{{"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "abc"}},
       "TEVO_RULE_SHELL_INVOCATION_WEIGHT is not a number"},
      {{{"TEVO_RULE_SHELL_INVOCATION_FULL", " 2"}}, "TEVO_RULE_SHELL_INVOCATION_FULL is not a number"},
      {{{"TEVO_RULE_SHELL_INVOCATION_FREE", ""}}, "TEVO_RULE_SHELL_INVOCATION_FREE is not a number"},
      {{{"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "1\xFF"}},
       "TEVO_RULE_SHELL_INVOCATION_WEIGHT is not a number"},
      {{{"TEVO_RULE_OVERSIZED_FILES_PARAM_MAX_LINES", "1,000"}},
       "TEVO_RULE_OVERSIZED_FILES_PARAM_MAX_LINES is not a number"},
      // Rules are walked in id order, and within a rule weight comes before free.
      {{{"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "x"}, {"TEVO_RULE_BARE_STRING_PARAMS_FULL", "y"}},
       "TEVO_RULE_BARE_STRING_PARAMS_FULL is not a number"},
      {{{"TEVO_RULE_SHELL_INVOCATION_FREE", "x"}, {"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "y"}},
       "TEVO_RULE_SHELL_INVOCATION_WEIGHT is not a number"},
  };
  for (const auto& c : cases) {
    auto config = Config::from_text(std::nullopt, environment_of(c.variables));
    ASSERT_FALSE(config.has_value()) << c.expected;
    EXPECT_EQ(config.error(), c.expected);
  }
}

// A bad TEVO_MIN_SCORE is not an error, and the file's 50 does not survive it: the result is no
// minimum at all. Bad rule numbers, by contrast, stop resolution.
TEST(Config, MinimumScoreFromTheEnvironmentIsParsedOrCleared) {
  const struct {
    const char* text;
    // Leading zeros are decimal, so "007" gives 7. "4294967296" does not fit 32 bits and counts as
    // unreadable instead of wrapping to 0.
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {"+70", 70},         {"70", 70},          {"007", 7},
      {"100", 100u},       {"abc", std::nullopt},
      {"4294967296", std::nullopt},             {"-1", std::nullopt},
      {" 7", std::nullopt}, {"7.0", std::nullopt}, {"", std::nullopt},
      {"+", std::nullopt},
  };
  for (const auto& c : cases) {
    auto config = Config::from_text(R"({"min_score": 50})",
                                    environment_of({{"TEVO_MIN_SCORE", c.text}}));
    ASSERT_TRUE(config.has_value()) << c.text;
    EXPECT_EQ(config->min_score, c.expected) << '"' << c.text << '"';
  }
  // With the variable not set at all, the file's value stays; that is a different case from a
  // variable set to an empty string.
  auto untouched = Config::from_text(R"({"min_score": 50})", no_env);
  ASSERT_TRUE(untouched.has_value());
  EXPECT_EQ(untouched->min_score, 50u);
  EXPECT_EQ(config_json(*untouched)["min_score"].dump(), "50");
}

// The check runs on the final values, so a file that sets only `free` to 5 is judged against the
// catalogue's `full` of 1. Equal values are refused as well, since the deduction would have no
// interval to grow over. NaN and infinity do parse as numbers, so they are caught here and not
// while reading the environment.
TEST(Config, RefusesSettingsOutsideTheirRange) {
  const struct {
    // Null stands for no rule file. In the case with weight 100 the complaint is about `free`,
    // which shows that 100 itself is allowed.
    const char* text;
    std::map<std::string, std::string> variables;
    const char* expected;
  } cases[] = {
      {R"({"rules": {"shell-invocation": {"free": 5}}})", {},
       "rule 'shell-invocation': full (1) must be greater than free (5)"},
      {R"({"rules": {"shell-invocation": {"free": 1}}})", {},
       "rule 'shell-invocation': full (1) must be greater than free (1)"},
      {nullptr, {{"TEVO_RULE_OVERSIZED_FILES_FREE", "3.5"}, {"TEVO_RULE_OVERSIZED_FILES_FULL", "0.35"}},
       "rule 'oversized-files': full (0.35) must be greater than free (3.5)"},
      // Disabled rules are checked too, and the first rule in id order is the one reported.
      {R"({"rules": {"unbounded-send-sync": {"full": 0}, "bare-string-params": {"full": 0.1}}})",
       {}, "rule 'bare-string-params': full (0.1) must be greater than free (0.12)"},
      {nullptr, {{"TEVO_RULE_SHELL_INVOCATION_FULL", "NaN"}},
       "rule 'shell-invocation': full (NaN) must be a number of 0 or more"},
      // A negative weight turns findings into a bonus; a category has only 100 points.
      {R"({"rules": {"shell-invocation": {"weight": -30}}})", {},
       "rule 'shell-invocation': weight (-30) must be a number from 0 to 100"},
      {R"({"rules": {"shell-invocation": {"weight": 250}}})", {},
       "rule 'shell-invocation': weight (250) must be a number from 0 to 100"},
      {nullptr, {{"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "inf"}},
       "rule 'shell-invocation': weight (inf) must be a number from 0 to 100"},
      {R"({"rules": {"shell-invocation": {"weight": 100}}})", {{"TEVO_RULE_SHELL_INVOCATION_FREE", "-1"}},
       "rule 'shell-invocation': free (-1) must be a number of 0 or more"},
      {nullptr, {{"TEVO_RULE_OVERSIZED_FILES_FULL", "infinity"}},
       "rule 'oversized-files': full (inf) must be a number of 0 or more"},
      {R"({"min_score": 101})", {}, "min_score (101) must be a score from 0 to 100"},
      {nullptr, {{"TEVO_MIN_SCORE", "4000"}}, "min_score (4000) must be a score from 0 to 100"},
  };
  for (const auto& c : cases) {
    // The null test has to come first: building a `string_view` from a null `const char*` is
    // undefined.
    auto config = Config::from_text(c.text ? std::optional<std::string_view>(c.text) : std::nullopt,
                                    environment_of(c.variables));
    ASSERT_FALSE(config.has_value()) << c.expected;
    EXPECT_EQ(config.error(), c.expected);
  }
}

// Mistakes that change nothing are told: a typo in a member or a variable, a parameter that
// nothing reads, a minimum score that is not a number (which switched a CI gate off).
TEST(Config, WarnsOfWhatItCannotUse) {
  // Resolves the text with the given variables and returns the warnings, after checking that
  // resolution succeeded, since a mistake that earns a warning must not become an error.
  const auto warnings_of = [](const char* text, std::map<std::string, std::string> variables) {
    auto config = Config::from_text(text, environment_of(std::move(variables)));
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // lambda that returns a vector. The next line therefore has to handle a failed result itself.
    EXPECT_TRUE(config.has_value()) << config.error();
    return config ? config->warnings : std::vector<std::string>{};
  };
  // Uses each member a reader takes, so a warning here would be a false alarm. TEVO_CONFIG_X is
  // passed over in silence because names are checked only under the TEVO_RULE_ prefix.
  EXPECT_EQ(warnings_of(R"({"version": 1, "exclude": [], "min_score": 50, "editor": {"x": 1},
                           "rules": {"oversized-files": {"weight": 5, "free": 1, "full": 9, "enabled": true,
                                                          "category": "size", "why": "house style",
                                                          "params": {"max_lines": 900}}}})",
                        {{"TEVO_RULE_OVERSIZED_FILES_PARAM_MAX_LINES", "800"}, {"TEVO_RULE_SHELL_INVOCATION_ENABLED", "1"},
                         {"TEVO_CONFIG_X", "1"}, {"TEVO_MIN_SCORE", "70"}}),
            std::vector<std::string>{});
  // The order is part of what is compared: ignored members sorted by path, so `rules` comes before
  // `verison`; then unknown parameters, then the minimum score, then unread variables by name.
  // `MAXLINES` matches neither `max_lines` nor the `max_line` added by the file, as both would
  // need an underscore.
  EXPECT_EQ(warnings_of(R"({"verison": 1, "rules": {"shell-invocation": {"wieght": 5},
                                                  "oversized-files": {"params": {"max_line": 900}}}})",
                        {{"TEVO_RULE_SHELL_INVOKATION_WEIGHT", "5"},
                         {"TEVO_RULE_OVERSIZED_FILES_PARAM_MAXLINES", "5"},
                         {"TEVO_MIN_SCORE", "abc"}}),
            (std::vector<std::string>{
                "configuration: `rules.shell-invocation.wieght` means nothing to tevo, so it is ignored",
                "configuration: `verison` means nothing to tevo, so it is ignored",
                "configuration: `rules.oversized-files.params.max_line` is no parameter of oversized-files, so "
                "nothing reads it",
                "TEVO_MIN_SCORE='abc' is not a whole number, so no minimum score applies",
                "TEVO_RULE_OVERSIZED_FILES_PARAM_MAXLINES names no setting of rule 'oversized-files', so it is ignored",
                "TEVO_RULE_SHELL_INVOKATION_WEIGHT names no rule, so it is ignored",
            }));
}

// Leaves out the environment argument on purpose, to reach the default that reads the real
// process.
TEST(Config, ReadsTheProcessEnvironmentUnlessGivenAnother) {
  TempFolder folder;
  folder.write("repo/tevo.json", R"({"min_score": 1})");
  const fs::path missing = folder.path() / "missing.json";
  {
    // Lives only in this block, so TEVO_CONFIG is back to its earlier state before the second half
    // sets up its own variables.
    const ScopedVariable named("TEVO_CONFIG", missing.string());
    auto config = Config::resolve(std::nullopt, folder.path() / "repo");
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error(), missing.string() + ": No such file or directory");
  }
  // Unset explicitly, because a TEVO_CONFIG exported by the developer's shell would take priority
  // over the file in "repo".
  const ScopedVariable unnamed("TEVO_CONFIG", std::nullopt);
  const ScopedVariable weight("TEVO_RULE_SHELL_INVOCATION_WEIGHT", "12.5");
  const ScopedVariable min_score("TEVO_MIN_SCORE", "+70");
  auto config = Config::resolve(std::nullopt, folder.path() / "repo");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->rules.at("shell-invocation").weight, 12.5);
  EXPECT_EQ(config->origins.at("shell-invocation"), Origin::Env);
  // The file asks for 1 and the variable for 70; the environment is applied last and wins.
  EXPECT_EQ(config->min_score, 70u);

  // The variables above are still set here. Getting the catalogue's 20 and the file's 1 proves
  // that a given table replaces the process environment instead of adding to it.
  auto table = Config::resolve(std::nullopt, folder.path() / "repo", environment_of({}));
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_EQ(table->rules.at("shell-invocation").weight, 20);
  EXPECT_EQ(table->min_score, 1u);
}

// With text in hand there is no path to show, so parse errors stand alone and errors from applying
// the patches carry the word "configuration" as their label.
TEST(Config, FromTextReportsTheReaderAloneAndLabelsPatchesConfiguration) {
  // The text ends after one character, so the error is placed at column 2, just past the brace.
  // Only the start is compared, which leaves the parser's own wording free.
  auto bad = Config::from_text("{", no_env);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("parse error at line 1, column 2: ")) << bad.error();

  auto newer = Config::from_text(R"({"version": 3})", no_env);
  ASSERT_FALSE(newer.has_value());
  EXPECT_EQ(newer.error(),
            "configuration: config version 3 is newer than this build understands (1)");

  auto unknown = Config::from_text(R"({"rules": {"x": {}}})", no_env);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(),
            "configuration: no rule named 'x'. Run `tevo score --explain` for the list.");

  auto good = Config::from_text(R"({"exclude": ["vendor/"]})", no_env);
  ASSERT_TRUE(good.has_value());
  // Settings were applied, but no file was read, so there is no path to report.
  EXPECT_FALSE(good->config_path.has_value());
  EXPECT_EQ(good->exclude, std::vector<std::string>{"vendor/"});
}

}  // namespace
}  // namespace tevo::score
