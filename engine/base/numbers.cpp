#include "engine/base/numbers.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace tevo {
namespace {

// The position of the leading significant digit of a decimal spelling whose value was out of
// range: above zero means the value was too large, otherwise too small.
long magnitude_of(std::string_view unsigned_text) {
  const auto e = unsigned_text.find_first_of("eE");
  std::string_view mantissa = unsigned_text.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = unsigned_text.substr(e + 1);
    bool negative = false;
    if (digits.starts_with('-') || digits.starts_with('+')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    for (char c : digits) {
      if (exponent < 100'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (negative) exponent = -exponent;
  }
  const auto dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
  long position = 0;
  if (const auto first = whole.find_first_not_of('0'); first != std::string_view::npos) {
    position = static_cast<long>(whole.size() - first);
  } else if (const auto lead = fraction.find_first_not_of('0'); lead != std::string_view::npos) {
    position = -static_cast<long>(lead);
  }
  return position + exponent;
}

}  // namespace

std::string decimal_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed form without a precision is the shortest spelling that reads back to `value`;
  // the largest double needs 309 digits before the point.
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

double round_half_away(double value) { return std::round(value); }

double round_half_away(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

double round_half_even(double value) {
  const double nearest = std::round(value);
  if (std::fabs(value - std::trunc(value)) != 0.5) return nearest;
  return 2.0 * std::round(value / 2.0);
}

std::optional<double> parse_float(std::string_view text) {
  std::string_view body = text;
  if (body.starts_with('+')) {
    body.remove_prefix(1);
    if (body.starts_with('-')) return std::nullopt;
  }
  // The reader below would take "nan(...)"; that is not a number here.
  if (body.empty() || body.starts_with('+') || body.find('(') != std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0;
  const char* end = body.data() + body.size();
  const auto [ptr, error] = std::from_chars(body.data(), end, value, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    const bool negative = body.starts_with('-');
    const long magnitude = magnitude_of(negative ? body.substr(1) : body);
    const double limit = magnitude > 0 ? HUGE_VAL : 0.0;
    return negative ? -limit : limit;
  }
  if (error != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace tevo
