/*
 * Prints a scan's JSON report as text: the score table, then rule blocks, then the scan's figures.
 * `print_report` and `print_selected` differ in which rules they show and in the reason given for
 * unlisted findings; both hand each rule to `print_rule`, which sizes the gutter and calls
 * `print_finding` for each finding. A finding's `what`, file and quoted line pass through
 * `shown_chars`, which escapes control characters and records printed widths, so that carets line
 * up with the text as printed.
 */
#include "cli/report_text.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "engine/base/utf8.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;

// One character as printed: control characters escaped, a tab as four spaces in a quoted
// line (as the compiler shows it), anything else as it is, one column wide.
struct Shown {
  std::string text;
  std::size_t width;
};

std::vector<Shown> shown_chars(std::string_view text, bool expand_tabs) {
  // The decoding below goes by lead bytes alone, so it needs valid UTF-8.
  const std::string valid = lossy_utf8(text);
  std::vector<Shown> out;
  std::string_view rest = valid;
  while (!rest.empty()) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
    // four.
    const std::size_t size = std::min<std::size_t>(lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4, rest.size());
    const std::string_view bytes = rest.substr(0, size);
    // Drops the length bits of the lead byte; each further byte then adds six bits. C2 9B gives
    // 0x02, then 0x02 << 6 | 0x1B = 0x9B, a C1 control.
    char32_t c = size == 1 ? lead : lead & (0xFFU >> (size + 1));
    for (std::size_t i = 1; i < size; ++i) c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3FU);
    rest.remove_prefix(size);
    if (c == U'\t') {
      out.push_back(expand_tabs ? Shown{"    ", 4} : Shown{"\t", 1});
    } else if (c < 0x20 || c == 0x7F) {
      out.push_back({fmt::format("\\x{:02x}", static_cast<unsigned>(c)), 4});
    } else if (c >= 0x80 && c <= 0x9F) {
      std::string escape = fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
      // Taken before `escape` is moved from.
      const std::size_t width = escape.size();
      out.push_back({std::move(escape), width});
    } else {
      out.push_back({std::string(bytes), 1});
    }
  }
  return out;
}

class Painter {
 public:
  explicit Painter(Colour colour) : on_(colour == Colour::on) {}
  std::string operator()(std::string_view code, std::string_view text) const {
    return on_ ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : std::string(text);
  }

 private:
  bool on_;
};

constexpr std::string_view yellow = "1;33";
constexpr std::string_view blue = "1;34";
constexpr std::string_view bold = "1";

std::string number(const json& value) {
  // `{:g}` drops trailing zeros and rounds to six significant digits, so 2.0 prints as 2.
  return value.is_number_float() ? fmt::format("{:g}", value.get<double>()) : value.dump();
}

std::size_t digits(std::uint64_t n) { return fmt::formatted_size("{}", n); }

// One finding: the warning line, where it is, and the quoted line with carets under the span.
void print_finding(const json& finding, std::string_view rule, std::size_t gutter, const Painter& paint,
                   std::ostream& out) {
  out << paint(yellow, fmt::format("warning[{}]", rule))
      << paint(bold, fmt::format(": {}", escaped(finding["what"].get<std::string>()))) << "\n";
  const auto line = finding["line"].get<std::uint64_t>();
  const json* col = finding.contains("col") ? &finding["col"] : nullptr;
  std::string where = escaped(finding["file"].get<std::string>());
  if (line > 0) where += fmt::format(":{}:{}", line, (col ? (*col)[0].get<std::uint64_t>() : 0) + 1);
  out << std::string(gutter, ' ') << paint(blue, "-->") << " " << where << "\n";
  if (line == 0 || !finding.contains("text")) return;

  const std::vector<Shown> chars = shown_chars(finding["text"].get<std::string>(), true);
  // Columns count characters; the span runs to its end column on this line, else to the end.
  std::size_t start = 0;
  std::size_t end = chars.size();
  if (col) {
    // A start past the end of the line is clamped to it, which leaves no character under the span.
    start = std::min<std::size_t>((*col)[0].get<std::uint64_t>(), chars.size());
    const auto to = (*col)[1].get<std::uint64_t>();
    // For `col` [4, 10] on a line of 30 characters, 4 go before the carets and 6 above them; an
    // end of 2 or 40 is ignored, and the carets run on to 30.
    if (to > start && to <= chars.size()) end = to;
  }
  std::string quoted;
  std::size_t before = 0;
  std::size_t under = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    quoted += chars[i].text;
    if (i < start) {
      before += chars[i].width;
    } else if (i < end) {
      under += chars[i].width;
    }
  }
  // Pads an empty string, not the bar, so that colour codes do not count towards the width. The
  // bar lands where the numbered line has its own: after `gutter` columns and a space.
  const std::string bar = fmt::format("{:{}}{}", "", gutter + 1, paint(blue, "|"));
  out << bar << "\n";
  out << paint(blue, fmt::format("{:>{}} |", line, gutter)) << " " << quoted << "\n";
  // At least one caret, so that an empty line or span still marks its place.
  out << bar << " " << std::string(before, ' ') << paint(yellow, std::string(std::max<std::size_t>(under, 1), '^')) << "\n";
}

