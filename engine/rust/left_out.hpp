#pragma once
// A file the extraction could not use, said rather than dropped in silence.

#include <string>

namespace tevo::rust {

struct LeftOut {
  std::string path;    // repository-relative
  std::string reason;  // "not valid UTF-8", "syntax error at 16:1", the TOML reader's message...

  bool operator==(const LeftOut&) const = default;
};

}  // namespace tevo::rust
