#include "cli/warnings.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tevo::cli {

void warn_left_out(const std::vector<rust::LeftOut>& left_out, std::ostream& err) {
  constexpr std::size_t most = 20;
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

void warn(const std::vector<std::string>& warnings, std::ostream& err) {
  for (const std::string& warning : warnings) err << "warning: " << warning << "\n";
}

}  // namespace tevo::cli
