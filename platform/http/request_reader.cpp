/*
 * Reads one HTTP request from a Connection and gives the request, a refusal to send, or neither
 * when the client is gone. Reader takes the steps in a fixed order, which are the head, the
 * caller's screen, the body's framing and size, and last the body, so a request can be refused
 * before its body is taken. Input buffers what the connection delivers, and bytes past the current
 * line wait there for the next step. In Reader's helpers an empty optional means go on, and a
 * filled one ends the reading.
 */
#include "platform/http/request_reader.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tevo::platform::http {
namespace {

// gone stands for every way receive can fail, a time-out included; cut_off tells them apart
// afterwards.
enum class Trouble : std::uint8_t { gone, too_long };

Response plain(int status, std::string text) { return {status, std::move(text), "text/plain", {}}; }

// A blank is not a token character, so "Host : x" is refused as a header name. The parameter is
// unsigned because isalnum is undefined for negative values.
bool is_token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return std::isalnum(c) != 0 || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The bytes of one connection, taken a line or a count at a time.
class Input {
 public:
  explicit Input(Connection& connection) : connection_(connection) {}

  // The next line without its line end (LF, or CRLF); too long when it passes `most` bytes.
  std::expected<std::string, Trouble> line(std::size_t most) {
    for (;;) {
      const auto end = buffer_.find('\n', at_);
      // The limit counts a carriage return but not the line feed, so CRLF alone fits a limit of 1.
      if (end != std::string::npos && end - at_ <= most) {
        std::string text = buffer_.substr(at_, end - at_);
        at_ = end + 1;
        if (text.ends_with('\r')) text.pop_back();
        return text;
      }
      // No later byte could make the line fit, so reading stops here. This also catches a line end
      // that was found too far along.
      if (buffer_.size() - at_ > most) return std::unexpected(Trouble::too_long);
      if (!connection_.receive(buffer_)) return std::unexpected(Trouble::gone);
    }
  }

  // Appends the next `count` bytes to `out`.
  bool take(std::size_t count, std::string& out) {
    // Bytes left over from an earlier read count first, so a body that arrived with the head needs
    // no further receive.
    while (buffer_.size() - at_ < count) {
      if (!connection_.receive(buffer_)) return false;
    }
    out.append(buffer_, at_, count);
    at_ += count;
    return true;
  }

  // The bytes taken so far.
  std::size_t taken() const { return at_; }

 private:
  Connection& connection_;
  std::string buffer_;
  // Bytes before this position stay in the buffer, so it is also the total handed out, on which
  // the head's limit rests.
  std::size_t at_ = 0;
};

class Reader {
 public:
  Reader(Connection& connection, const Limits& limits) : connection_(connection), input_(connection), limits_(limits) {}

  Reading read(const Screen& screen) {
    Request request;
    request.port = connection_.local_port();
    if (auto refused = read_head(request)) return *refused;
    // The screen sees the head with a body still empty, before the client is told to go on.
    if (auto refused = screen(request)) return {std::nullopt, std::move(refused)};

    const auto coding = request.header("transfer-encoding");
    std::optional<std::uint64_t> length;
    if (auto refused = declared_length(request, length)) return {std::nullopt, std::move(refused)};
    // The two headers could put the end of the body in different places, so neither is preferred.
    if (coding && length) return refusal(400, "a request may not carry both Content-Length and Transfer-Encoding");
    if (coding && lower(trimmed(*coding)) != "chunked") return refusal(501, "only the chunked transfer coding is understood");
    // Tested before the interim answer below, so that a client waiting for it need not send a body
    // that will be refused.
    if (length && *length > limits_.most_body) return too_large();

    // Such a client may hold its body back until it sees this line, and both sides would then wait
    // for each other.
    if (const auto expect = request.header("expect"); expect && lower(trimmed(*expect)) == "100-continue") {
      if (!connection_.send("HTTP/1.1 100 Continue\r\n\r\n")) return {};
    }
    // With neither header the count is 0, which takes nothing and does not touch the connection.
    if (auto refused = coding ? read_chunked(request.body) : read_counted(length.value_or(0), request.body)) {
      return *refused;
    }
    return {std::move(request), std::nullopt};
  }

 private:
  Reading refusal(int status, std::string text) const { return {std::nullopt, plain(status, std::move(text))}; }

  Reading too_large() const {
    return refusal(413, fmt::format("a request body may hold at most {} bytes", limits_.most_body));
  }

  // Why the request stopped arriving: a time-out is answered, a client gone is not.
  Reading cut_off() const {
    if (connection_.timed_out()) return refusal(408, "the request did not arrive in time");
    return {};
  }

