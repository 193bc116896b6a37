#pragma once
// The user's account with the tevo service: restoring the stored session, signing in through
// the system browser, signing out. The interface sees only a `View`; the token stays here and
// in the vault.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/account_view.hpp"
#include "app/core/commands.hpp"
#include "app/core/http_client.hpp"
#include "app/core/loopback.hpp"
#include "app/core/vault.hpp"
#include "engine/base/result.hpp"

namespace tevo::app {

// Opens an address in the system's browser.
using OpenBrowser = std::function<Result<void>(const std::string& address)>;

struct AccountSettings {
  std::string identity;  // the identity service, for /auth/... and the browser's pages
  std::string api;       // the API service, for /api/...
  HttpOptions http;
  std::chrono::milliseconds signin_limit{std::chrono::seconds(180)};  // for the browser to call back
};

// The addresses the app was built with, and the usual limits.
AccountSettings built_in_account_settings();

class AccountState {
 public:
  // Fails with "Could not initialize account networking." when no HTTP client can be made.
  static Result<std::shared_ptr<AccountState>> create(AccountSettings settings, std::shared_ptr<Vault> vault,
                                                      OpenBrowser open_browser);
  // Cancels a pending sign-in and waits until every sign-in task has ended: before what the
  // notifier reaches goes away.
  void finish_sign_ins();
  ~AccountState() { finish_sign_ins(); }
  AccountState(const AccountState&) = delete;
  AccountState& operator=(const AccountState&) = delete;

  // Told when a sign-in ends, however it ends, unless it was cancelled. Set once.
  void notify_with(std::function<void()> notify);

  // The stored session, restored and checked once, or again when `refresh` is asked.
  View state(bool refresh);
  // Starts signing in for `window`: a loopback listener, the browser opened on the sign-in page.
  Result<View> start(const std::string& window);
  View poll();
  // Ends the pending sign-in of `window`, or any without a window; no event.
  void cancel(const std::optional<std::string>& window);
  // Opens the pending sign-in's page again.
  Result<void> open_browser(const std::string& window);
  // Ends the session on the service and forgets the token.
  View signout();

 private:
  struct Pending {
    std::string address;  // cleared once the browser has called back
    std::shared_ptr<loopback::Listener> listener;
  };
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // The outcome of exchanging the browser's code for a session token.
  struct Exchange;

  AccountState(AccountSettings settings, HttpClient client, std::shared_ptr<Vault> vault, OpenBrowser open_browser);

  View view();
  View error(const std::string& text);
  View replace(View view);
  Result<View> identify(const Secret& token);
  Result<void> revoke(const Secret& token);
  Result<void> open(const std::string& address, const char* failure);
  void sign_in(loopback::Flow flow, std::uint64_t started);
  Exchange complete_flow(const loopback::Callback& callback, std::uint64_t started);
  // Settles the sign-in after the exchange and answers the browser; false when a cancellation
  // overtook it.
  bool finish(loopback::Callback& callback, Exchange& exchange, std::uint64_t started);
  bool current(std::uint64_t started) const { return cancels_.load() == started; }

  const AccountSettings settings_;
  const HttpClient client_;
  const std::shared_ptr<Vault> vault_;
  const OpenBrowser open_browser_;
  std::atomic<std::uint64_t> cancels_ = 0;  // changed by every cancellation
  std::atomic<bool> finishing_ = false;     // no sign-in starts once the app is ending
  std::function<void()> notify_;

  std::mutex mutex_;  // held briefly, never across a request
  View view_;
  std::optional<std::string> pending_window_;
  std::optional<Pending> pending_;
  bool restored_ = false;

  std::mutex operation_;  // one restore, start, sign-in completion or sign-out at a time
  std::mutex tasks_mutex_;
  std::vector<Task> tasks_;
};

// The six account commands on `state`.
void register_account_commands(Dispatcher& dispatcher, std::shared_ptr<AccountState> state);

}  // namespace tevo::app
