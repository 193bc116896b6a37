/*
 * Wraps one OpenSSL digest context for streaming use: the constructor prepares it, update may feed
 * it repeatedly, and hex finishes it, after which nothing more may be fed.
 */
#include "app/core/sha1.hpp"

#include <openssl/evp.h>

#include <array>
#include <new>

#include <fmt/format.h>

namespace tevo::app {

struct Sha1::Context {
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(digest); }
};

Sha1::Sha1() : context_(std::make_unique<Context>()) {
  if (context_->digest == nullptr || EVP_DigestInit_ex(context_->digest, EVP_sha1(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

Sha1::~Sha1() = default;

Sha1& Sha1::update(std::string_view bytes) {
  EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size());
  return *this;
}

std::string Sha1::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->digest, digest.data(), &length);
  std::string text;
  // Two digits per byte with a leading zero: 0x0a gives "0a", so the 20 bytes always make 40
  // digits.
  for (unsigned int i = 0; i < length; ++i) text += fmt::format("{:02x}", digest[i]);
  return text;
}

std::string sha1_hex(std::string_view bytes) { return Sha1().update(bytes).hex(); }

}  // namespace tevo::app
