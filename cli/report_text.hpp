#pragma once
// The report for a person at a terminal: the scores, then each rule's findings in the layout
// of the Rust compiler's warnings.

#include <ostream>
#include <string>
#include <string_view>

#include "engine/scan/tree.hpp"

namespace tevo::cli {

// `text` safe to print: control characters (C0 but tab, DEL, C1) written as `\x1b` or
// `\u{9b}`, so that a repository's file names and lines cannot move the cursor or forge output.
std::string escaped(std::string_view text);

enum class Colour : bool { off, on };

// The category scores as a table, each rule that deducted or found something with its
// findings (`warning[rule]: what`, ` --> file:line:column`, the quoted line with carets under
// the span) and its remedy once, then the figures of the scan.
void print_report(const scan::Scanned& scanned, Colour colour, std::ostream& out);

// As `print_report`, for a report whose lists were narrowed after the scan (to changed files,
// to findings new since a baseline): only the rules with a listed finding are shown, and each
// says how many of its findings are not listed and why (`unlisted`: "in files not changed since
// the last commit").
void print_selected(const scan::Scanned& scanned, Colour colour, std::string_view unlisted, std::ostream& out);

// The category scores as a table, then one line: findings, files (and how many were parsed
// rather than kept from the scan before), lines and time.
void print_summary(const scan::Scanned& scanned, std::ostream& out);

}  // namespace tevo::cli
