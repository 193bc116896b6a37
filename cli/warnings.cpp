/*
 * Turns the lists of files and items that a scan could not fully use into lines on a stream. The
 * warn functions only print, while the refuse functions also tell the caller whether a --strict
 * run must fail, and print nothing when their list is empty.
 */
#include "cli/warnings.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace tevo::cli {

namespace {

constexpr std::size_t most = 20;  // warnings of one kind, before the rest is counted

}  // namespace

void warn_left_out(const std::vector<rust::LeftOut>& left_out, std::ostream& err) {
  // With 23 files this prints the first 20, and the line after the loop counts the other 3.
  for (std::size_t i = 0; i < std::min(left_out.size(), most); ++i) {
    err << fmt::format("warning: {} left out: {}\n", left_out[i].path, left_out[i].reason);
  }
  if (left_out.size() > most) {
    err << fmt::format("… and {} more (`tevo facts --stats` lists them)\n", left_out.size() - most);
  }
}

bool refuse_left_out(const std::vector<rust::LeftOut>& left_out, std::ostream& err) {
  if (left_out.empty()) return false;
  err << fmt::format("{} {} left out of the analysis, which --strict does not allow\n", left_out.size(),
                     left_out.size() == 1 ? "file was" : "files were");
  return true;
}

void warn_partly_read(const std::vector<rust::PartlyRead>& partly_read, std::ostream& err) {
  for (std::size_t i = 0; i < std::min(partly_read.size(), most); ++i) {
    const rust::PartlyRead& part = partly_read[i];
    // The stored column counts from 0 and is raised by one for display; the line is printed as
    // stored.
    err << fmt::format("warning: {}:{}:{}: part of an item could not be read; {} was read without it\n", part.path,
                       part.line, part.column + 1, part.item);
  }
  if (partly_read.size() > most) {
    err << fmt::format("… and {} more (`tevo score --json` lists them)\n", partly_read.size() - most);
  }
}

bool refuse_partly_read(const std::vector<rust::PartlyRead>& partly_read, std::ostream& err) {
  if (partly_read.empty()) return false;
  // One file can have several unread items, so paths are counted once: three items in two files
  // give "2 files were". The set only borrows the paths from `partly_read`.
  std::set<std::string_view> files;
  for (const rust::PartlyRead& part : partly_read) files.insert(part.path);
  err << fmt::format("{} {} partly read, which --strict does not allow\n", files.size(),
                     files.size() == 1 ? "file was" : "files were");
  return true;
}

void warn(const std::vector<std::string>& warnings, std::ostream& err) {
  for (const std::string& warning : warnings) err << "warning: " << warning << "\n";
}

}  // namespace tevo::cli
