#pragma once
// Instants written in RFC 3339 form, as agents' files carry them:
// "2025-01-01T00:00:00+02:00", "2025-06-30T23:59:60.25Z".

#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo::app {

// An instant in UTC. A leap second (":60") is the second before it with a billion more
// nanoseconds, so whole seconds name the ":59" and milliseconds run on into the next second.
struct Instant {
  std::int64_t seconds = 0;  // since the Unix epoch
  std::uint32_t nanoseconds = 0;

  std::int64_t milliseconds() const { return seconds * 1000 + nanoseconds / 1'000'000; }
  bool operator==(const Instant&) const = default;
};

// The instant `text` names: "YYYY-MM-DD", "T" or "t", "hh:mm:ss", an optional fraction of any
// length (digits past the ninth are dropped), then "Z", "z" or an offset "+hh:mm"/"-hh:mm".
// Nothing for any other form, or a date or time that does not exist.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace tevo::app
