#include "platform/shell/facilities.hpp"

#include <gtest/gtest.h>

namespace tevo::platform {
namespace {

TEST(Facilities, OpensOnlyWebMailAndTelephoneLinks) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b", true}, {"HTTP://example.org", true}, {"mailto:someone@example.org", true},
      {"tel:+15550100", true},           {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},         {"https://", false},          {"", false},
      {"ftp://example.org", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_link(url), openable) << url;
  EXPECT_EQ(open_link("file:///etc/passwd").error(), "only http, https, mailto and tel links are opened");
  EXPECT_EQ(reveal("/nonexistent/tevo/file").error(), "/nonexistent/tevo/file: No such file or directory");
}

}  // namespace
}  // namespace tevo::platform
