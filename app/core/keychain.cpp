/*
 * Keeps the session token in a `platform::SecretStore` and turns the store's failures into
 * sentences for the user. Each method makes one store call and passes an error through `failed`,
 * which prefers the locked-keychain sentence over the method's own.
 */
#include "app/core/keychain.hpp"

#include <utility>

#include "app/core/services.hpp"

namespace tevo::app {
namespace {

// The sentence for a failed call: the store out of reach, or the call's own failure.
std::unexpected<std::string> failed(const platform::StoreFailure& failure, const char* text) {
  return fail(failure.unreachable ? "Cannot open the OS keychain. Unlock it and retry." : text);
}

}  // namespace

Keychain::Keychain(platform::SecretStore store) : store_(std::move(store)) {}

platform::SecretStore app_secret_store() { return platform::SecretStore(vault_service, vault_account); }

Result<std::optional<Secret>> Keychain::read() {
  std::optional<Secret> token;
  // When nothing is stored the token stays empty, and that is a success, not an error.
  const auto found = store_.read([&](std::string_view secret) { token.emplace(secret); });
  if (!found) return failed(found.error(), "Cannot read the OS keychain. Unlock it and retry.");
  return token;
}

Result<void> Keychain::save(std::string_view token) {
  if (auto saved = store_.save(token); !saved) return failed(saved.error(), "Cannot save sign-in in the OS keychain. Unlock it and retry.");
  return {};
}

Result<void> Keychain::clear() {
  if (auto cleared = store_.clear(); !cleared) {
    // The sentence says the session is already revoked, so it fits only a call made after
    // revoking.
    return failed(cleared.error(), "The session is revoked, but its OS keychain entry could not be removed. Unlock it and retry.");
  }
  return {};
}

}  // namespace tevo::app
