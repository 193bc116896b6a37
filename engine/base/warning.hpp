#pragma once
// Warnings of the app's services: one line each on standard error, named by the module.

#include <string_view>

namespace tevo {

// Writes "<module>: <text>" as one line on standard error, in one write.
void warn(std::string_view module, std::string_view text);

}  // namespace tevo
