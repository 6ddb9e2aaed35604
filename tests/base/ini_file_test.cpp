#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "support/line_ends.h"
#include "support/temp_folder.h"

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