  std::optional<Reading> read_head(Request& request) {
    auto line = head_line();
    // A few empty lines before the request line are tolerated, as HTTP asks.
    for (int skipped = 0; line && line->empty() && skipped < 4; ++skipped) line = head_line();
    if (!line) return head_trouble(line.error());

    const auto first = line->find(' ');
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives "GET", "/a" and "HTTP/1.1". A
    // further space would land in the version and fail its comparison.
    const auto second = first == std::string::npos ? first : line->find(' ', first + 1);
    if (second == std::string::npos) return refusal(400, "the request line is not one HTTP can read");
    request.method = line->substr(0, first);
    request.target = line->substr(first + 1, second - first - 1);
    const std::string version = line->substr(second + 1);
    if (!is_token(request.method) || request.target.empty() || request.target.find_first_of(" \t") != std::string::npos ||
        (version != "HTTP/1.1" && version != "HTTP/1.0")) {
      return refusal(400, "the request line is not one HTTP can read");
    }

    for (;;) {
      line = head_line();
      if (!line) return head_trouble(line.error());
      if (line->empty()) return std::nullopt;
      const auto colon = line->find(':');
      const std::string_view name = std::string_view(*line).substr(0, colon);
      // A folded line (one that starts with a space) is refused, as is any name HTTP does not allow.
      if (colon == std::string::npos || !is_token(name)) return refusal(400, "a header line is not one HTTP can read");
      // Lower case here is what Request::header relies on. Only the first colon splits, so "Host:
      // a:80" keeps the value "a:80".
      request.headers.push_back({lower(name), std::string(trimmed(std::string_view(*line).substr(colon + 1)))});
    }
  }

  // One budget serves the whole head, line ends and skipped empty lines included: with a limit of
  // 100 and 90 bytes taken, the next line may hold 10.
  std::expected<std::string, Trouble> head_line() {
    const std::size_t used = input_.taken();
    // A line's limit leaves out its line feed, so used can reach the limit plus 1, and the
    // subtraction below would wrap round to a huge number.
    if (used >= limits_.most_head) return std::unexpected(Trouble::too_long);
    return input_.line(limits_.most_head - used);
  }

  std::optional<Reading> head_trouble(Trouble trouble) const {
    if (trouble == Trouble::too_long) return refusal(431, "the request's headers are too long");
    return cut_off();
  }

  // The Content-Length, when sent: every one sent must say the same digits.
  std::optional<Response> declared_length(const Request& request, std::optional<std::uint64_t>& length) const {
    for (const auto& header : request.headers) {
      if (header.name != "content-length") continue;
      std::uint64_t value = 0;
      const auto* end = header.value.data() + header.value.size();
      const auto [stop, error] = std::from_chars(header.value.data(), end, value);
      // Digits too large for 64 bits are still a number, so the answer is 413 and not 400.
      if (error == std::errc::result_out_of_range) return too_large().refusal;
      // The parse must end exactly at the value's end, so "12a" and "5, 5" are refused. Repeated
      // headers are compared as numbers: "5" and "05" agree, "5" and "6" do not.
      if (header.value.empty() || error != std::errc() || stop != end || header.value.front() == '-' ||
          (length && *length != value)) {
        return plain(400, "the Content-Length is not one number");
      }
      length = value;
    }
    return std::nullopt;
  }

  std::optional<Reading> read_counted(std::uint64_t length, std::string& body) {
    if (!input_.take(length, body)) return cut_off();
    return std::nullopt;
  }

  std::optional<Reading> read_chunked(std::string& body) {
    constexpr std::size_t longest_size_line = 1024;
    for (;;) {
      auto line = input_.line(longest_size_line);
      if (!line) return line.error() == Trouble::too_long ? refusal(400, "a chunk size is not one HTTP can read") : cut_off();
      // Anything after a semicolon is a chunk extension and is ignored: "1a;x=y" leaves "1a",
      // which is 26 in base 16.
      const std::string_view digits = trimmed(std::string_view(*line).substr(0, line->find(';')));
      std::uint64_t size = 0;
      const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
      if (error == std::errc::result_out_of_range) return too_large();
      if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) {
        return refusal(400, "a chunk size is not one HTTP can read");
      }
      if (size == 0) break;
      // Earlier chunks passed this same test, so the subtraction cannot wrap, while adding the two
      // sizes could. With a limit of 100 and 90 bytes held, a chunk of 11 is refused.
      if (size > limits_.most_body - body.size()) return too_large();
      if (!input_.take(size, body)) return cut_off();
      // Only a line end may follow the data, and the limit of 1 leaves room for its carriage
      // return. Other bytes give a line that is too long or not empty.
      line = input_.line(1);
      if (!line && line.error() == Trouble::gone) return cut_off();
      if (!line || !line->empty()) return refusal(400, "a chunk does not end where its size says");
    }
    // The trailer section, read and dropped.
    for (std::size_t read = 0;; ) {
      auto line = input_.line(limits_.most_head);
      if (!line) return line.error() == Trouble::too_long ? refusal(431, "the request's trailers are too long") : cut_off();
      if (line->empty()) return std::nullopt;
      // The limit on a single line would not bound a trailer of many short ones, so their lengths
      // are added up.
      read += line->size();
      if (read > limits_.most_head) return refusal(431, "the request's trailers are too long");
    }
  }

  Connection& connection_;
  Input input_;
  const Limits& limits_;
};

}  // namespace

Reading read_request(Connection& connection, const Limits& limits, const Screen& screen) {
  // The Reader and its buffer last for this call only, so bytes that arrived beyond the request
  // are dropped with them.
  return Reader(connection, limits).read(screen);
}

}  // namespace tevo::platform::http
