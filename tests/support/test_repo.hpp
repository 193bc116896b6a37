#pragma once
// Test helpers: a tiny repository in a fresh temporary folder, and a process environment
// without TEVO_* overrides, so that no test depends on the shell it runs in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tevo::testing_support {

// A folder named after the running test (parallel test processes never share one), created
// empty and removed at the end.
class Repo {
 public:
  explicit Repo(const std::string& suffix = "") {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(testing::TempDir()) /
            ("tevo-" + std::string(test->test_suite_name()) + "-" + test->name() + suffix);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~Repo() { std::filesystem::remove_all(root_); }
  Repo(const Repo&) = delete;
  Repo& operator=(const Repo&) = delete;

  Repo& write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << text;
    return *this;
  }
  // Dates every file a minute back, as if nothing had been written lately: a cached report
  // of the repository then stands until a file changes again.
  void settle() const {
    const auto minute_ago = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      std::filesystem::last_write_time(entry.path(), minute_ago);
    }
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// One package whose main spawns a shell: one shell-invocation finding at src/main.rs line 2.
inline void write_shell_package(Repo& repo) {
  repo.write("Cargo.toml", "[package]\nname = \"p\"\nversion = \"0.1.0\"\n")
      .write("src/main.rs", "fn main() {\n    std::process::Command::new(\"/bin/sh\").status().ok();\n}\n");
}

// Unsets every TEVO_* variable for the life of the object and restores them afterwards.
class WithoutTevoVariables {
 public:
  WithoutTevoVariables() {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      const auto equals = variable.find('=');
      if (variable.starts_with("TEVO_") && equals != std::string::npos) {
        saved_.emplace_back(variable.substr(0, equals), variable.substr(equals + 1));
      }
    }
    for (const auto& [name, value] : saved_) ::unsetenv(name.c_str());
  }
  ~WithoutTevoVariables() {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  WithoutTevoVariables(const WithoutTevoVariables&) = delete;
  WithoutTevoVariables& operator=(const WithoutTevoVariables&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace tevo::testing_support
