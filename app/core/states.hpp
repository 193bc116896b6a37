#pragma once
// The states shared by the commands for the whole process. The account is still to come: it
// holds its place in start-up and in the hooks.

#include <memory>
#include <string>

#include "engine/base/result.hpp"

namespace tevo::app {

struct AccountState {
  static Result<std::shared_ptr<AccountState>> create() { return std::make_shared<AccountState>(); }
  // Drops a sign-in the window started and has not finished.
  void cancel(const std::string& /*window*/) {}
};

}  // namespace tevo::app
