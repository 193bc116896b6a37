/*
 * Runs the account against a scripted HTTP service, an in-memory vault and a browser that calls
 * the loopback listener back from its own thread. A test scripts the answers, makes an account,
 * starts an operation and then waits for an event, because a sign-in ends on a background task.
 * Afterwards it compares the view, the vault's content, the requests received and the page the
 * browser was given. The vault and the event count belong to the fixture, so they carry over when
 * one test makes several accounts.
 */
#include "app/core/account.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/core/url.hpp"
#include "tests/support/fake_account_service.hpp"
#include "tests/support/raw_client.hpp"

namespace tevo::app {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeAccountService;
using testing_support::ScriptedAnswer;

// Sent by `visit` as the browser's code and expected again in the body of the token request.
const std::string code = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string signed_in_me = R"({"signedIn": true, "account": 7, "login": "ada", "name": "Ada", "avatar": null})";
const std::string one_repo = R"({"repos": [{"owner": "ada", "name": "engine", "host": "github.com", "installation": 42, "selection": "all"}]})";

// What the browser answers a sign-in page with: the loopback callback, as a browser sends it.
std::string visit(const std::string& address, bool right_state) {
  const auto url = parse_url(address);
  std::string port;
  std::string state;
  for (const auto& [name, value] : form_pairs(url ? url->query : "")) {
    if (name == "port") port = value;
    if (name == "state") state = value;
  }
  // Changes only the last character, so the state keeps its length and is wrong by value alone:
  // one ending in "A" then ends in "B", and any other in "A". The address must carry a state,
  // since back() of an empty string is undefined.
  if (!right_state) state.back() = state.back() == 'A' ? 'B' : 'A';
  testing_support::RawClient client(static_cast<std::uint16_t>(std::stoi(port)));
  if (!client.connected()) return "connect failed";
  client.send(fmt::format("GET /callback?state={}&code={} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", state, code, port));
  // The reply to a right callback comes only when the sign-in has been settled, so this read may
  // last as long as the token request.
  return client.receive_all(10s);
}

// A browser that records what it is asked to open and may call back.
class FakeBrowser {
 public:
  // `call_back_wrongly` visits with an altered state; `stay` records the address and makes no
  // visit, as when the user leaves the page alone.
  enum class Then { call_back, call_back_wrongly, stay };
  Then then = Then::call_back;

