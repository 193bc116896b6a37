/*
 * Fills one fixed HTML template with a stylesheet and a pair of sentences chosen by the outcome.
 * The page is complete in itself: it loads no script, font, image or other file. The outcome is
 * the only input, and just the two sentences differ between the results.
 */
#include "app/core/signin_page.hpp"

#include <fmt/format.h>

namespace tevo::app {
namespace {

// The app's colours, light by default; dark when the system prefers it (unless the page is
// marked light) and when the page is marked dark.
constexpr const char* style = R"(:root {
  --ground: #f6f2e7; --panel: #fbf8f0; --ink: #241c17; --ink-soft: #55483f;
  --rule: #ded2bd; --green: #2e7d5b; --red: #c03b2e;
}
@media (prefers-color-scheme: dark) {
  :root:not([data-theme="light"]) {
    --ground: #15161a; --panel: #1d1f24; --ink: #f2ebdc; --ink-soft: #a9a08f;
    --rule: #2e3037; --green: #3fa574; --red: #e0594a;
  }
}
:root[data-theme="dark"] {
  --ground: #15161a; --panel: #1d1f24; --ink: #f2ebdc; --ink-soft: #a9a08f;
  --rule: #2e3037; --green: #3fa574; --red: #e0594a;
}
body {
  margin: 0; min-height: 100vh; box-sizing: border-box; display: grid; place-items: center;
  padding: 24px; background: var(--ground); color: var(--ink);
  font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace;
}
main {
  max-width: 560px; padding: clamp(28px, 7vw, 56px); border: 1px solid var(--rule);
  border-radius: 6px; background: var(--panel);
}
.wordmark {
  font-size: 48px; font-weight: 800; letter-spacing: -0.04em; margin: 0 0 40px;
  font-family: Rockwell, "Rockwell Nova", "Roboto Slab", "DejaVu Serif", Georgia, serif;
}
h1 { font-size: 20px; font-weight: 500; line-height: 1.5; margin: 0 0 16px; }
.guidance { font-size: 14px; color: var(--ink-soft); line-height: 1.75; margin: 0; }
)";

}  // namespace

std::string signin_page(bool success) {
  // Both texts go into the page without HTML escaping, which holds as long as they are literals
  // free of markup; text from elsewhere would have to be escaped first.
  const char* heading = success ? "You're signed in to tevo." : "Sign-in could not be completed.";
  const char* guidance =
      success ? "You can close this tab and return to tevo." : "Return to tevo and start sign-in again. You can close this tab.";
  // The three placeholders are filled in order by style, heading and guidance. The braces of the
  // CSS need no doubling because style is an argument, not part of the format string.
  return fmt::format(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<meta name="referrer" content="no-referrer">
<title>tevo sign-in</title>
<style>
{}</style>
</head>
<body>
<main>
<p class="wordmark">tevo</p>
<h1>{}</h1>
<p class="guidance">{}</p>
</main>
</body>
</html>
)",
                     style, heading, guidance);
}

}  // namespace tevo::app
