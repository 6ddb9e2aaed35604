// The record layouts of the map files: the label text length prefix that the label reader and
// DecodeLabelRecords share, and label records written and decoded back.
#include "maps/map_format.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrell::maps {
namespace {

using Status = TextLength::Status;

// The prefix holds seven bits per byte, lowest group first, and a set top bit means another byte
// follows: 82 01 is 2 + 1 * 128 = 130. The fifth byte adds bits 28 and up, so 0F there sets bit 31
// and FE FF FF FF 0F comes out as -2, reported as Negative with its value.
TEST(MapFormat, TextLengthPrefix) {
  struct Case {
    const char* name;
    std::string bytes;
    Status status;
    std::int32_t value;
    std::size_t used;  // bytes read
  } cases[] = {
      {"zero", std::string(1, '\0'), Status::Ok, 0, 1},
      {"one byte", "\x7F", Status::Ok, 127, 1},
      {"two bytes", "\x82\x01", Status::Ok, 130, 2},
      {"five-byte zero", std::string("\x80\x80\x80\x80\x00", 5), Status::Ok, 0, 5},
      {"largest", "\xFF\xFF\xFF\xFF\x07", Status::Ok, 0x7FFFFFFF, 5},
      {"bits beyond 32 dropped", "\xFF\xFF\xFF\xFF\x77", Status::Ok, 0x7FFFFFFF, 5},
      {"top bit set", "\xFE\xFF\xFF\xFF\x0F", Status::Negative, -2, 5},
      {"empty", "", Status::EndOfData, 0, 0},
      {"ends after a continued byte", "\x84", Status::EndOfData, 0, 1},
      {"six bytes", "\x80\x80\x80\x80\x80\x01", Status::LongerThanFiveBytes, 0, 5},
      {"five continued bytes at the end", "\x80\x80\x80\x80\x80", Status::LongerThanFiveBytes, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read from an offset inside the data, as the readers do.
    const std::string data = "ab" + c.bytes;
    std::size_t at = 2;
    const TextLength length = DecodeTextLength(data, at);
    EXPECT_EQ(length.status, c.status);
    EXPECT_EQ(length.value, c.value);
    // The position moves past the bytes read even on failure. A fifth byte that still announces
    // another ends the decoding at once, so the sixth is left unread and five such bytes at the
    // end of the data give LongerThanFiveBytes, not EndOfData.
    EXPECT_EQ(at, 2 + c.used);
  }
}

TEST(MapFormat, LabelRecordsDecodeBackUntilTheFirstMalformedOne) {
  std::string plain;
  const LabelRecord first{10, 617.25, -355.5, 3, u"Батуми 🛬"};
  // The length counts bytes of UTF-16 text: 70 characters are 140 bytes, more than the 127 that
  // one prefix byte can hold.
  const LabelRecord second{8, 1, 2, 0, std::u16string(70, u'a')};  // a two-byte length prefix
  AppendLabelRecord(plain, first);
  AppendLabelRecord(plain, second);
  // Four doubles make the 32 bytes that precede the text length, so a tail of 31 bytes ends inside
  // the last number.
  std::string numbers;
  for (double v : {1.0, 2.0, 3.0, 4.0}) AppendDouble(numbers, v);
  struct Case {
    const char* name;
    std::string tail;
    const char* error;
  } cases[] = {
      {"whole", "", ""},
      {"numbers cut", numbers.substr(0, 31), "record ends inside its numbers"},
      {"length cut", numbers + "\x80", "record ends inside its text length"},
      {"length of six bytes", numbers + "\x80\x80\x80\x80\x80\x01", "text length longer than 5 bytes"},
      {"negative length", numbers + "\xFE\xFF\xFF\xFF\x0F", "negative text length"},
      {"text cut", numbers + "\x04" + "abc", "text shorter than its length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A preset text shows that success clears the error to an empty string and does not just leave
    // it alone.
    std::string error = "(unset)";
    const auto records = DecodeLabelRecords(plain + c.tail, &error);
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const LabelRecord& expected = i == 0 ? first : second;
      EXPECT_EQ(records[i].size, expected.size);
      EXPECT_EQ(records[i].x, expected.x);
      EXPECT_EQ(records[i].y, expected.y);
      EXPECT_EQ(records[i].kind, expected.kind);
      EXPECT_EQ(records[i].text, expected.text);
    }
  }
}

}  // namespace
}  // namespace vostrell::maps
