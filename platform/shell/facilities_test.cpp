/*
 * Covers what can be checked without a person at the desktop: which links are accepted, the
 * refusals, and one real launch. For the launch a temporary folder plays the desktop's
 * configuration, with a shell script registered as the browser. open_link then goes through GIO's
 * normal lookup, and the script's output file shows what the handler received.
 */
#include "platform/shell/facilities.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/environment.hpp"

namespace tevo::platform {
namespace {

TEST(Facilities, OpensOnlyWebMailAndTelephoneLinks) {
  // Schemes match in any letter case, and a scheme with nothing after it is no link.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b", true}, {"HTTP://example.org", true}, {"mailto:someone@example.org", true},
      {"tel:+15550100", true},           {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},         {"https://", false},          {"", false},
      {"ftp://example.org", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_link(url), openable) << url;
  // Both refusals come before the desktop is asked for anything, so they need no session.
  EXPECT_EQ(open_link("file:///etc/passwd").error(), "only http, https, mailto and tel links are opened");
  EXPECT_EQ(reveal("/nonexistent/tevo/file").error(), "/nonexistent/tevo/file: No such file or directory");
}

// The desktop's https handler and BROWSER both replaced by a script that records its arguments.
TEST(Facilities, HandsALinkToTheDesktopsHandlerAsOneArgument) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(testing::TempDir()) / ("tevo-opener-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "data" / "applications");
  fs::create_directories(folder / "config");
  const fs::path browser = folder / "browser.sh";
  // Writes the number of arguments and then each on its own line. A link split into pieces would
  // show a count above 1.
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << (folder / "opened.txt").string() << "\n";
  // The script is run as a program, so it needs the execute permission.
  fs::permissions(browser, fs::perms::owner_all);
  std::ofstream(folder / "data" / "applications" / "tevo-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << browser.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
  // The desktop entry only says that the script can handle these schemes; this list makes it the
  // default for them.
  std::ofstream(folder / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=tevo-test-browser.desktop\n"
         "x-scheme-handler/http=tevo-test-browser.desktop\n";
  testing_support::Environment environment;
  // Set before open_link, because GIO finds handlers through these folders. Both data variables
  // name the test's folder, which keeps the machine's own browsers out of the lookup.
  environment.set("XDG_DATA_HOME", (folder / "data").c_str());
  environment.set("XDG_DATA_DIRS", (folder / "data").c_str());
  environment.set("XDG_CONFIG_HOME", (folder / "config").c_str());
  environment.set("BROWSER", browser.c_str());

  // Contains characters a shell would act on, such as the ampersand, semicolon, quote and dollar
  // sign. They must arrive unchanged, with "%20" still escaped.
  const std::string link = "https://account.test/auth/desktop?port=50000&state=a;b$(touch%20pwned)'q&challenge=c";
  ASSERT_TRUE(open_link(link));
  std::string opened;
  // The handler is a process of its own and may write after open_link has returned. The shell
  // creates the file before printf fills it, so an empty file also means wait.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       opened.empty() && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    std::ostringstream text;
    text << std::ifstream(folder / "opened.txt").rdbuf();
    opened = text.str();
  }
  EXPECT_EQ(opened, "1\n" + link + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tevo::platform
