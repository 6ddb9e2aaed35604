#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "base/text_encoding.h"
#include "support/line_ends.h"
#include "support/temp_folder.h"
#include "support/utf16_bytes.h"

namespace vostrell::base {
namespace {

TEST(IniFile, ReadsNamesWithoutLetterCaseAndTheFirstOccurrence) {
  const IniFile ini = IniFile::Parse(
      "; comment\r\n[PROGRAM SETUP]\r\n  port = 6025 \r\nPort=1\r\n[Other]\r\nPort=99\r\n[program "
      "setup]\r\nLang=1\r\n");
  EXPECT_EQ(ini.Get("Program setup", "Port"), "6025");
  EXPECT_EQ(ini.Get("other", "PORT"), "99");
  EXPECT_EQ(ini.Get("Program setup", "Lang"), std::nullopt);  // only the first section counts
  EXPECT_EQ(ini.Get("Missing", "Port"), std::nullopt);
  EXPECT_EQ(ini.GetInt("Program setup", "Port", -1), 6025);
}

TEST(IniFile, StripsOnePairOfQuotes) {
  const IniFile ini = IniFile::Parse("[s]\na=\"x y\"\nb='z'\nc=\"open\n");
  EXPECT_EQ(ini.Get("s", "a"), "x y");
  EXPECT_EQ(ini.Get("s", "b"), "z");
  EXPECT_EQ(ini.Get("s", "c"), "\"open");
}

TEST(IniFile, WritesKeepEveryOtherByte) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"update in place", "; top\r\n[S]\r\nA=1\r\nB = 2\r\n[T]\r\nB=3\r\n", "s", "b", "9",
       "; top\r\n[S]\r\nA=1\r\nB=9\r\n[T]\r\nB=3\r\n"},
      {"missing key at the end of its section, before blank lines", "[S]\nA=1\n\n[T]\nX=1\n", "S", "C", "5",
       "[S]\nA=1\nC=5\n\n[T]\nX=1\n"},
      {"missing section at the end", "[T]\nX=1", "S", "A", "1", "[T]\nX=1\n[S]\nA=1\n"},
      {"empty text", "", "S", "A", "1", vostrell::testing::NewFileText("[S]\nA=1\n")},
      {"byte-order mark kept", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "S", "A", "2", "\xEF\xBB\xBF[S]\r\nA=2\r\n"},
      {"lines without a key survive", "[S]\njunk line\nA=1\n", "S", "A", "2", "[S]\njunk line\nA=2\n"},
  };
  for (const auto& c : cases) {
    IniFile ini = IniFile::Parse(c.before);
    ini.Set(c.section, c.key, c.value);
    EXPECT_EQ(ini.Serialize(), c.after) << c.name;
  }
}

TEST(IniFile, RemovesAKeyAndTellsWhetherASectionExists) {
  struct Case {
    const char* name;
    const char* before;
    const char* key;
    const char* after;
  } cases[] = {
      {"first occurrence only", "[S]\r\nA=1\r\nb=2\r\nB=3\r\n[T]\r\nB=4\r\n", "B",
       "[S]\r\nA=1\r\nB=3\r\n[T]\r\nB=4\r\n"},
      {"section stays when emptied", "[S]\nA=1\n[T]\n", "a", "[S]\n[T]\n"},
      {"missing key changes nothing", "[S]\nA=1\n", "C", "[S]\nA=1\n"},
      {"same key in another section untouched", "[T]\nA=1\n", "A", "[T]\nA=1\n"},
  };
  for (const auto& c : cases) {
    IniFile ini = IniFile::Parse(c.before);
    ini.Remove("s", c.key);
    EXPECT_EQ(ini.Serialize(), c.after) << c.name;
  }
  const IniFile ini = IniFile::Parse("[Program setup]\nPort=1\n[ tools ]\n");
  EXPECT_TRUE(ini.HasSection("Tools"));
  EXPECT_TRUE(ini.HasSection("PROGRAM SETUP"));
  EXPECT_FALSE(ini.HasSection("Port"));
  EXPECT_FALSE(IniFile().HasSection("Tools"));
}

