#pragma once
// The desktop shell: one window whose page is served from a folder through tevo://app/, and
// the bridge between that page and the commands of the application.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "platform/shell/bridge.hpp"

namespace tevo::platform {

enum class Thread : std::uint8_t { main, worker };

// What the application answers through the shell.
struct Commands {
  // Where the named command runs, or nothing for a name the application does not know.
  std::function<std::optional<Thread>(std::string_view name)> where;
  // Runs a known command.
  std::function<Result<Answer>(std::string_view name, const nlohmann::json& args, const Call& call)> run;
};

struct WindowOptions {
  std::string label = "main";
  std::string title = "tevo";
  int width = 1280;
  int height = 900;
  std::filesystem::path pages;  // the folder the page is served from
  bool automation = false;      // let a WebDriver session drive the window
};

class Shell {
 public:
  // Fails with a sentence when there is no display to open a window on.
  static Result<std::unique_ptr<Shell>> open(WindowOptions options, Commands commands);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Called with the window's label when it is destroyed, and when its page starts loading.
  void on_window_destroyed(std::function<void(const std::string& label)> hook);
  void on_page_load_started(std::function<void(const std::string& label)> hook);

  // Shows the window and runs the event loop until the window closes. `setup` runs once on
  // the event-loop thread first.
  void run(const std::function<void()>& setup);

  // Runs the commands still waiting for a worker and stops the workers: after the event loop,
  // before what the commands reach is taken down.
  void finish_work();

  // Sends a named event to the page; callable from any thread.
  void emit(std::string_view event, const Answer& payload);

  struct Parts;

 private:
  explicit Shell(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace tevo::platform
