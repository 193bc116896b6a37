#pragma once
// Numbers in messages, rounding, and reading decimal numbers from text. One helper each, so
// that every sentence writes numbers alike. (JSON documents leave floats to the JSON writer,
// which already gives them a decimal point: 30.0.)

#include <optional>
#include <string>
#include <string_view>

namespace tevo {

// `value` for a sentence: the shortest digits that read back to the same value, never an
// exponent and no trailing zeros (30, 0.35, 3.5, 0.0000001). Not finite: "inf", "-inf", "NaN".
std::string decimal_text(double value);

// The nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
double round_half_away(double value);

// `value` rounded to `places` decimals, halves away from zero: round(value * 10^places) / 10^places.
double round_half_away(double value, int places);

// The nearest integer, exact halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double value);

// A floating-point number spelled exactly as `text`, with no white space: an optional sign,
// digits with an optional point and exponent (1, -0.5, .5, 5., 1e3), or inf, infinity or
// nan in any case. Too large gives infinity, too small zero; anything else gives nothing.
std::optional<double> parse_float(std::string_view text);

}  // namespace tevo
