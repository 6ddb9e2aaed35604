/*
 * Checks how settings travel between the ini file and the Settings struct. The fixture gives each
 * test an empty scratch folder and the path of an ini file that does not exist yet. Tests put raw
 * text there or call WriteSettings, then compare the struct, or the exact bytes that Read returns.
 * Both helpers open the file in binary mode, so a test can tell CRLF from LF line ends.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/user_error.h"

namespace vostrell::app {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / "vostrell-settings-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    file = dir / "vostrell.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads the file.
  void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir, file;
};

TEST_F(SettingsTest, MissingFileGivesZerosAndTheCloseCreatesTheSevenKeys) {
  EXPECT_EQ(ReadSettings(file), Settings{});
  WriteSettings(file, Settings{});
  EXPECT_EQ(Read(),
            "[Program setup]\nPort=0\nLang=0\nMark=0\nSled=0\nMap=0\nIcons_width0=0\nIcons_scale=0\n");
}

TEST_F(SettingsTest, ValuesKeepTheLowBitsThatFitTheirVariable) {
  // Unsigned fields wrap: 70000 - 65536 = 4464, and -1 becomes 65535. A number too long for 32
  // bits gives 0 instead: the low 16 bits of 99999999999 would be 59391.
  struct Case {
    const char* line;
    Settings expected;
  } cases[] = {
      {"Port=70000", {.UdpPort = 4464}},
      {"Port=71561", {.UdpPort = 6025}},
      {"Port=0x1789", {.UdpPort = 6025}},
      {"Port=letters", {}},
      {"Port=-1", {.UdpPort = 65535}},
      {"Lang=257", {.UiLanguage = 1}},
      {"Mark=7", {.ViewFilter = 7}},
      {"Sled=1", {.TrackOwn = 1}},
      {"Map=2", {.MapIndex = 2}},
      {"Icons_width0=-16", {.IconBaseSize = -16}},
      {"Icons_width0=0xFFFFFFFF", {.IconBaseSize = -1}},
      {"Icons_scale=259", {.IconScale = 3}},
      {"Port=99999999999", {}},
  };
  for (const auto& c : cases) {
    // The upper-case section name shows that case does not matter; keys left out must read as
    // zero.
    Write(std::string("[PROGRAM SETUP]\r\n") + c.line + "\r\n");
    EXPECT_EQ(ReadSettings(file), c.expected) << c.line;
  }
}

TEST_F(SettingsTest, WriteUpdatesInPlaceAndKeepsEverythingElse) {
  Write("; my notes\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nicons_width0 = 16\r\nSenders=10.0.0.0/8\r\n"
        "Port=70000\r\nUnknown=yes\r\n");
  std::optional<std::string> senders;
  Settings s = ReadSettings(file, &senders);
  EXPECT_EQ(senders, "10.0.0.0/8");
  EXPECT_EQ(s.UdpPort, 4464);
  EXPECT_EQ(s.IconBaseSize, 16);
  s.IconScale = 3;
  WriteSettings(file, s);
  // Known keys are rewritten where they stand, in the file's own spelling but without the spaces
  // around "=". Missing keys follow at the end of the section in the fixed order, with the file's
  // CRLF.
  EXPECT_EQ(Read(),
            "; my notes\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nicons_width0=16\r\nSenders=10.0.0.0/8\r\n"
            "Port=4464\r\nUnknown=yes\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=0\r\nIcons_scale=3\r\n");
  // Reading back what was written gives the same values.
  EXPECT_EQ(ReadSettings(file), s);
}

TEST_F(SettingsTest, AFailedWriteReportsThePathAndLeavesNoFileBehind) {
  const auto blocked = dir / "folder.ini";
  // A folder at the target path makes the write fail without changing permissions.
  std::filesystem::create_directories(blocked);
  try {
    WriteSettings(blocked, Settings{});
    ADD_FAILURE() << "the write did not fail";
  } catch (const base::UserError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocked.string());
  }
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SettingsPath, ExecutablePathWithIni) {
#ifdef _WIN32
  EXPECT_EQ(SettingsPathFor("C:\\maps\\Vostrell.exe"), std::filesystem::path("C:\\maps\\Vostrell.ini"));
#else
  EXPECT_EQ(SettingsPathFor("/opt/vostrell/vostrell"), std::filesystem::path("/opt/vostrell/vostrell.ini"));
#endif
}

}  // namespace
}  // namespace vostrell::app