// One rule's block; `unlisted` says why the findings beyond its list are not there.
void print_rule(const json& rule, std::string_view unlisted, const Painter& paint, std::ostream& out) {
  const auto total = rule["total_findings"].get<std::uint64_t>();
  const double deducted = rule["deducted"].get<double>();
  const std::string id = rule["rule"].get<std::string>();
  const std::string heading =
      deducted == 0 ? std::string("within its free allowance (0 points)") : fmt::format("-{} points", number(rule["deducted"]));
  out << "\n" << paint(bold, fmt::format("{} ({}): {}", id, rule["category"].get<std::string>(), heading)) << "\n";
  std::uint64_t last = 0;
  // The largest listed line number sets one gutter for the whole block: 120 needs three columns.
  // With nothing listed `last` stays 0 and the gutter is one wide.
  for (const json& finding : rule["findings"]) last = std::max(last, finding["line"].get<std::uint64_t>());
  const std::size_t gutter = digits(last);
  // With no finding to quote, the measured value is what explains the deduction.
  if (total == 0) {
    out << "  measured " << number(rule["value"]) << ": " << rule["describes"].get<std::string>() << "\n";
  }
  for (std::size_t i = 0; i < rule["findings"].size(); ++i) {
    if (i > 0) out << "\n";
    print_finding(rule["findings"][i], id, gutter, paint, out);
  }
  if (total > rule["findings"].size()) {
    out << fmt::format("… and {} more ({})\n", total - rule["findings"].size(), unlisted);
  }
  if (!rule["findings"].empty()) out << fmt::format("{:{}}{}\n", "", gutter + 1, paint(blue, "|"));
  out << fmt::format("{:{}}{}: {}\n", "", gutter + 1, paint(bold, "= help"), rule["remedy"].get<std::string>());
}

void print_scores(const json& report, std::ostream& out) {
  for (const auto& [category, points] : report["scores"].items()) {
    out << fmt::format("{:<14}{:>3}\n", category, points.get<std::uint32_t>());
  }
}

void print_figures(const scan::Scanned& scanned, std::ostream& out) {
  out << fmt::format("\n{} files · {} lines · {} ms\n", scanned.files, scanned.lines, scanned.ms);
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  // Keeps tabs as they are; only quoted lines, whose carets depend on widths, expand them.
  for (const Shown& c : shown_chars(text, false)) out += c.text;
  return out;
}

void print_report(const scan::Scanned& scanned, Colour colour, std::ostream& out) {
  const Painter paint(colour);
  const json& report = scanned.report;
  print_scores(report, out);
  for (const json& rule : report["rules"]) {
    // Skips a rule only when both are zero: findings within the free allowance are still shown,
    // and so is a deduction without findings.
    if (rule["total_findings"].get<std::uint64_t>() == 0 && rule["deducted"].get<double>() == 0) continue;
    print_rule(rule, "`--all` lists them", paint, out);
  }
  print_figures(scanned, out);
}

void print_selected(const scan::Scanned& scanned, Colour colour, std::string_view unlisted, std::ostream& out) {
  const Painter paint(colour);
  const json& report = scanned.report;
  print_scores(report, out);
  for (const json& rule : report["rules"]) {
    // Goes by the list, not the total: narrowing leaves `total_findings` alone, so a rule with 30
    // counted and none listed is skipped, whatever it deducted.
    if (rule["findings"].empty()) continue;
    print_rule(rule, unlisted, paint, out);
  }
  print_figures(scanned, out);
}

void print_summary(const scan::Scanned& scanned, std::ostream& out) {
  print_scores(scanned.report, out);
  std::uint64_t findings = 0;
  // Adds up the totals, not the list lengths, so findings left out of the lists count too.
  for (const json& rule : scanned.report["rules"]) findings += rule["total_findings"].get<std::uint64_t>();
  out << fmt::format("{} findings · {} files ({} parsed) · {} lines · {} ms\n", findings, scanned.files, scanned.parsed,
                     scanned.lines, scanned.ms);
}

}  // namespace tevo::cli
