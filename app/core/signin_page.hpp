#pragma once
// The page the browser shows at the end of a sign-in.

#include <string>

namespace tevo::app {

// The whole HTML page: "You're signed in to tevo." or "Sign-in could not be completed.", with
// what to do next, in the app's colours, light or dark as the system prefers.
std::string signin_page(bool success);

}  // namespace tevo::app
