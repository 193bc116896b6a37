/*
 * Keeps one account session by blocking requests while others poll a small view of it. A start
 * binds a listener, launches a task and opens the browser; the task waits for the callback, trades
 * its code for a token, saves that and asks who the user is. Where both are needed, `operation_`
 * is taken before `mutex_`. A cancellation takes only `mutex_`, so it gets through during a long
 * request: it moves a counter on, and the sign-in, which remembers the number it started with,
 * gives up once the two differ.
 */
#include "app/core/account.hpp"

#include <condition_variable>
#include <utility>

#include "app/core/services.hpp"

namespace tevo::app {
namespace {

constexpr const char* unreadable = "tevo returned an unreadable response. Please retry.";

View with_error(std::string status, std::string text) {
  View view;
  view.status = std::move(status);
  view.error = std::move(text);
  return view;
}

// Wipes the text members of a JSON object that carried secrets.
void wipe_texts(nlohmann::json& record) {
  if (!record.is_object()) return;
  for (auto& [name, value] : record.items()) {
    if (value.is_string()) {
      auto& text = value.get_ref<std::string&>();
      OPENSSL_cleanse(text.data(), text.size());
    }
  }
}

// Closes the listener once `limit` passes, unless stopped first; says whether it did.
class Deadline {
 public:
  Deadline(std::chrono::milliseconds limit, std::shared_ptr<loopback::Listener> listener)
      : thread_([this, limit, listener = std::move(listener)] {
          std::unique_lock lock(mutex_);
          // The predicate also catches a stop that came before the wait began, so no wake-up is
          // lost.
          if (stopped_changed_.wait_for(lock, limit, [this] { return stopped_; })) return;
          passed_ = true;
          lock.unlock();
          listener->close();
        }) {}
  ~Deadline() { stop(); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // Whether the limit had passed.
  bool stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stopped_changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Read without the lock: the thread that writes it has been joined.
    return passed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_changed_;
  bool stopped_ = false;
  bool passed_ = false;
  // Declared last, since the thread starts in the initialiser and uses the members above at once.
  std::thread thread_;
};

}  // namespace

// Holds a token on success. Without one `failure` says why, and `cancelled` tells that the sign-in
// was given up meanwhile, so the failure is not to be shown.
struct AccountState::Exchange {
  std::optional<Secret> token;
  HttpFailure failure;
  bool cancelled = false;
};

AccountSettings built_in_account_settings() { return {identity_service, api_service, HttpOptions{}, std::chrono::seconds(180)}; }

Result<std::shared_ptr<AccountState>> AccountState::create(AccountSettings settings, std::shared_ptr<Vault> vault,
                                                          OpenBrowser open_browser) {
  auto client = HttpClient::create(settings.http);
  if (!client) return fail(client.error());
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<AccountState>(new AccountState(std::move(settings), std::move(*client), std::move(vault), std::move(open_browser)));
}

AccountState::AccountState(AccountSettings settings, HttpClient client, std::shared_ptr<Vault> vault, OpenBrowser open_browser)
    : settings_(std::move(settings)), client_(std::move(client)), vault_(std::move(vault)), open_browser_(std::move(open_browser)) {}

void AccountState::finish_sign_ins() {
  // Set before the cancellation: a start that takes the mutex after it sees the flag and returns
  // without beginning a sign-in.
  finishing_ = true;
  cancel(std::nullopt);
  // Joined outside the lock: a task may be waiting for a start that waits for the lock.
  std::vector<Task> ending;
  {
    const std::lock_guard lock(tasks_mutex_);
    ending.swap(tasks_);
  }
  for (Task& task : ending) task.thread.join();
}

void AccountState::notify_with(std::function<void()> notify) { notify_ = std::move(notify); }

View AccountState::view() {
  const std::lock_guard lock(mutex_);
  return view_;
}

View AccountState::poll() { return view(); }

View AccountState::error(const std::string& text) {
  const std::lock_guard lock(mutex_);
  view_.error = text;
  return view_;
}

// Drops the pending sign-in and sets the view under one lock, so a poll cannot see the new view
// while the old sign-in still counts as pending.
View AccountState::replace(View view) {
  const std::lock_guard lock(mutex_);
  pending_.reset();
  pending_window_.reset();
  view_ = std::move(view);
  return view_;
}

// Asks who the token belongs to, then for the repositories, and publishes both as one view. A
// failure is returned with the view untouched, for the caller to word by its own situation.
Result<View> AccountState::identify(const Secret& token) {
  const auto answered = client_.send("GET", settings_.identity + "/auth/me", &token, std::nullopt);
  if (!answered) return fail(answered.error().text);
  const auto me = me_from(*answered);
  if (!me) return fail(unreadable);
  if (me->signed_in && !me->identity) return fail("tevo did not return the account. Please retry.");
  if (!me->signed_in) {
    // The service no longer knows the session, so the token goes too. A vault that cannot clear it
    // makes this a failure, not a signed-out view.
    if (auto cleared = vault_->clear(); !cleared) return fail(cleared.error());
    return replace(View{});
  }
  View signed_in;
  signed_in.status = "signed_in";
  signed_in.identity = me->identity;
  const auto listed = client_.send("GET", settings_.api + "/api/repos", &token, std::nullopt);
  if (!listed) {
    // A missing repository list does not undo the sign-in; it is reported in a field of its own.
    signed_in.repos_error = listed.error().text;
  } else if (auto repos = repos_from(*listed)) {
    signed_in.repos = std::move(*repos);
  } else {
    signed_in.repos_error = unreadable;
  }
  return replace(std::move(signed_in));
}

Result<void> AccountState::revoke(const Secret& token) {
  const auto answered = client_.send("POST", settings_.identity + "/auth/signout", &token, std::nullopt);
  if (!answered) return fail(answered.error().text);
  return {};
}

Result<void> AccountState::open(const std::string& address, const char* failure) {
  // The address is checked before the opener sees it. An opener that is absent or fails gives the
  // caller's sentence, not its own error.
  if (auto valid = loopback::validate_browser_uri(address, settings_.identity); !valid) return valid;
  if (!open_browser_ || !open_browser_(address)) return fail(failure);
  return {};
}

View AccountState::state(bool refresh) {
  const std::lock_guard operation(operation_);
  {
    const std::lock_guard lock(mutex_);
    // A pending sign-in is left alone even by a refresh, since `replace` would drop it.
    if ((restored_ && !refresh) || pending_window_) return view_;
    // Set before the attempt, so a failed restore is not repeated by each later call, only by a
    // refresh.
    restored_ = true;
  }
  std::optional<std::string> failure;
  if (auto stored = vault_->read(); !stored) {
    failure = stored.error();
  } else if (!*stored) {
    replace(View{});
  } else if (auto identified = identify(**stored); !identified) {
    failure = identified.error();
  }
  if (failure) {
    const std::lock_guard lock(mutex_);
    // Someone already shown as signed in keeps the identity and repositories, with the error
    // beside them; otherwise there is nothing to keep and the view becomes "unavailable".
    if (view_.status == "signed_in") {
      view_.error = *failure;
    } else {
      view_ = with_error("unavailable", *failure);
    }
  }
  return view();
}

Result<View> AccountState::start(const std::string& window) {
  const std::lock_guard operation(operation_);
  const std::uint64_t started = cancels_.load();
  {
    const std::lock_guard lock(mutex_);
    const bool may_start = view_.status == "signed_out" || view_.status == "pending" || view_.status == "expired";
    // A second start answers with the present view and opens nothing. An "unavailable" account
    // cannot start either: it has to be refreshed or signed out first.
    if (pending_window_ || !may_start || finishing_) return view_;
    pending_window_ = window;
  }
  auto flow = loopback::bind();
  if (!current(started)) return fail("Sign-in cancelled.");
  if (!flow) {
    const std::lock_guard lock(mutex_);
    pending_window_.reset();
    view_ = with_error("signed_out", flow.error());
    return view_;
  }
  const std::string address = loopback::browser_uri(*flow, settings_.identity);
  {
    const std::lock_guard lock(mutex_);
    // A cancellation since binding left nothing to close: the listener is ours to close.
    if (!current(started)) {
      // Closed here because `pending_` was not yet set when the cancellation looked for a
      // listener.
      flow->listener->close();
      return fail("Sign-in cancelled.");
    }
    view_ = View{};
    view_.status = "pending";
    view_.awaiting_browser = true;
    // The listener is shared with the task, so that closing it from `cancel` ends the task's wait.
    pending_ = Pending{address, flow->listener};
  }
  {
    const std::lock_guard lock(tasks_mutex_);
    std::erase_if(tasks_, [](Task& task) {
      // Only finished tasks are joined. One still running may be waiting for `operation_`, which
      // this start holds, and joining it would never return.
      if (!*task.done) return false;
      task.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The task runs before the browser is opened, so the callback finds someone waiting. It cannot
    // settle the sign-in until this start has returned and released `operation_`.
    tasks_.push_back({std::thread([this, flow = std::move(*flow), started, done]() mutable {
                        sign_in(std::move(flow), started);
                        *done = true;
                      }),
                      done});
  }
  if (auto opened = open(address, "Could not open the browser. Please try signing in again."); !opened) {
    // Cancelled while the browser was opening: the view is already reset, and an error would spoil
    // it.
    if (!current(started)) return view();
    // Cancelling comes first because it resets the view, which would wipe the error. It also
    // closes the listener, so the task ends without an event.
    cancel(window);
    return error(opened.error());
  }
  return view();
}

void AccountState::sign_in(loopback::Flow flow, std::uint64_t started) {
  Deadline deadline(settings_.signin_limit, flow.listener);
  auto called = loopback::callback(std::move(flow), settings_.identity);
  // Stopped as soon as the wait is over, so the limit covers the browser's part and not the
  // requests after it. A callback that did arrive wins even if the limit passed at the same
  // moment.
  const bool timed_out = deadline.stop();

  std::unique_lock operation(operation_);
  if (!current(started)) return;  // cancelled: no event
  if (!called) {
    replace(timed_out ? with_error("expired", "Sign-in timed out waiting for your browser. Please try again.")
                      : with_error("signed_out", "Browser sign-in was refused. Please start again."));
  } else {
    {
      const std::lock_guard lock(mutex_);
      // The emptied address marks the browser's part as done; `open_browser` then refuses to show
      // the page again.
      if (pending_) pending_->address.clear();
      view_.awaiting_browser = false;
    }
    Exchange exchange = complete_flow(*called, started);
    if (exchange.cancelled || !finish(*called, exchange, started)) return;
  }
  // Released before notifying: a notifier that asks for the state takes this same lock, which is
  // not recursive.
  operation.unlock();
  if (notify_) notify_();
}

AccountState::Exchange AccountState::complete_flow(const loopback::Callback& callback, std::uint64_t started) {
  Exchange exchange;
  std::optional<nlohmann::json> body = nlohmann::json{{"code", callback.code.view()}, {"verifier", callback.verifier.view()}};
  // Sent without a token, as there is no session yet. The last argument lets a cancellation end
  // the request early.
  auto answered = client_.send("POST", settings_.identity + "/auth/desktop/token", nullptr, body,
                               [this, started] { return !current(started); });
  wipe_texts(*body);
  if (!answered) {
    exchange.cancelled = !current(started);
    exchange.failure = answered.error();
    return exchange;
  }
  const nlohmann::json* token = answered->is_object() && answered->contains("token") ? &answered->at("token") : nullptr;
  if (token == nullptr || !token->is_string()) {
    exchange.failure = {unreadable, true};
  } else if (const auto& text = token->get_ref<const std::string&>(); text.empty() || text.size() > 512) {
    exchange.failure = {"tevo returned an invalid session. Please retry.", true};
  } else if (!fits_a_header(text)) {
    exchange.failure = {unreadable, true};
  } else {
    exchange.token.emplace(text);
  }
  // Wiped last, because `token` and `text` point into this answer.
  wipe_texts(*answered);
  return exchange;
}

bool AccountState::finish(loopback::Callback& callback, Exchange& exchange, std::uint64_t started) {
  if (!exchange.token) {
    {
      const std::lock_guard lock(mutex_);
      // Checked under the mutex, so a cancellation cannot slip in between the check and the new
      // view.
      if (!current(started)) return false;
      pending_.reset();
      pending_window_.reset();
      view_ = with_error("signed_out", exchange.failure.text);
    }
    // A service that answered shows its own page; otherwise the browser is told here.
    callback.completion.write(false, exchange.failure.reachable);
    return true;
  }
  const Secret& token = *exchange.token;
  // Saved before taking the mutex: a secret store may take long, asking the user to unlock it,
  // and the window's thread takes the mutex to poll.
  const Result<void> saved = vault_->save(token.view());
  {
    const std::lock_guard lock(mutex_);
    if (current(started)) {
      // With no pending window left, `cancel` finds nothing to end. The sign-in can therefore no
      // longer be overtaken, and the check below gives the same answer as the one here.
      pending_.reset();
      pending_window_.reset();
      view_ = View{};
      view_.status = "pending";
    }
  }
  if (!current(started)) {
    // Cancelled while saving: the session must not stay behind.
    if (saved) vault_->clear();
    // Done on a best-effort basis: nobody is waiting for this sign-in, so the outcome is not
    // reported.
    revoke(token);
    return false;
  }
  if (saved) {
    // The browser is answered once the token is stored, and before the identity requests so that
    // it need not wait for them. If those fail the token stays in the vault and a refresh can try
    // again.
    callback.completion.write(true, true);
    if (auto identified = identify(token); !identified) replace(with_error("unavailable", identified.error()));
    return true;
  }
  callback.completion.write(false, true);
  // An unsaved token would leave a session open on the service that the app has no means to end
  // later.
  if (revoke(token)) {
    replace(with_error("signed_out", saved.error()));
  } else {
    replace(with_error("signed_out", saved.error() +
                                         " The approved session could not be revoked; revoke it in your tevo account settings."));
  }
  return true;
}

void AccountState::cancel(const std::optional<std::string>& window) {
  const std::lock_guard lock(mutex_);
  if (!pending_window_ || (window && *window != *pending_window_)) return;
  // Counted before the listener closes. The other way round, the woken task could still find
  // itself current and report a refused sign-in.
  ++cancels_;
  if (pending_) pending_->listener->close();
  pending_.reset();
  pending_window_.reset();
  view_ = View{};
}

Result<void> AccountState::open_browser(const std::string& window) {
  std::string address;
  {
    const std::lock_guard lock(mutex_);
    if (!pending_window_ || *pending_window_ != window) return fail("Start sign-in first.");
    if (!pending_ || pending_->address.empty()) return fail("Sign-in is already returning to the app.");
    // Copied so that the browser is opened without the mutex, which polling needs.
    address = pending_->address;
  }
  return open(address, "Could not open the browser. Please retry.");
}

View AccountState::signout() {
  // Done before waiting for `operation_`: a sign-in may hold that through its token request, and
  // the cancellation cuts it short.
  cancel(std::nullopt);
  const std::lock_guard operation(operation_);
  const std::string unfinished = "Sign-out did not finish. ";
  auto stored = vault_->read();
  if (!stored) return error(unfinished + stored.error());
  if (*stored) {
    // Revoked before the vault is cleared. If the service cannot be reached the token is still
    // there, and signing out can be tried again.
    if (auto revoked = revoke(**stored); !revoked) return error(unfinished + revoked.error());
  }
  if (auto cleared = vault_->clear(); !cleared) return error(unfinished + cleared.error());
  return replace(View{});
}

// Each handler shares ownership of the account, so it lives at least as long as they do. Those for
// a particular sign-in pass on the calling window's label.
void register_account_commands(Dispatcher& dispatcher, std::shared_ptr<AccountState> state) {
  dispatcher.handle("account_state", [state](const nlohmann::json& args, const Call&) -> Result<Answer> {
    const auto refresh = args.find("refresh");
    // Only a JSON true refreshes; a missing value or the text "true" does not.
    return to_json(state->state(refresh != args.end() && *refresh == true));
  });
  dispatcher.handle("account_start", [state](const nlohmann::json&, const Call& call) -> Result<Answer> {
    auto started = state->start(call.window);
    if (!started) return fail(started.error());
    return to_json(*started);
  });
  dispatcher.handle("account_poll", [state](const nlohmann::json&, const Call&) -> Result<Answer> { return to_json(state->poll()); });
  dispatcher.handle("account_cancel", [state](const nlohmann::json&, const Call& call) -> Result<Answer> {
    state->cancel(call.window);
    // Answers with the view as it now stands, whether or not this window had a sign-in to cancel.
    return to_json(state->poll());
  });
  dispatcher.handle("account_open_browser", [state](const nlohmann::json&, const Call& call) -> Result<Answer> {
    if (auto opened = state->open_browser(call.window); !opened) return fail(opened.error());
    return Answer(nullptr);
  });
  dispatcher.handle("account_signout", [state](const nlohmann::json&, const Call&) -> Result<Answer> {
    return to_json(state->signout());
  });
}

}  // namespace tevo::app
