// The stand-in account service as a process of its own, for the end-to-end run: it signs in
// whoever brings a code, lists one granted repository and signs out. It writes its certificate
// to the file named, prints its address on one line, and serves until its standard input
// closes (or for 120 s at most).

#include <fstream>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "tests/support/fake_account_service.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tevo_fake_account_server CERTIFICATE-FILE\n";
    return 2;
  }
  using tevo::testing_support::FakeAccountService;
  FakeAccountService service;
  // The avatar lives at the service, whose certificate only the app trusts: the page must
  // fall back when its image cannot load.
  const std::string me = fmt::format(R"({{"signedIn": true, "account": 7, "login": "ada", "name": "Ada Lovelace", "avatar": "{}/avatar.png"}})",
                                     service.base());
  service.answer("POST", "/auth/desktop/token", {200, R"({"token": "e2e-session-token"})", {}, {}});
  service.answer("GET", "/auth/me", {200, me, {}, {}});
  service.answer("GET", "/api/repos",
                 {200, R"({"repos": [{"owner": "ada", "name": "engine", "host": "github.com", "installation": 42, "selection": "all"}]})", {}, {}});
  service.answer("POST", "/auth/signout", {200, "{}", {}, {}});
  std::ofstream(argv[1]) << service.certificate();
  std::cout << service.base() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
