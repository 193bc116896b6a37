#pragma once
// The account's session kept in the desktop's Secret Service, under the app's fixed names.

#include "app/core/vault.hpp"
#include "platform/vault/secret_store.hpp"

namespace tevo::app {

class Keychain : public Vault {
 public:
  explicit Keychain(platform::SecretStore store);

  Result<std::optional<Secret>> read() override;
  Result<void> save(std::string_view token) override;
  Result<void> clear() override;

 private:
  platform::SecretStore store_;
};

// The app's entry: its service and account names.
platform::SecretStore app_secret_store();

}  // namespace tevo::app
