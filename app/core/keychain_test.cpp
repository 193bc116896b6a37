// Run on a private session bus by tests/support/private-bus.sh: "Keychain" with a GNOME keyring
// started on it, "NoSecretService" with nothing on it.
#include "app/core/keychain.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/core/account.hpp"

namespace tevo::app {
namespace {

using namespace std::chrono_literals;

// A failed read is recorded as a test failure and also gives "(none)", so the caller can go on.
std::string stored(Keychain& keychain) {
  auto token = keychain.read();
  EXPECT_TRUE(token) << token.error();
  return token && *token ? std::string((*token)->view()) : std::string("(none)");
}

TEST(Keychain, KeepsTheSessionInTheSecretService) {
  // The process id in the account name keeps runs from meeting each other's entries.
  Keychain keychain(platform::SecretStore("dev.tevo.test", "session-" + std::to_string(::getpid())));
  Keychain other(platform::SecretStore("dev.tevo.test", "another"));
  EXPECT_EQ(stored(keychain), "(none)");
  std::string printable;
  // Runs through the printable characters '!' to '~' and starts over: i = 93 gives '~', i = 94
  // gives '!' again.
  for (int i = 0; i < 512; ++i) printable.push_back(static_cast<char>('!' + i % 94));
  for (const std::string& token : {std::string("first"), std::string("second"), printable, std::string("t\u00f6ken-\u043a\u043b\u044e\u0447-\U0001F511")}) {
    const auto saved = keychain.save(token);
    ASSERT_TRUE(saved) << saved.error();
    // Each save must replace the token before it, not add a second entry.
    EXPECT_EQ(stored(keychain), token);
  }
  // Same service, different account: the saves above must not show up here.
  EXPECT_EQ(stored(other), "(none)");
  EXPECT_TRUE(keychain.clear());
  EXPECT_EQ(stored(keychain), "(none)");
  EXPECT_TRUE(keychain.clear()) << "clearing what is not there succeeds";
}

TEST(NoSecretService, TheKeychainFailsInTimeAndTheAccountIsUnavailable) {
  const std::string unreachable = "Cannot open the OS keychain. Unlock it and retry.";
  auto keychain = std::make_shared<Keychain>(platform::SecretStore("dev.tevo.test", "session", 2s));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keychain->read(), fail(unreachable));
  EXPECT_EQ(keychain->save("t"), fail(unreachable));
  EXPECT_EQ(keychain->clear(), fail(unreachable));
  // Three calls with a limit of 2 s each take at most 6 s, which leaves one second to spare.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);

  AccountSettings settings{"https://account.tevo.invalid", "https://api.tevo.invalid", HttpOptions{}, 1s};
  auto account = AccountState::create(settings, keychain, [](const std::string&) -> Result<void> { return {}; });
  // An unreachable keychain does not stop the account from being created; it shows in the state
  // instead.
  ASSERT_TRUE(account);
  const View view = (*account)->state(false);
  EXPECT_EQ(view.status, "unavailable");
  EXPECT_EQ(view.error, unreachable);
}

}  // namespace
}  // namespace tevo::app
