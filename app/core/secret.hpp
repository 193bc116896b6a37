#pragma once
// Text that must not outlive its use: sign-in codes, proof keys, tokens. Its bytes are wiped
// when it is released or moved from.

#include <openssl/crypto.h>

#include <string>
#include <string_view>

namespace tevo::app {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) : text_(text) {}
  // A copy, then the source wiped: a moved string may keep its bytes in its own buffer.
  Secret(Secret&& other) noexcept : text_(other.text_) { other.wipe(); }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = other.text_;
      other.wipe();
    }
    return *this;
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { wipe(); }

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }

  void wipe() {
    OPENSSL_cleanse(text_.data(), text_.size());
    text_.clear();
  }

 private:
  std::string text_;
};

}  // namespace tevo::app
