/*
 * Parses the head of an HTTP request from the text received so far and looks things up in the
 * result. ParseRequestHead finds the blank line that ends the head, then checks request line,
 * path, query and header fields in turn, stopping at the first that breaks a rule. It stores field
 * names in lower case and leaves the query percent-encoded, and the lookups rely on both. No state
 * is kept between calls, so each call needs the text from its beginning.
 */
#include "web/http_request.h"

#include <algorithm>

namespace vostrell::web {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A path this server can serve: decoded, without control characters and without segments that
// step anywhere ("." and ".."), whatever the separator.
bool SafePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    // The last segment has no slash after it, so its end is the path's size, and start then moves
    // past the size and ends the loop. "/a/" gives "a" and an empty segment, which is accepted.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be present: for "%4", i + 2 equals the size 2 and decoding fails, while
    // "%41" gives 4 * 16 + 1 = 65, an "A". A plus sign stays a plus sign.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The comparison is exact, so `name` must be in lower case. The first of several equal fields
// wins, and the view is valid only while this head's fields stay unchanged.
std::optional<std::string_view> RequestHead::Field(std::string_view name) const {
  for (const auto& [fieldName, value] : fields)
    if (fieldName == name) return std::string_view(value);
  return std::nullopt;
}

// Keys are compared as sent, without decoding. The first match decides: in "a=1&b" the parameter b
// is an empty string, and a value that does not decode gives the same nullopt as a missing key.
std::optional<std::string> RequestHead::Parameter(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    if (key != name) continue;
    return PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
  }
  return std::nullopt;
}

bool RequestHead::WantsWebSocket() const {
  const auto upgrade = Field("upgrade");
  const auto connection = Field("connection");
  // Connection may hold a list such as "keep-alive, Upgrade", so it is searched rather than
  // compared whole.
  return upgrade && connection && Lower(*upgrade) == "websocket" &&
         Lower(*connection).find("upgrade") != std::string::npos;
}

ParsedHead ParseRequestHead(std::string_view received) {
  ParsedHead result;
  const std::size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    result.status = received.size() >= kMaxRequestHead ? HeadStatus::TooLarge : HeadStatus::Incomplete;
    return result;
  }
  // The blank line can turn up beyond the limit when much text arrives at once, so the length is
  // tested here too.
  if (end + 4 > kMaxRequestHead) {
    result.status = HeadStatus::TooLarge;
    return result;
  }
  // Set in advance, so each plain return below reports Bad; the head may be partly filled by then.
  result.status = HeadStatus::Bad;
  // Keeps the line break of the last line and drops the blank one, so each search for a line end
  // in `head` succeeds.
  const std::string_view head = received.substr(0, end + 2);
  std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  // Splitting at the first and last space leaves any further space inside the target, where it is
  // refused below.
  const std::size_t firstSpace = requestLine.find(' ');
  const std::size_t lastSpace = requestLine.rfind(' ');
  if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return result;
  const std::string_view method = requestLine.substr(0, firstSpace);
  const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = requestLine.substr(lastSpace + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), IsTokenChar)) return result;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return result;
  if (target.empty() || target.front() != '/' || target.find(' ') != std::string_view::npos) return result;
  // The split comes before decoding, so an encoded "%3F" stays part of the path. SafePath sees the
  // decoded text, where "%2e%2e" has become "..".
  const std::size_t question = target.find('?');
  const auto path = PercentDecode(target.substr(0, question));
  if (!path || !SafePath(*path)) return result;
  RequestHead& out = result.head;
  out.method = method;
  out.version = version;
  out.path = *path;
  if (question != std::string_view::npos) out.query = target.substr(question + 1);
  for (char c : out.query)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return result;

  std::size_t start = lineEnd + 2;
  while (start < head.size()) {
    lineEnd = head.find("\r\n", start);
    const std::string_view line = head.substr(start, lineEnd - start);
    start = lineEnd + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return result;
    const std::string_view name = line.substr(0, colon);
    // A space is not a token character, so "Host : x" and continuation lines that start with a
    // space are refused.
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return result;
    const std::string_view value = Trim(line.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return result;
    if (out.fields.size() == kMaxHeaderFields) {
      result.status = HeadStatus::TooLarge;
      return result;
    }
    out.fields.emplace_back(Lower(name), std::string(value));
  }
  // Counts the blank line as well, so this is the offset of the first byte after the head.
  out.headLength = end + 4;
  result.status = HeadStatus::Complete;
  return result;
}

}  // namespace vostrell::web
