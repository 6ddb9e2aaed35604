// The settings file in the encodings an editor saves it in: UTF-16 ("Unicode", either byte order)
// and UTF-8 with a byte-order mark read as text, and the close writes the file back in its own
// encoding, every other line kept; an 8-bit file without a mark keeps its bytes as before.
#include <gtest/gtest.h>

#include <string>

#include "base/atomic_file.h"
#include "session/settings.h"
#include "support/temp_folder.h"
#include "support/utf16_bytes.h"

namespace vostrell::session {
namespace {

using vostrell::testing::ByteOrder;
using vostrell::testing::TempFolder;
using vostrell::testing::Utf16FileBytes;

enum class Form { Utf16Le, Utf16Be, Utf8Mark, Utf8 };

const char* FormName(Form form) {
  constexpr const char* kNames[] = {"UTF-16LE", "UTF-16BE", "UTF-8 with a mark", "UTF-8"};
  return kNames[static_cast<int>(form)];
}

// A file a user edited: notes in Cyrillic and with a character outside the BMP, a section of
// another program, the seven keys in their own order and spelling, an unknown key.
const std::u16string kBefore16 =
    u"; настройки ✈ 🛫\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nport = 6025\r\nLang=1\r\n"
    u"Mark=7\r\nSled=1\r\nMap=1\r\nIcons_width0=16\r\nIcons_scale=2\r\nName=Сухуми\r\n";
const std::u16string kAfter16 =
    u"; настройки ✈ 🛫\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nport=7000\r\nLang=1\r\n"
    u"Mark=7\r\nSled=1\r\nMap=1\r\nIcons_width0=16\r\nIcons_scale=3\r\nName=Сухуми\r\n";
const std::string kBefore8 =
    "; настройки ✈ 🛫\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nport = 6025\r\nLang=1\r\n"
    "Mark=7\r\nSled=1\r\nMap=1\r\nIcons_width0=16\r\nIcons_scale=2\r\nName=Сухуми\r\n";
const std::string kAfter8 =
    "; настройки ✈ 🛫\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nport=7000\r\nLang=1\r\n"
    "Mark=7\r\nSled=1\r\nMap=1\r\nIcons_width0=16\r\nIcons_scale=3\r\nName=Сухуми\r\n";

// The file before or after the close in each encoding, spelt out for each.
std::string Bytes(Form form, bool after) {
  switch (form) {
    case Form::Utf16Le: return Utf16FileBytes(after ? kAfter16 : kBefore16, ByteOrder::Little);
    case Form::Utf16Be: return Utf16FileBytes(after ? kAfter16 : kBefore16, ByteOrder::Big);
    case Form::Utf8Mark: return "\xEF\xBB\xBF" + (after ? kAfter8 : kBefore8);
    case Form::Utf8: break;
  }
  return after ? kAfter8 : kBefore8;
}

// Read, change two keys, close: the file is the expected one byte for byte, and reads back the same.
TEST(SettingsEncoding, EachEncodingReadsAndIsWrittenBackInItsOwnForm) {
  const Settings expected{.udpPort = 6025,
                          .uiLanguage = 1,
                          .viewFilter = 7,
                          .trackOwn = 1,
                          .mapIndex = 1,
                          .iconBaseSize = 16,
                          .iconScale = 2};
  for (const Form form : {Form::Utf16Le, Form::Utf16Be, Form::Utf8Mark, Form::Utf8}) {
    SCOPED_TRACE(FormName(form));
    TempFolder folder;
    const auto file = folder / "vostrell.ini";
    folder.WriteFile("vostrell.ini", Bytes(form, false));
    Settings s = ReadSettings(file);
    EXPECT_EQ(s, expected);
    s.udpPort = 7000;
    s.iconScale = 3;
    WriteSettings(file, s);
    EXPECT_EQ(base::ReadWholeFile(file), Bytes(form, true));
    EXPECT_EQ(ReadSettings(file), s);
  }
}

// A file without the section gets it in the file's own encoding, not as 8-bit text after it.
TEST(SettingsEncoding, ASectionAddedToAUtf16FileIsUtf16) {
  for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
    SCOPED_TRACE(order == ByteOrder::Big ? "BE" : "LE");
    TempFolder folder;
    const auto file = folder / "vostrell.ini";
    folder.WriteFile("vostrell.ini", Utf16FileBytes(u"; пусто\r\n", order));
    EXPECT_EQ(ReadSettings(file), Settings{});
    WriteSettings(file, Settings{.udpPort = 6025});
    EXPECT_EQ(
        base::ReadWholeFile(file),
        Utf16FileBytes(u"; пусто\r\n[Program setup]\r\nPort=6025\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=0\r\n"
                       u"Icons_width0=0\r\nIcons_scale=0\r\n",
                       order));
  }
}

// Malformed UTF-16 is bad input, not a reason to lose the file: the keys read, the close changes
// only what it sets, and the faulty bytes stay as they were.
TEST(SettingsEncoding, MalformedUtf16KeepsItsBytesAndItsKeysRead) {
  const std::u16string loneBefore = std::u16string(u"[Program setup]\r\n; ") + char16_t(0xDC00) +
                                    u"\r\nPort=6025\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=0\r\n"
                                    u"Icons_width0=16\r\nIcons_scale=0\r\n";
  const std::u16string loneAfter = std::u16string(u"[Program setup]\r\n; ") + char16_t(0xDC00) +
                                   u"\r\nPort=7000\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=0\r\n"
                                   u"Icons_width0=16\r\nIcons_scale=0\r\n";
  const std::u16string plainBefore =
      u"[Program setup]\r\nPort=6025\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=0\r\nIcons_width0=16\r\n"
      u"Icons_scale=0\r\n";
  const std::u16string plainAfter =
      u"[Program setup]\r\nPort=7000\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=0\r\nIcons_width0=16\r\n"
      u"Icons_scale=0\r\n";
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"lone surrogate", Utf16FileBytes(loneBefore, ByteOrder::Little),
       Utf16FileBytes(loneAfter, ByteOrder::Little)},
      {"odd byte count", Utf16FileBytes(plainBefore, ByteOrder::Big) + "\x0A",
       Utf16FileBytes(plainAfter, ByteOrder::Big) + "\x0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto file = folder / "vostrell.ini";
    folder.WriteFile("vostrell.ini", c.before);
    Settings s = ReadSettings(file);
    EXPECT_EQ(s, (Settings{.udpPort = 6025, .iconBaseSize = 16}));
    s.udpPort = 7000;
    WriteSettings(file, s);
    EXPECT_EQ(base::ReadWholeFile(file), c.after);
  }
}

}  // namespace
}  // namespace vostrell::session
