#pragma once
// What the interface sees of the account, and the service's answers it is made from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/commands.hpp"

namespace tevo::app {

struct Identity {
  std::uint64_t account = 0;
  std::optional<std::string> login;
  std::optional<std::string> name;
  std::optional<std::string> avatar;
};

struct Repo {
  std::string owner;
  std::string name;
  std::string host;
  std::uint64_t installation = 0;
  std::string selection;
};

struct View {
  std::string status = "signed_out";  // "signed_out", "pending", "expired", "signed_in" or "unavailable"
  bool awaiting_browser = false;
  std::optional<Identity> identity;
  std::optional<std::vector<Repo>> repos;
  std::optional<std::string> repos_error;
  std::optional<std::string> error;
};

Answer to_json(const View& view);

// The service's "who is this" answer: whether the session is signed in, and the identity when
// its members make one. Nothing when `signedIn` is missing or not a boolean.
struct Me {
  bool signed_in = false;
  std::optional<Identity> identity;
};
std::optional<Me> me_from(const nlohmann::json& answer);

// The repositories of an answer {"repos": [...]}, each with all five members; nothing otherwise.
std::optional<std::vector<Repo>> repos_from(const nlohmann::json& answer);

}  // namespace tevo::app
