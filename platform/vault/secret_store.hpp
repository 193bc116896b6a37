#pragma once
// One secret in the desktop's Secret Service (the login keyring), found by a service and an
// account name under a schema of our own. Every call has a time limit: with no Secret Service
// on the bus, or one that would ask the user to unlock it, a call fails instead of waiting.

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tevo::platform {

struct StoreFailure {
  bool unreachable = false;  // no Secret Service answered in time
  std::string detail;
};

class SecretStore {
 public:
  SecretStore(std::string service, std::string account, std::chrono::milliseconds time_limit = std::chrono::seconds(5));

  // Hands the stored secret to `take` (its bytes are wiped after); false when none is stored.
  std::expected<bool, StoreFailure> read(const std::function<void(std::string_view secret)>& take) const;
  // Stores `secret` in the default collection, replacing the one before.
  std::expected<void, StoreFailure> save(std::string_view secret) const;
  // Removes the secret; removing a missing one succeeds.
  std::expected<void, StoreFailure> clear() const;

 private:
  std::string service_;
  std::string account_;
  std::chrono::milliseconds time_limit_;
};

}  // namespace tevo::platform
