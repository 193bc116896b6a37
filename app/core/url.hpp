#pragma once
// Web addresses, read with libcurl's URL parser, and the form encoding of their queries.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::app {

struct Url {
  std::string scheme;
  std::string host;
  std::string port;  // the scheme's default when none is written
  std::string path;
  std::string query;  // as written, without the "?"
  bool user = false;  // whether a user name, a password or a fragment is written at all
  bool password = false;
  bool fragment = false;

  // Scheme, host (letter case aside) and port.
  bool same_origin(const Url& other) const;
};

// The address `text` names, or nothing when it is not one.
std::optional<Url> parse_url(std::string_view text);

// The name and value pairs of a query, "+" and %XX decoded; empty pieces between "&" skipped.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

// `text` for a query: letters, digits and "-._*" as they are, " " as "+", the rest as %XX.
std::string form_encoded(std::string_view text);

}  // namespace tevo::app
