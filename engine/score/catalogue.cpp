// The built-in rule catalogue: what each rule measures, what it may cost and what to do about
// its findings. The texts are shown to users as they stand.

#include "engine/score/config.hpp"

namespace tevo::score {
namespace {

// One row of the table. Rows are filled by position, and weight, free and full are three numbers
// in a row, so two of them swapped would still compile.
struct Entry {
  // The key of the rule everywhere: in rule files and, upper-cased with hyphens turned to
  // underscores, in variables such as TEVO_RULE_OVERSIZED_FILES_WEIGHT. Two ids must therefore not
  // differ only by hyphen and underscore. Nor should one id be the start of another up to a
  // hyphen, because the check for unread variables stops at the first id that fits.
  const char* id;
  // A free label that a rule file can replace; rows with the same text share a category.
  const char* category;
  // Must lie from 0 to 100. Validation looks at each rule alone and does not add up a category.
  double weight;
  // Validation asks for 0 or more and strictly less than `full`. The unit is that of the measure:
  // a count per 10k lines for some rules, a share for others, as with 0.12 and 0.35 for bare
  // strings.
  double free;
  // Must be finite and above `free`; equal values are refused. A file or variable that moves one
  // of the two is checked against the other as it then stands.
  double full;
  // The default state, false for one row alone, whose remedy tells the user how to turn it on.
  bool enabled;
  // The names listed here are the known ones: a rule file that gives another gets a warning. The
  // two rules with `max_lines` hold separate copies, so changing one limit leaves the other at
  // 1000.
  std::map<std::string, double> params;
  // Says what is counted and in which unit, so it has to change together with the thresholds if
  // the measure does.
  const char* describes;
  // Some remedies quote commands that contain a rule id or a parameter name, so renaming either
  // means changing the text as well.
  const char* remedy;
};

}  // namespace

// Builds a new map on each call, so callers can change what they get. It is used both as the
// starting point of a configuration and, when a rule file is applied, as the record of which
// parameters each rule has by default.
std::map<std::string, Rule> defaults() {
  // clang-format off
  const Entry entries[] = {
    {"result-string-density", "quality", 30.0, 1.0, 20.0, true, {},
     "functions returning Result<_, String> instead of a real error type, per 10k lines",
     "Give the crate an error type and return that. A String error cannot be matched on, so every caller either re-parses the text or swallows it."},
    {"broad-lint-silencing", "quality", 25.0, 0.3, 2.0, true, {},
     "crate-wide allow(clippy::all) or allow(warnings), per 10k lines",
     "Replace the blanket allow with the specific lints meant, or fix them. A crate-wide allow also silences everything written after it, including code nobody has typed yet."},
    {"duplicated-bodies", "quality", 10.0, 0.5, 3.0, true, {},
     "function bodies that are exact token copies of another, per 10k lines",
     "Move the shared body somewhere both callers can reach. The copies are listed below; they were found by exact token match, so they were copied rather than merely similar."},
    {"undocumented-suppressions", "quality", 10.0, 1.0, 6.0, true, {},
     "crate-level lint suppressions with no reason given, per 10k lines",
     "Add reason = \"...\" to each suppression. deno documents every one of its crate-level suppressions, which is why theirs read as decisions rather than residue."},
    {"exit-in-library", "containment", 30.0, 1.0, 15.0, true, {},
     "process::exit called from a library crate, per 10k lines",
     "Return an error and let the binary decide the exit code. A library that exits takes that decision away from every caller, including a test harness."},
    {"bare-string-params", "legibility", 20.0, 0.12, 0.35, true, {},
     "share of parameters declared as a bare string rather than a domain type",
     "Introduce a newtype for the concept. Three interchangeable strings in one signature is an argument swap that still compiles and still runs."},
    {"unproven-spawn-targets", "legibility", 30.0, 0.2, 0.8, true, {},
     "share of spawn and env targets the extractor could not resolve",
     "Where the target comes from a parameter, the caller is deciding it — hoisting the spawn there makes it knowable. Where it comes from the environment, that is the finding rather than a gap."},
    {"env-controlled-spawn", "security", 30.0, 0.0, 2.0, true, {},
     "spawn targets chosen by an environment variable, per 10k lines",
     "Resolve the program from a known location, or validate it before spawning. As it stands, whoever sets the variable chooses what runs."},
    {"shell-invocation", "security", 20.0, 0.0, 1.0, true, {},
     "spawning a shell, which turns an argument into a command, per 10k lines",
     "Pass the program and its arguments directly rather than through a shell. A shell turns an argument into a command."},
    {"shell-argument-unchecked", "security", 30.0, 0.0, 1.0, true, {},
     "a shell handed an argument the extractor could not resolve, per 10k lines",
     "Check every program the script invokes, not only the first word, or refuse anything but a single command. Validating the head of a string and running the whole of it through a shell means `git status; rm -rf ~` passes a check for `git`."},
    {"discarded-check", "security", 30.0, 0.0, 1.0, true, {},
     "a permission or validation call whose answer is thrown away, per 10k lines",
     "Handle the result. `let _ = enforce_read(path)` reads as enforcement at a glance and performs none — it is worse than no call at all, because a reviewer counts it."},
    {"default-allow-dispatch", "security", 25.0, 0.0, 1.0, true, {},
     "a dispatch that checks in its arms and does nothing in its catch-all, per 10k lines",
     "Match the action exhaustively, with no catch-all, so a new action cannot be added without deciding what it is allowed to do. As written, everything nobody listed is permitted."},
    {"permission-granting-argument", "security", 25.0, 0.0, 1.0, true, {},
     "a subprocess handed a literal argument that relaxes its own checks, per 10k lines",
     "Forward the caller's policy instead of overriding it. A child spawned with the permission checks turned off does not inherit the parent's answer, it discards it."},
    {"unbounded-send-sync", "security", 30.0, 0.0, 1.0, false, {},
     "unsafe impl Send/Sync for a generic type with no thread-safety bound, per 10k lines",
     "Add the bound the promise depends on: `unsafe impl<T: Send> Sync for Holder<T>`. Without it the type claims every `T` is safe to share, including an `Rc`. This shape accounts for sixteen of sixty-five RustSec advisories sampled — and tokio writes it twenty-three times deliberately, which is why this rule is off until you turn it on: tevo config enable unbounded-send-sync."},
    {"hand-built-json", "quality", 10.0, 0.0, 2.0, true, {},
     "JSON assembled by interpolation rather than serialised, per 10k lines",
     "Serialise with serde. A value interpolated into a format string decides the structure around it, which is the same mistake as building SQL by concatenation."},
    {"oversized-files", "modularity", 25.0, 3.5, 12.0, true, {{"max_lines", 1000.0}},
     "files longer than max_lines, per 10k lines — a house standard, not a fact",
     "Split the file, or raise the standard if this is simply how the project is written: tevo config set oversized-files.max_lines N. Measured across ripgrep, tokio and deno, file length tracks habit rather than quality."},
    {"oversized-line-share", "modularity", 15.0, 0.7, 0.95, true, {{"max_lines", 1000.0}},
     "share of all lines living in files longer than max_lines",
     "Same standard as oversized-files, measured by weight rather than count: it catches a codebase where most of the code lives in a handful of very large files."},
    {"crate-type-scatter", "modularity", 10.0, 0.2, 1.5, true, {},
     "crates whose signatures are mostly built from three or more other crates' types",
     "A crate built mostly from other crates' types, pulled from several of them, usually wants splitting or absorbing. One strong pull is an adapter and perfectly fine."},
  };
  // clang-format on
  std::map<std::string, Rule> rules;
  // The map sorts by id, so the order of the rows does not affect listings or output.
  for (const auto& entry : entries) {
    // A second row with an id already taken would be dropped silently, since emplace keeps the
    // first. The members are named in the order `Rule` declares them, as the language requires.
    rules.emplace(entry.id, Rule{.category = entry.category,
                                 .language = "rust",
                                 .describes = entry.describes,
                                 .remedy = entry.remedy,
                                 .weight = entry.weight,
                                 .free = entry.free,
                                 .full = entry.full,
                                 .params = entry.params,
                                 .enabled = entry.enabled});
  }
  // Ranges are not checked here; that happens after file and environment have been applied.
  return rules;
}

}  // namespace tevo::score
