#pragma once
// SHA-1, as git names its objects and as the app names its project files.

#include <memory>
#include <string>
#include <string_view>

namespace tevo::app {

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  Sha1& update(std::string_view bytes);
  // The digest of everything given, as 40 lower-case hexadecimal digits.
  std::string hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The SHA-1 of `bytes` in hexadecimal.
std::string sha1_hex(std::string_view bytes);

}  // namespace tevo::app
