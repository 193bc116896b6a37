#include "engine/schema/digest.hpp"
#include "engine/schema/digest_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace tevo::schema {
namespace {

// Lengths around the 8-byte word, where the trailing 0xFF and the length byte change place.
TEST(Digest, MatchesTheStandardStringHash) {
  const struct {
    std::string_view text;
    std::uint64_t expected;
  } cases[] = {
      {"", 0x30406ea523c53defULL},
      {"a", 0x719b50b9a4f0e9f3ULL},
      {"abc", 0xef09e0f4895a251dULL},
      {"1234567", 0xb9a4f30e757fe044ULL},
      {"12345678", 0x40cc4e544a5af2cdULL},
      {"123456789abcdef", 0xde17b777a233138aULL},
      {"0123456789abcdef", 0x3cdd3ee8e7c8d0cbULL},
      {R"({"t":"edge","kind":"spawns"})", 0xf08a9ef846dd4a09ULL},
      {"h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93", 0x080275f84867c39bULL},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(digest(text), expected) << '"' << text << '"';
  }
}

// The table against std::set, asked before each insertion: zero, repeats, digests that share
// their low bits (one probe chain), and growth from empty and past a reservation.
TEST(DigestSet, HoldsWhatASetHolds) {
  std::mt19937_64 random(7);
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{100}}) {
    DigestSet set;
    set.reserve(reserved);
    std::set<std::uint64_t> expected;
    for (int i = 0; i < 20000; ++i) {
      std::uint64_t value = random() % 5000;  // repeats
      if (i % 3 == 0) value <<= 40;            // the same low bits
      if (i % 1000 == 0) value = 0;
      EXPECT_EQ(set.contains(value), expected.contains(value)) << value << " at " << i;
      EXPECT_EQ(set.insert(value), expected.insert(value).second) << value << " at " << i;
    }
  }
}

}  // namespace
}  // namespace tevo::schema
