// The compiler's text input helpers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text_input.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

TEST(TextInput, Utf8ToUtf16AcceptsOnlyWellFormedText) {
  struct Case {
    std::string utf8;
    std::optional<std::u16string> expected;
  } cases[] = {
      {"Batumi", u"Batumi"},          {"Батуми", u"Батуми"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\xAF", std::nullopt},      // overlong
      {"\xD0", std::nullopt},          // cut off
      {"\x80", std::nullopt},          // lone continuation byte
      {"\xED\xA0\x80", std::nullopt},  // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
}

}  // namespace
}  // namespace vostrell::mapc