// The byte-order mark decides how the text is read, and a write keeps the file in that encoding:
// the same mark, the same byte order, every other line byte for byte. Without a mark the bytes are
// taken as they are, so an 8-bit file in any code page keeps its bytes and its values read as they
// are in it.
TEST(IniFile, ReadsAndWritesEachEncodingInItsOwnForm) {
  using vostrell::testing::ByteOrder;
  using vostrell::testing::Utf16FileBytes;
  using Encoding = IniFile::FileEncoding;
  // The same settings before and after Port is changed and a key added, with non-ASCII lines.
  const std::u16string before =
      u"; Сухуми ✈ 🛫\r\n[Program setup]\r\nPort=6025\r\nName=Поти\r\n";
  const std::u16string after =
      u"; Сухуми ✈ 🛫\r\n[Program setup]\r\nPort=7000\r\nName=Поти\r\nMap=1\r\n";
  const std::string beforeUtf8 =
      "; Сухуми ✈ 🛫\r\n[Program setup]\r\nPort=6025\r\nName=Поти\r\n";
  const std::string afterUtf8 =
      "; Сухуми ✈ 🛫\r\n[Program setup]\r\nPort=7000\r\nName=Поти\r\nMap=1\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    Encoding encoding;
    std::string name8;  // the Name value as Get returns it
    std::string written;
  } cases[] = {
      {"UTF-16LE", Utf16FileBytes(before, ByteOrder::Little), Encoding::Utf16LeWithMark, "Поти",
       Utf16FileBytes(after, ByteOrder::Little)},
      {"UTF-16BE", Utf16FileBytes(before, ByteOrder::Big), Encoding::Utf16BeWithMark, "Поти",
       Utf16FileBytes(after, ByteOrder::Big)},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + beforeUtf8, Encoding::Utf8WithMark, "Поти",
       "\xEF\xBB\xBF" + afterUtf8},
      {"UTF-8 without a mark", beforeUtf8, Encoding::Plain, "Поти", afterUtf8},
      {"Windows-1251 bytes",
       "; \xD1\xF3\xF5\xF3\xEC\xE8\n[Program setup]\nPort=6025\nName=\xCF\xEE\xF2\xE8\n", Encoding::Plain,
       "\xCF\xEE\xF2\xE8",
       "; \xD1\xF3\xF5\xF3\xEC\xE8\n[Program setup]\nPort=7000\nName=\xCF\xEE\xF2\xE8\nMap=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini = IniFile::Parse(c.bytes);
    EXPECT_EQ(ini.Encoding(), c.encoding);
    EXPECT_EQ(ini.GetInt("program setup", "port", 0), 6025);
    EXPECT_EQ(ini.Get("Program setup", "Name"), c.name8);
    EXPECT_EQ(ini.Serialize(), c.bytes);
    ini.Set("Program setup", "Port", "7000");
    ini.Set("Program setup", "Map", "1");
    EXPECT_EQ(ini.Serialize(), c.written);
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).GetInt("Program setup", "Map", 0), 1);
  }
}

// UTF-16 that is not well-formed still reads: the keys around the fault read, nothing is repaired
// or lost, and a write changes only the line it sets. A lone surrogate stays where it was; an odd
// last byte, half of no character, stays the file's last byte.
TEST(IniFile, MalformedUtf16ReadsAndKeepsItsBytes) {
  using vostrell::testing::ByteOrder;
  using vostrell::testing::Utf16FileBytes;
  const std::u16string lone = std::u16string(u"[S]\nA=1\nNote=") + char16_t(0xD83D) + u"\nB=2\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string written;  // after A=5 and C=3
  } cases[] = {
      {"lone surrogate LE", Utf16FileBytes(lone, ByteOrder::Little),
       Utf16FileBytes(std::u16string(u"[S]\nA=5\nNote=") + char16_t(0xD83D) + u"\nB=2\nC=3\n",
                      ByteOrder::Little)},
      {"lone surrogate BE", Utf16FileBytes(lone, ByteOrder::Big),
       Utf16FileBytes(std::u16string(u"[S]\nA=5\nNote=") + char16_t(0xD83D) + u"\nB=2\nC=3\n",
                      ByteOrder::Big)},
      {"odd byte count", Utf16FileBytes(u"[S]\nA=1\nB=2\n", ByteOrder::Little) + "x",
       Utf16FileBytes(u"[S]\nA=5\nB=2\nC=3\n", ByteOrder::Little) + "x"},
      {"odd byte after a last line without its end", Utf16FileBytes(u"[S]\nA=1\nB=2", ByteOrder::Big) + "x",
       Utf16FileBytes(u"[S]\nA=5\nB=2\nC=3\n", ByteOrder::Big) + "x"},
      {"only the mark and one byte", std::string("\xFF\xFE\x00", 3),
       Utf16FileBytes(AsciiToUtf16(vostrell::testing::NewFileText("[S]\nA=5\nC=3\n")), ByteOrder::Little) +
           std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini = IniFile::Parse(c.bytes);
    EXPECT_EQ(ini.Serialize(), c.bytes);
    if (ini.HasSection("S")) {
      EXPECT_EQ(ini.GetInt("S", "A", 0), 1);
      EXPECT_EQ(ini.GetInt("S", "B", 0), 2);
    }
    ini.Set("S", "A", "5");
    ini.Set("S", "C", "3");
    EXPECT_EQ(ini.Serialize(), c.written);
  }
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile) {
  const vostrell::testing::TempFolder folder;
  const auto& dir = folder.Path();
  const auto file = dir / "a.ini";
  WriteFileAtomically(file, "first");
  WriteFileAtomically(file, "second");
  EXPECT_EQ(ReadWholeFile(file), "second");
  // A target that cannot be replaced (a folder) throws and leaves no temporary file behind.
  std::filesystem::create_directories(dir / "sub");
  EXPECT_THROW(WriteFileAtomically(dir / "sub", "x"), std::system_error);
  EXPECT_THROW(WriteFileAtomically(dir / "missing" / "x.ini", "x"), std::system_error);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u);  // a.ini and sub
  EXPECT_THROW(ReadWholeFile(dir / "nothing"), std::system_error);
}

}  // namespace
}  // namespace vostrell::base