  OpenBrowser opener() {
    // Captures the browser by address, so it has to outlive the account. Here it is a fixture
    // member and the accounts are locals of the tests.
    return [this](const std::string& address) -> Result<void> {
      const std::lock_guard lock(mutex_);
      opened_.push_back(address);
      if (then != Then::stay) {
        // Visited on another thread because `start` holds its operation lock while it opens the
        // browser, and the reply needs that lock to be free. A visit made right here would wait
        // for a sign-in that waits for it.
        visits_.push_back(std::async(std::launch::async, [address, right = then == Then::call_back] { return visit(address, right); }));
      }
      return {};
    };
  }
  std::size_t opened() {
    const std::lock_guard lock(mutex_);
    return opened_.size();
  }
  // The answer to the latest visit: the final page's status line and headers first.
  std::string last_page() {
    std::shared_future<std::string> visit;
    {
      const std::lock_guard lock(mutex_);
      // Copied under the lock and waited for outside it. A shared future can be read again by a
      // later call. There must have been a visit, so this is not for a browser that stays.
      visit = visits_.back();
    }
    return visit.get();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::shared_future<std::string>> visits_;
};

// A vault whose saving fails as a locked keyring's does.
class RefusingVault : public MemoryVault {
 public:
  // Only saving fails. Reading and clearing work as in the base class, so the vault is simply
  // empty after a refused save.
  Result<void> save(std::string_view) override { return fail("Cannot save sign-in in the OS keychain. Unlock it and retry."); }
};

class Accounts : public testing::Test {
 protected:
  // Takes the vault as it is at this moment, so a test that wants another one sets `vault_` first.
  // Each call gives a new account that has restored nothing yet.
  std::shared_ptr<AccountState> make(std::chrono::milliseconds request_limit = 3s, std::chrono::milliseconds signin_limit = 10s) {
    // One fake service stands for both the identity and the API address.
    AccountSettings settings{service_.base(), service_.base(), HttpOptions{request_limit, service_.certificate()}, signin_limit};
    auto made = AccountState::create(settings, vault_, browser_.opener());
    EXPECT_TRUE(made);
    (*made)->notify_with([this] {
      // Runs on the sign-in's task, hence the atomic count.
      ++events_;
      events_.notify_all();
    });
    return *made;
  }
  // Scripts the three requests of a sign-in that succeeds. Tests of a failing exchange call this
  // first and then script the token request anew.
  void serve_sign_in(const std::string& token) {
    service_.answer("POST", "/auth/desktop/token", {200, json{{"token", token}}.dump(), 0ms, {}});
    service_.answer("GET", "/auth/me", {200, signed_in_me, 0ms, {}});
    service_.answer("GET", "/api/repos", {200, one_repo, 0ms, {}});
  }
  // Waits up to 10 s for the `count`th account-changed event.
  bool event(int count) {
    for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      // More events than asked for also pass. Tests that allow exactly one compare the count
      // afterwards.
      if (events_.load() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::size_t requests_to(const std::string& path) {
    const auto received = service_.received();
    return static_cast<std::size_t>(std::ranges::count_if(received, [&](const auto& r) { return r.path == path; }));
  }
  std::string stored() {
    const auto token = vault_->read();
    // An empty vault and one that cannot be read both give an empty text.
    return token && *token ? std::string((*token)->view()) : std::string();
  }

  using json = nlohmann::json;
  FakeAccountService service_;
  std::shared_ptr<MemoryVault> vault_ = std::make_shared<MemoryVault>();
  FakeBrowser browser_;
  std::atomic<int> events_ = 0;
};

Answer view_of(const std::string& text) { return Answer::parse(text); }

// The second call must answer from memory, which the count of one request to /auth/me shows; the
// refresh brings it to two.
TEST_F(Accounts, RestoresTheStoredSessionOnceUnlessRefreshed) {
  vault_->save("stored-token");
  service_.answer("GET", "/auth/me", {200, signed_in_me, 0ms, {}});
  service_.answer("GET", "/api/repos", {200, one_repo, 0ms, {}});
  const auto account = make();
  const Answer expected = view_of(R"({"status": "signed_in", "awaiting_browser": false,
      "identity": {"account": 7, "login": "ada", "name": "Ada", "avatar": null},
      "repos": [{"owner": "ada", "name": "engine", "host": "github.com", "installation": 42, "selection": "all"}],
      "repos_error": null, "error": null})");
  EXPECT_EQ(to_json(account->state(false)), expected);
  EXPECT_EQ(to_json(account->state(false)), expected);
  EXPECT_EQ(requests_to("/auth/me"), 1u);
  EXPECT_EQ(service_.received().front().authorization, "Bearer stored-token");
  // Only the repository list fails now, so the refreshed view stays signed in and has the reason
  // in `repos_error`.
  service_.answer("GET", "/api/repos", {500, "{}", 0ms, {}});
  const View refreshed = account->state(true);
  EXPECT_EQ(requests_to("/auth/me"), 2u);
  EXPECT_EQ(refreshed.repos_error, "tevo returned HTTP 500. Please retry.");
  EXPECT_EQ(refreshed.status, "signed_in");
}

// Of these answers just the plain "not signed in" may empty the vault. The others leave it unclear
// whether the session still holds, so the token "t" has to survive them.
TEST_F(Accounts, AnswersThatDoNotConfirmTheSession) {
  const struct {
    ScriptedAnswer me;
    std::string status;
    std::optional<std::string> error;
    std::string stored;
  } cases[] = {
      {{200, R"({"signedIn": false})", 0ms, {}}, "signed_out", std::nullopt, ""},
      {{200, R"({"signedIn": true, "login": "ada"})", 0ms, {}}, "unavailable", "tevo did not return the account. Please retry.", "t"},
      {{503, "{}", 0ms, {}}, "unavailable", "tevo returned HTTP 503. Please retry.", "t"},
      {{200, "not json", 0ms, {}}, "unavailable", "tevo returned an unreadable response. Please retry.", "t"},
      {{200, R"({"account": 7})", 0ms, {}}, "unavailable", "tevo returned an unreadable response. Please retry.", "t"},
      // A redirect is an answer of its own, never followed.
      {{302, "{}", 0ms, {{"Location", "/auth/elsewhere"}}}, "unavailable", "tevo returned HTTP 302. Please retry.", "t"},
      {{200, signed_in_me, 2s, {}}, "unavailable", "Cannot reach tevo. Check your connection and retry.", "t"},
  };
  for (const auto& c : cases) {
    // Saved again for each case, since the first one clears it.
    vault_->save("t");
    service_.answer("GET", "/auth/me", c.me);
    service_.answer("GET", "/auth/elsewhere", {200, signed_in_me, 0ms, {}});
    // A new account is needed because a restore happens once. The limit of 500 ms makes the answer
    // delayed by 2 s count as unreachable; that case is last, so its delay holds up no other.
    const View view = make(500ms)->state(false);
    EXPECT_EQ(view.status, c.status) << c.me.body;
    EXPECT_EQ(view.error, c.error) << c.me.body;
    EXPECT_EQ(stored(), c.stored) << c.me.body;
  }
  // The redirect's target would have confirmed the session, so following it would also have
  // changed that case's status.
  EXPECT_EQ(requests_to("/auth/elsewhere"), 0u);
}

TEST_F(Accounts, SignsInThroughTheBrowser) {
  serve_sign_in("session-token");
  const auto account = make();
  EXPECT_EQ(to_json(account->state(false))["status"], "signed_out");
  const auto started = account->start("main");
  ASSERT_TRUE(started) << started.error();
  // Certain even with a browser that calls back at once: the task cannot settle the sign-in before
  // `start` has returned.
  EXPECT_EQ(started->status, "pending");
  ASSERT_TRUE(event(1));
  const View view = account->poll();
  EXPECT_EQ(view.status, "signed_in");
  EXPECT_EQ(view.identity->login, "ada");
  EXPECT_EQ(stored(), "session-token");
  const std::string page = browser_.last_page();
  EXPECT_TRUE(page.starts_with(fmt::format("HTTP/1.1 302 Found\r\nLocation: {}/auth/desktop/done\r\n", service_.base()))) << page;
  const auto received = service_.received();
  const auto exchange = std::ranges::find_if(received, [](const auto& r) { return r.path == "/auth/desktop/token"; });
  // Asserted before the iterator is used, as end() must not be dereferenced.
  ASSERT_NE(exchange, received.end());
  // There is no session yet while the code is being exchanged.
  EXPECT_EQ(exchange->authorization, "");
  const auto body = json::parse(exchange->body);
  EXPECT_EQ(body["code"], code);
  EXPECT_EQ(body["verifier"].get<std::string>().size(), 43u);
  // The repository list is the last request of a sign-in, and it already carries the new token.
  EXPECT_EQ(received.back().authorization, "Bearer session-token");

  // Signed in, a new start opens no browser.
  EXPECT_EQ(account->start("main")->status, "signed_in");
  EXPECT_EQ(browser_.opened(), 1u);
  // The refused second start must not have caused an event either.
  EXPECT_EQ(events_.load(), 1);
}

TEST_F(Accounts, SignInsBelongToTheirWindow) {
  // Without a callback the sign-in stays pending until the test cancels it.
  browser_.then = FakeBrowser::Then::stay;
  const auto account = make();
  ASSERT_EQ(account->start("a")->status, "pending");
  // Window "b" is shown the sign-in that "a" began, and the browser is not opened a second time.
  EXPECT_EQ(account->start("b")->awaiting_browser, true);
  EXPECT_EQ(browser_.opened(), 1u);
  EXPECT_EQ(account->open_browser("b"), fail(std::string("Start sign-in first.")));
  EXPECT_TRUE(account->open_browser("a"));
  EXPECT_EQ(browser_.opened(), 2u);
  // Another window's cancellation changes nothing; only the one from "a" resets the view.
  account->cancel(std::string("b"));
  EXPECT_EQ(account->poll().status, "pending");
  account->cancel(std::string("a"));
  EXPECT_EQ(to_json(account->poll()), to_json(View{}));
  // An event that must not come cannot be waited for, so the task is given some time to end
  // wrongly before the count is read.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(events_.load(), 0) << "a cancelled sign-in tells nobody";
  EXPECT_EQ(account->open_browser("a"), fail(std::string("Start sign-in first.")));
}

TEST_F(Accounts, OnceTheBrowserCalledBackItCannotBeOpenedAgain) {
  serve_sign_in("t");
  // The delay keeps the exchange open for 1.5 s, well inside the request limit of 3 s, which gives
  // the test time to act between the callback and the session.
  service_.answer("POST", "/auth/desktop/token", {200, R"({"token": "t"})", 1500ms, {}});
  const auto account = make();
  ASSERT_TRUE(account->start("main"));
  // Waits for the callback to be noticed, and gives up after 5 s so that a failure cannot hang the
  // test.
  for (const auto end = std::chrono::steady_clock::now() + 5s; account->poll().awaiting_browser && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(account->open_browser("main"), fail(std::string("Sign-in is already returning to the app.")));
  ASSERT_TRUE(event(1));
  EXPECT_EQ(account->poll().status, "signed_in");
}

TEST_F(Accounts, SignInsThatEndWithoutASession) {
  using Then = FakeBrowser::Then;
  // The service's own failure page, to which the browser is redirected.
  const std::string page_failed = fmt::format("HTTP/1.1 302 Found\r\nLocation: {}/auth/desktop/failed\r\n", service_.base());
  const struct {
    const char* name;
    Then then;
    ScriptedAnswer exchange;
    std::string status;
    std::string error;
    // A token the app itself turns down still leads to the service's page, because the service did
    // answer. After the 502 the browser gets a plain 400 from the listener instead.
    std::string page;  // how the browser's page starts; empty: no visit
  } cases[] = {
      {"no callback in time", Then::stay, {200, R"({"token": "t"})", 0ms, {}}, "expired",
       "Sign-in timed out waiting for your browser. Please try again.", ""},
      {"a refused callback", Then::call_back_wrongly, {200, R"({"token": "t"})", 0ms, {}}, "signed_out",
       "Browser sign-in was refused. Please start again.", page_failed},
      {"a 513-byte token", Then::call_back, {200, json{{"token", std::string(513, 'x')}}.dump(), 0ms, {}}, "signed_out",
       "tevo returned an invalid session. Please retry.", page_failed},
      {"an empty token", Then::call_back, {200, R"({"token": ""})", 0ms, {}}, "signed_out",
       "tevo returned an invalid session. Please retry.", page_failed},
      {"a token with a line feed", Then::call_back, {200, R"({"token": "ab\ncd"})", 0ms, {}}, "signed_out",
       "tevo returned an unreadable response. Please retry.", page_failed},
      {"a failing service", Then::call_back, {502, "{}", 0ms, {}}, "signed_out", "tevo returned HTTP 502. Please retry.",
       "HTTP/1.1 400 Bad Request\r\n"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    serve_sign_in("unused");
    service_.answer("POST", "/auth/desktop/token", c.exchange);
    browser_.then = c.then;
    // The count runs on over all cases, so each one looks for the next event after its own start.
    const int before = events_.load();
    // A sign-in limit of 500 ms lets the case without a callback expire quickly.
    const auto account = make(3s, 500ms);
    ASSERT_TRUE(account->start("main")) << c.name;
    ASSERT_TRUE(event(before + 1)) << c.name;
    const View view = account->poll();
    EXPECT_EQ(view.status, c.status) << c.name;
    EXPECT_EQ(view.error, c.error) << c.name;
    EXPECT_EQ(stored(), "") << c.name;
    if (!c.page.empty()) {
      EXPECT_TRUE(browser_.last_page().starts_with(c.page)) << c.name;
    }
    // Leaves time for a surplus event, such as one from the deadline after the callback has
    // already failed.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events_.load(), before + 1) << c.name << ": one event";
  }
}

// The upper edge of what is accepted; the table above has the token one byte longer, which is
// refused.
TEST_F(Accounts, ALongestTokenIsKept) {
  const std::string token(512, 't');
  serve_sign_in(token);
  const auto account = make();
  ASSERT_TRUE(account->start("main"));
  ASSERT_TRUE(event(1));
  EXPECT_EQ(account->poll().status, "signed_in");
  EXPECT_EQ(stored(), token);
}

TEST_F(Accounts, ASessionTheVaultRefusesIsRevoked) {
  serve_sign_in("approved");
  service_.answer("POST", "/auth/signout", {200, "{}", 0ms, {}});
  // Set before `make`, which passes the vault on to the account.
  vault_ = std::make_shared<RefusingVault>();
  const auto account = make();
  ASSERT_TRUE(account->start("main"));
  ASSERT_TRUE(event(1));
  EXPECT_EQ(account->poll().error, "Cannot save sign-in in the OS keychain. Unlock it and retry.");
  EXPECT_EQ(account->poll().status, "signed_out");
  const auto received = service_.received();
  const auto revoked = std::ranges::find_if(received, [](const auto& r) { return r.path == "/auth/signout"; });
  ASSERT_NE(revoked, received.end());
  // The token could not be stored, yet it has to reach the service once more to be revoked.
  EXPECT_EQ(revoked->authorization, "Bearer approved");
  EXPECT_TRUE(browser_.last_page().find("/auth/desktop/failed") != std::string::npos);

  service_.answer("POST", "/auth/signout", {500, "{}", 0ms, {}});
  // The same account may try again, as the failed save left it signed out. This time revoking
  // fails too, so the message gains a second sentence.
  ASSERT_TRUE(account->start("main"));
  ASSERT_TRUE(event(2));
  EXPECT_EQ(account->poll().error, "Cannot save sign-in in the OS keychain. Unlock it and retry. The approved session could not "
                                   "be revoked; revoke it in your tevo account settings.");
}

TEST_F(Accounts, SigningOut) {
  vault_->save("kept");
  service_.answer("GET", "/auth/me", {200, signed_in_me, 0ms, {}});
  service_.answer("GET", "/api/repos", {200, one_repo, 0ms, {}});
  // The delay of 800 ms is longer than the request limit of 500 ms below, so the first sign-out
  // looks like a lost connection.
  service_.answer("POST", "/auth/signout", {200, "{}", 800ms, {}});
  const auto account = make(500ms);
  ASSERT_EQ(account->state(false).status, "signed_in");
  // Offline: the account stays, with why.
  const View offline = account->signout();
  EXPECT_EQ(offline.status, "signed_in");
  EXPECT_EQ(offline.error, "Sign-out did not finish. Cannot reach tevo. Check your connection and retry.");
  // The token is kept, which is what lets the second sign-out name the session to revoke.
  EXPECT_EQ(stored(), "kept");
  service_.answer("POST", "/auth/signout", {200, "{}", 0ms, {}});
  // With the 500 ms already spent in the failed request this makes about 1000 ms, past the delayed
  // answer's 800 ms, so the service is free again.
  std::this_thread::sleep_for(500ms);  // the service answers one request at a time
  EXPECT_EQ(to_json(account->signout()), to_json(View{}));
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(service_.received().back().authorization, "Bearer kept");
}

TEST_F(Accounts, TheCommands) {
  serve_sign_in("t");
  auto account = make();
  Dispatcher dispatcher;
  register_account_commands(dispatcher, account);
  const auto call = [&](std::string_view name, const json& args = json::object()) {
    // The outer result is unwrapped here, so a failing command can be compared with `fail` and a
    // successful one needs one more dereference.
    return *dispatcher.dispatch(name, args, Call{"main", nullptr});
  };
  // The vault is empty, so the refresh ends signed out without asking the service.
  EXPECT_EQ((*call("account_state", {{"refresh", true}}))["status"], "signed_out");
  EXPECT_EQ((*call("account_start"))["awaiting_browser"], true);
  ASSERT_TRUE(event(1));
  EXPECT_EQ((*call("account_poll"))["status"], "signed_in");
  // A completed sign-in is no longer pending, so there is no page to open again.
  EXPECT_EQ(call("account_open_browser"), fail(std::string("Start sign-in first.")));
  // Cancelling after completion finds nothing to end and must not sign the user out.
  EXPECT_EQ((*call("account_cancel"))["status"], "signed_in");
  service_.answer("POST", "/auth/signout", {200, "{}", 0ms, {}});
  EXPECT_EQ((*call("account_signout"))["status"], "signed_out");
}

}  // namespace
}  // namespace tevo::app
