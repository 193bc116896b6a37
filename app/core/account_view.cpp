/*
 * Turns the JSON answers of the account service into typed values, and the finished view back into
 * JSON. On the way in, small readers look up one member at a time and check its kind, and a record
 * with a wrong member gives nothing instead of a half-filled value. On the way out each key is
 * written whatever the view holds, with null standing for what is absent, so a reader need not
 * test for missing keys.
 */
#include "app/core/account_view.hpp"

#include "engine/base/json_member.hpp"

namespace tevo::app {
namespace {

using nlohmann::json;

// Both branches spell out Answer because a string and nullptr share no type the conditional could
// settle on.
Answer text_or_null(const std::optional<std::string>& text) { return text ? Answer(*text) : Answer(nullptr); }

// An optional text member: absent or null is nothing; any other kind spoils the record.
bool optional_text(const json& record, const char* name, std::optional<std::string>& into) {
  const json* value = member(record, name);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  into = value->get<std::string>();
  return true;
}

std::optional<std::string> required_text(const json& record, const char* name) {
  const json* value = member(record, name);
  return value != nullptr && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::optional<std::uint64_t> required_number(const json& record, const char* name) {
  const json* value = member(record, name);
  return value == nullptr ? std::nullopt : whole_number(*value, UINT64_MAX);
}

// Only `account` must be there; the other three may be absent or null. A login of 7, though, fails
// the whole identity, not just that field.
std::optional<Identity> identity_from(const json& record) {
  Identity identity;
  const auto account = required_number(record, "account");
  if (!account) return std::nullopt;
  identity.account = *account;
  if (!optional_text(record, "login", identity.login) || !optional_text(record, "name", identity.name) ||
      !optional_text(record, "avatar", identity.avatar)) {
    return std::nullopt;
  }
  return identity;
}

}  // namespace

Answer to_json(const View& view) {
  Answer identity = nullptr;
  if (view.identity) {
    identity = Answer{{"account", view.identity->account},
                      {"login", text_or_null(view.identity->login)},
                      {"name", text_or_null(view.identity->name)},
                      {"avatar", text_or_null(view.identity->avatar)}};
  }
  // Null and an empty array say different things here: null when the view holds no list, [] when
  // it holds a list without entries.
  Answer repos = nullptr;
  if (view.repos) {
    repos = Answer::array();
    for (const Repo& repo : *view.repos) {
      repos.push_back({{"owner", repo.owner},
                       {"name", repo.name},
                       {"host", repo.host},
                       {"installation", repo.installation},
                       {"selection", repo.selection}});
    }
  }
  return Answer{{"status", view.status},
                {"awaiting_browser", view.awaiting_browser},
                {"identity", std::move(identity)},
                {"repos", std::move(repos)},
                {"repos_error", text_or_null(view.repos_error)},
                {"error", text_or_null(view.error)}};
}

// A bad identity does not fail the answer: {"signedIn": true} with no account gives signed_in true
// and no identity, so callers must check both.
std::optional<Me> me_from(const json& answer) {
  const json* signed_in = member(answer, "signedIn");
  if (signed_in == nullptr || !signed_in->is_boolean()) return std::nullopt;
  return Me{signed_in->get<bool>(), identity_from(answer)};
}

// One faulty record discards the whole list, so a caller never gets a shortened one. An empty
// array is a valid answer and gives an empty vector.
std::optional<std::vector<Repo>> repos_from(const json& answer) {
  const json* list = member(answer, "repos");
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<Repo> repos;
  for (const json& record : *list) {
    const auto owner = required_text(record, "owner");
    const auto name = required_text(record, "name");
    const auto host = required_text(record, "host");
    const auto installation = required_number(record, "installation");
    const auto selection = required_text(record, "selection");
    if (!owner || !name || !host || !installation || !selection) return std::nullopt;
    repos.push_back({*owner, *name, *host, *installation, *selection});
  }
  return repos;
}

}  // namespace tevo::app
