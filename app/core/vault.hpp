#pragma once
// Where the account's session token is kept between runs.

#include <mutex>
#include <optional>
#include <string_view>

#include "app/core/secret.hpp"
#include "engine/base/result.hpp"

namespace tevo::app {

class Vault {
 public:
  virtual ~Vault() = default;
  // The stored token, or nothing when none is stored.
  virtual Result<std::optional<Secret>> read() = 0;
  virtual Result<void> save(std::string_view token) = 0;
  // Removes the token; removing a missing one succeeds.
  virtual Result<void> clear() = 0;
};

// A vault that forgets when the process ends.
class MemoryVault : public Vault {
 public:
  Result<std::optional<Secret>> read() override {
    const std::lock_guard lock(mutex_);
    if (token_.empty()) return std::optional<Secret>();
    return std::optional<Secret>(Secret(token_.view()));
  }
  Result<void> save(std::string_view token) override {
    const std::lock_guard lock(mutex_);
    token_ = Secret(token);
    return {};
  }
  Result<void> clear() override {
    const std::lock_guard lock(mutex_);
    token_.wipe();
    return {};
  }

 private:
  std::mutex mutex_;
  Secret token_;
};

}  // namespace tevo::app
