#pragma once
// Warnings on stderr: what a scan left out and what the configuration could not use, so that
// nothing is dropped without a word.

#include <ostream>
#include <string>
#include <vector>

#include "engine/rust/left_out.hpp"
#include "engine/rust/partly_read.hpp"

namespace tevo::cli {

// "warning: <path> left out: <reason>" for each file, at most 20 lines, then one line saying
// how many more there are and where they are listed.
void warn_left_out(const std::vector<rust::LeftOut>& left_out, std::ostream& err);

// With --strict, files left out fail the run: one line saying so when there are any, and
// whether there were.
bool refuse_left_out(const std::vector<rust::LeftOut>& left_out, std::ostream& err);

// "warning: <path>:<line>:<column>: part of an item could not be read; <item> was read without
// it" for each item, line and column 1-based, at most 20 lines, then one line saying how many
// more there are and where they are listed.
void warn_partly_read(const std::vector<rust::PartlyRead>& partly_read, std::ostream& err);

// With --strict, files partly read fail the run as files left out do: one line saying so when
// there are any, and whether there were.
bool refuse_partly_read(const std::vector<rust::PartlyRead>& partly_read, std::ostream& err);

// "warning: <text>" for each of the configuration's warnings.
void warn(const std::vector<std::string>& warnings, std::ostream& err);

}  // namespace tevo::cli
