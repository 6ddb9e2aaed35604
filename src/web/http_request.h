// The head of an HTTP/1.1 request as the web view's server reads it off a connection: the request
// line and the header fields, within a size limit, and the parts of the target it routes by. Plain
// C++, so the parser can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vostrell::web {

// The largest request head accepted (request line and header fields with their line ends).
inline constexpr std::size_t kMaxRequestHead = 8192;
inline constexpr std::size_t kMaxHeaderFields = 64;

struct RequestHead {
  std::string method;
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  std::string path;     // the target's path, percent-decoded; always starts with "/"
  std::string query;    // the raw text after "?", without it
  std::vector<std::pair<std::string, std::string>> fields;  // names lower-cased, values trimmed
  std::size_t headLength = 0;                               // bytes up to and including the blank line

  // The first field of that (lower-case) name.
  std::optional<std::string_view> Field(std::string_view name) const;
  // A query parameter, percent-decoded ("+" stays "+"); the first one of that name.
  std::optional<std::string> Parameter(std::string_view name) const;
  // A WebSocket upgrade: "Upgrade: websocket" and a "Connection" field naming "upgrade".
  bool WantsWebSocket() const;
};

enum class HeadStatus {
  Incomplete,  // no blank line yet and still within the limit: read more
  Complete,
  TooLarge,  // the head passed kMaxRequestHead or kMaxHeaderFields: 431
  Bad,       // not a request this server reads: 400
};

struct ParsedHead {
  HeadStatus status = HeadStatus::Incomplete;
  RequestHead head;
};

// Parses the bytes received so far on a connection. A head is bad when its request line is not
// "<method> <target> HTTP/1.x", its target is not an origin-form path, its path holds a "." or ".."
// segment, a NUL or a control character (also when percent-encoded), or a field line has no name.
ParsedHead ParseRequestHead(std::string_view received);

// Percent-decoding; none where a "%" is not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace vostrell::web
