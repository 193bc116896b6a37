#include "app/core/operations.hpp"

#include <filesystem>
#include <system_error>

#include "app/core/config.hpp"
#include "endpoint/endpoint.hpp"
#include "engine/base/text_file.hpp"

namespace tevo::app {

using nlohmann::json;

bool is_repo(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(std::filesystem::path(path) / ".git", error));
}

Answer config_home() {
  const auto folder = home();
  return folder ? Answer(shown(*folder)) : Answer(nullptr);
}

void register_commands(Dispatcher& dispatcher) {
  dispatcher.handle("is_repo", [](const json& args, const Call&) -> Result<Answer> {
    return Answer(is_repo(args["path"].get<std::string>()));
  });
  dispatcher.handle("config_home", [](const json&, const Call&) -> Result<Answer> { return config_home(); });
  dispatcher.handle("mcp_state", [](const json&, const Call&) -> Result<Answer> { return endpoint::state(); });
}

}  // namespace tevo::app
