#pragma once
// The states shared by the commands for the whole process. The terminals and the account are
// still to come: these hold their places in start-up and in the hooks.

#include <memory>
#include <string>

#include "engine/base/result.hpp"

namespace tevo::app {

struct TermState {
  // Ends the terminals the window owns.
  void close_all(const std::string& /*window*/) {}
};

struct AccountState {
  static Result<std::shared_ptr<AccountState>> create() { return std::make_shared<AccountState>(); }
  // Drops a sign-in the window started and has not finished.
  void cancel(const std::string& /*window*/) {}
};

}  // namespace tevo::app
