// The web view's request head parser: any bytes parse without a crash or a hang; a complete head is
// no longer than the bytes and the limit, its path is one the server may serve (starts with "/",
// no "." or ".." segment, no control characters or backslashes), and its fields are within bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/http_request.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrell::web;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ParsedHead parsed = ParseRequestHead(bytes);
  if (parsed.status != HeadStatus::Complete) return 0;
  const RequestHead& head = parsed.head;
  Require(head.headLength <= size && head.headLength <= kMaxRequestHead);
  Require(head.fields.size() <= kMaxHeaderFields);
  Require(!head.path.empty() && head.path.front() == '/');
  for (char c : head.path) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '\\');
  const std::string segmented = head.path + "/";
  Require(segmented.find("/../") == std::string::npos && segmented.find("/./") == std::string::npos);
  for (const auto& [name, value] : head.fields) {
    Require(!name.empty());
    for (char c : name) Require(!(c >= 'A' && c <= 'Z'));
  }
  // The accessors take any query.
  (void)head.Parameter("key");
  (void)head.WantsWebSocket();
  // The same head parses the same way with more bytes behind it (a pipelined request).
  const ParsedHead again = ParseRequestHead(std::string(bytes.substr(0, head.headLength)) + "GET / HTTP/1.1\r\n");
  Require(again.status == HeadStatus::Complete && again.head.path == head.path);
  return 0;
}
