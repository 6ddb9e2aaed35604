// The request head parser of the web view's server: what it accepts, what it refuses as bad or too
// large, and the parts it routes by.
#include "web/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrell::web {
namespace {

// Runs raw request bytes through the head parser and checks the result at two depths. A table of
// named cases, expanded into one test each, compares just the status: complete, incomplete, bad or
// too large. Separate tests then read the parsed parts, the WebSocket decision and the percent
// decoder directly. Each case carries its own name, which serves both as the failure message and,
// once cleaned up, as the test's name.
struct HeadCase {
  const char* name;
  std::string bytes;
  HeadStatus status;
};

class HeadStatusOf : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadStatusOf, Request) {
  const HeadCase& c = GetParam();
  EXPECT_EQ(ParseRequestHead(c.bytes).status, c.status) << c.name;
}

// One whole field line with its own line end, so a single further CRLF after it closes the head.
const std::string kHost = "Host: 127.0.0.1:6080\r\n";

// Dot segments are refused in encoded form too, so %2e%2E counts the same as two plain dots. An
// unfinished head is normally Incomplete, but becomes TooLarge once it outgrows kMaxRequestHead,
// so a sender cannot keep the server collecting bytes without end. The literal after \x01 is split
// because a hex escape would otherwise swallow the following b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadStatusOf,
    ::testing::Values(HeadCase{"plain", "GET /?key=ab HTTP/1.1\r\n" + kHost + "\r\n", HeadStatus::Complete},
                      HeadCase{"http10", "GET / HTTP/1.0\r\n\r\n", HeadStatus::Complete},
                      HeadCase{"no blank line yet", "GET / HTTP/1.1\r\n" + kHost, HeadStatus::Incomplete},
                      HeadCase{"nothing yet", "", HeadStatus::Incomplete},
                      HeadCase{"dot dot", "GET /../etc/passwd HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"dot dot inside", "GET /a/../../b HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"encoded dot dot", "GET /%2e%2E/x HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"encoded slash dot dot", "GET /a%2f..%2fb HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"single dot", "GET /./index.html HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"backslash", "GET /a\\..\\b HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"encoded NUL", "GET /a%00b HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"broken percent", "GET /a%zz HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"absolute form", "GET http://x/ HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"no version", "GET /\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"other protocol", "GET / HTTP/2.0\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"space in method", "G T / HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"field without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"field without name", "GET / HTTP/1.1\r\n: x\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"control in value",
                               "GET / HTTP/1.1\r\nX: a\x01"
                               "b\r\n\r\n",
                               HeadStatus::Bad},
                      HeadCase{"control in query", "GET /?a=\x7f HTTP/1.1\r\n\r\n", HeadStatus::Bad},
                      HeadCase{"oversized field",
                               "GET / HTTP/1.1\r\nX: " + std::string(kMaxRequestHead, 'a') + "\r\n\r\n",
                               HeadStatus::TooLarge},
                      HeadCase{"oversized and unfinished",
                               "GET / HTTP/1.1\r\nX: " + std::string(kMaxRequestHead, 'a'),
                               HeadStatus::TooLarge},
                      HeadCase{"too many fields",
                               [] {
                                 std::string s = "GET / HTTP/1.1\r\n";
                                 // The bound is inclusive, which makes kMaxHeaderFields + 1
                                 // fields, one more than allowed.
                                 for (std::size_t i = 0; i <= kMaxHeaderFields; ++i) {
                                   s += 'X';
                                   s += std::to_string(i);
                                   s += ": 1\r\n";
                                 }
                                 s += "\r\n";
                                 return s;
                               }(),
                               HeadStatus::TooLarge}),
    [](const ::testing::TestParamInfo<HeadCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
      // "dot dot" becomes dot_dot. Two case names that differ only in punctuation would collide.
      std::string name = info.param.name;
      // The cast matters because isalnum is undefined for negative char values other than EOF.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(RequestHead, GivesPathQueryFieldsAndParameters) {
  // The four bytes after the blank line stand for data that arrived together with the head.
  const std::string bytes =
      "GET /tile.png?key=0a%2B1&g=3&empty=&s=-2 HTTP/1.1\r\nHost:  127.0.0.1:6080 \r\nUpgrade: WebSocket\r\n"
      "Connection: keep-alive, Upgrade\r\nORIGIN: http://127.0.0.1:6080\r\n\r\nrest";
  const ParsedHead parsed = ParseRequestHead(bytes);
  ASSERT_EQ(parsed.status, HeadStatus::Complete);
  const RequestHead& head = parsed.head;
  EXPECT_EQ(head.method, "GET");
  EXPECT_EQ(head.version, "HTTP/1.1");
  EXPECT_EQ(head.path, "/tile.png");
  // The head's length includes the blank line but not the trailing "rest", so a caller can tell
  // where the following data begins.
  EXPECT_EQ(head.headLength, bytes.size() - 4);
  // Lowercase names find fields sent as Host or ORIGIN, and the spaces around the value are gone.
  EXPECT_EQ(head.Field("host"), "127.0.0.1:6080");
  EXPECT_EQ(head.Field("origin"), "http://127.0.0.1:6080");
  EXPECT_EQ(head.Field("cookie"), std::nullopt);
  // The value is percent-decoded, so %2B comes back as a plus sign.
  EXPECT_EQ(head.Parameter("key"), "0a+1");
  EXPECT_EQ(head.Parameter("s"), "-2");
  // A parameter present without a value gives an empty string; an absent one gives nullopt, and
  // "ke" must not match as a prefix of "key".
  EXPECT_EQ(head.Parameter("empty"), "");
  EXPECT_EQ(head.Parameter("ke"), std::nullopt);
  // This holds although the protocol is written WebSocket and Upgrade is only the second entry in
  // the Connection list.
  EXPECT_TRUE(head.WantsWebSocket());
}

// Either field alone is not enough, and with both present the protocol must still be websocket, so
// h2c is turned down.
TEST(RequestHead, UpgradeNeedsBothFields) {
  EXPECT_FALSE(ParseRequestHead("GET / HTTP/1.1\r\nUpgrade: websocket\r\n\r\n").head.WantsWebSocket());
  EXPECT_FALSE(ParseRequestHead("GET / HTTP/1.1\r\nConnection: upgrade\r\n\r\n").head.WantsWebSocket());
  EXPECT_FALSE(ParseRequestHead("GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: upgrade\r\n\r\n")
                   .head.WantsWebSocket());
}

// An escape needs two hex digits; if one is cut short or malformed the whole result is nullopt,
// not the part decoded so far.
TEST(RequestHead, PercentDecodingRefusesCutEscapes) {
  EXPECT_EQ(PercentDecode("a%41%62"), "aAb");
  EXPECT_EQ(PercentDecode("%4"), std::nullopt);
  EXPECT_EQ(PercentDecode("%"), std::nullopt);
  EXPECT_EQ(PercentDecode("x%4g"), std::nullopt);
}

}  // namespace
}  // namespace vostrell::web
