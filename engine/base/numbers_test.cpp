/*
 * Checks number text, rounding and parsing against tables of inputs and expected results. Doubles
 * are compared exactly, so an expected literal has to be the very double the code returns.
 */
#include "engine/base/numbers.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tevo {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

TEST(Numbers, MessageNumbersHaveNoExponentAndNoTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {30, "30"},          {0.35, "0.35"},      {3.5, "3.5"},
      {2, "2"},            {0, "0"},            {-0.5, "-0.5"},
      {1e21, "1000000000000000000000"},         {1e-7, "0.0000001"},
      {1234.5678, "1234.5678"},                 {infinity, "inf"},
      {-infinity, "-inf"}, {not_a_number, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_text(c.value), c.text) << c.text;
}

TEST(Numbers, RoundingHalvesAwayFromZeroOrToEven) {
  // Halves such as 2.5 are exact in binary, so the tie is real: to even, 2.5 / 2 = 1.25 rounds to
  // 1 and doubles to 2. Since -0.0 equals 0.0, the sign of a zero result goes unchecked.
  const struct {
    double value;
    double away;
    double even;
  } cases[] = {
      {0.5, 1, 0},   {1.5, 2, 2},   {2.5, 3, 2},   {-2.5, -3, -2},
      {2.4, 2, 2},   {2.6, 3, 3},   {-0.4, -0.0, -0.0}, {33.3333, 33, 33},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_half_away(c.value), c.away) << c.value;
    EXPECT_EQ(round_half_even(c.value), c.even) << c.value;
  }
  EXPECT_EQ(round_half_away(83.25 / 10, 1), 8.3);
  // 0.0625 * 1000 is exactly 62.5, a true half, which goes to 63 and so to 0.063.
  EXPECT_EQ(round_half_away(0.0625, 3), 0.063);
  EXPECT_EQ(round_half_away(-0.0625, 3), -0.063);
  EXPECT_EQ(round_half_away(2.0 / 3.0, 3), 0.667);
}

TEST(Numbers, ParsesDecimalSpellingsOnly) {
  // 1e400 has its leading digit at position 1 + 400, above zero, hence infinity; 1e-400 gives 1 -
  // 400, hence zero. In 0x10 and 1e the reader stops before the end, which refuses them.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1", 1.0},        {"+70", 70.0},    {"-0.5", -0.5},   {".5", 0.5},
      {"5.", 5.0},       {"1e3", 1000.0},  {"2.5E-1", 0.25}, {"inf", infinity},
      {"-Infinity", -infinity},            {"1e400", infinity},
      {"-1e400", -infinity},               {"1e-400", 0.0},  {"0.0000e9999", 0.0},
      {"", std::nullopt},  {" 1", std::nullopt},  {"1 ", std::nullopt},
      {"+", std::nullopt}, {"+-1", std::nullopt}, {"++1", std::nullopt},
      {"1e", std::nullopt},  {".", std::nullopt}, {"0x10", std::nullopt},
      {"1,5", std::nullopt}, {"nan(1)", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_float(c.text), c.value) << '"' << c.text << '"';
  // NaN is unequal even to itself, so it cannot be a row of the table.
  const auto nan = parse_float("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace tevo
