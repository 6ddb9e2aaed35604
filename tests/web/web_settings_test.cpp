// The web view's settings section: read and written beside the other sections, the access key made
// and compared, and the file kept readable by its owner only once it holds a key.
#include "web/web_settings.h"

#include <gtest/gtest.h>

#include <set>

#include "base/atomic_file.h"
#include "session/settings.h"
#include "support/temp_folder.h"

namespace vostrell::web {
namespace {

using vostrell::testing::TempFolder;

// A file without a [Web] section and a file that does not exist must both read as a switched-off
// web view, without an exception, because the program may start before either has been written.
TEST(WebSettings, DefaultsWithoutTheSection) {
  TempFolder folder;
  folder.WriteFile("v.ini", "[Program setup]\nPort=6025\n");
  const WebSettings s = ReadWebSettings(folder.Path() / "v.ini");
  EXPECT_FALSE(s.sectionPresent);
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.port, kDefaultPort);
  EXPECT_TRUE(s.key.empty());
  // These two hold no value at all when their lines are absent, which differs from a given Show=0,
  // a valid setting in the next test.
  EXPECT_FALSE(s.clients);
  EXPECT_FALSE(s.show);
  EXPECT_FALSE(ReadWebSettings(folder.Path() / "missing.ini").enabled);
}

TEST(WebSettings, ReadsEveryKeyAndRefusesValuesOutOfRange) {
  struct Case {
    const char* section;
    bool enabled;
    std::uint16_t port;
    std::optional<int> show;
  };
  // Each bad value falls back on its own. The ports are picked so that a plain cut to 16 bits
  // would show: 70000 would become 4464 and -1 would become 65535, where the default is expected.
  // Show is accepted at 0 and 2 and refused at 4.
  const Case cases[] = {
      {"Enabled=1\nPort=7000\nShow=2\n", true, 7000, 2},
      {"Enabled=2\nPort=70000\nShow=4\n", false, kDefaultPort, std::nullopt},
      {"Enabled=yes\nPort=-1\nShow=x\n", false, kDefaultPort, std::nullopt},
      {"Enabled=1\nPort=0\nShow=0\n", true, 0, 0},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    // Key and Clients stand in the same section as the varying lines, so the checks below also
    // show that a refused value leaves its neighbours readable.
    folder.WriteFile("v.ini", std::string("[Web]\nKey=abc\nClients=203.0.113.0/24\n") + c.section);
    const WebSettings s = ReadWebSettings(folder.Path() / "v.ini");
    SCOPED_TRACE(c.section);
    EXPECT_TRUE(s.sectionPresent);
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.show, c.show);
    EXPECT_EQ(s.key, "abc");
    EXPECT_EQ(s.clients, "203.0.113.0/24");
  }
}

TEST(WebSettings, WritingKeepsTheOtherSectionsAndMakesTheFileOwnerOnly) {
  TempFolder folder;
  const auto file = folder.Path() / "v.ini";
  folder.WriteFile("v.ini", "[Program setup]\nPort=6025\nSenders=10.0.0.0/8\n[Web]\nClients=198.51.100.7\n");
  // The file starts out readable by everyone, so the owner-only mode checked below can only come
  // from the write.
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  WebSettings s = ReadWebSettings(file);
  s.enabled = true;
  s.key = MakeAccessKey();
  WriteWebSettings(file, s);
  const std::string text = base::ReadWholeFile(file);
  EXPECT_NE(text.find("Port=6025"), std::string::npos);
  EXPECT_NE(text.find("Senders=10.0.0.0/8"), std::string::npos);
  EXPECT_NE(text.find("Clients=198.51.100.7"), std::string::npos);
  EXPECT_NE(text.find("Key=" + s.key), std::string::npos);
#ifndef _WIN32
  // The mask leaves out the set-id and sticky bits; what remains must be exactly 0600.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The window's own write at close keeps the mode and the section.
  session::WriteSettings(file, session::ReadSettings(file));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  const WebSettings back = ReadWebSettings(file);
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.key, s.key);
}

TEST(WebSettings, AFileMadeFromNothingByTheWindowHasNoWebSection) {
  TempFolder folder;
  const auto file = folder.Path() / "v.ini";
  // Default settings written to a new file must not bring in the web section, which belongs to a
  // separate writer.
  session::WriteSettings(file, session::Settings{});
  const std::string text = base::ReadWholeFile(file);
  EXPECT_EQ(text.find("[Web]"), std::string::npos) << text;
  EXPECT_FALSE(ReadWebSettings(file).sectionPresent);
}

TEST(AccessKey, HasAtLeast128RandomBitsAsHex) {
  std::set<std::string> keys;
  for (int i = 0; i < 64; ++i) {
    const std::string key = MakeAccessKey();
    // 32 hex digits of 4 bits each make the 128 bits.
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  // With 128 random bits a repeat among 64 keys is practically impossible, so a smaller set means
  // that the generator repeats itself.
  EXPECT_EQ(keys.size(), 64u);
}

TEST(AccessKey, MatchesOnlyItself) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string given;
    bool matches;
  };
  // The wrong keys differ in one respect each: empty, one digit short, one digit long, first
  // digit, last digit, letter case. A comparison that stops early or ignores length or case fails
  // at least one of them.
  const Case cases[] = {{key, true},
                        {"", false},
                        {key.substr(0, 31), false},
                        {key + "0", false},
                        {"1123456789abcdef0123456789abcdef", false},
                        {"0123456789abcdef0123456789abcdee", false},
                        {"0123456789ABCDEF0123456789ABCDEF", false}};
  for (const Case& c : cases) EXPECT_EQ(KeyMatches(key, c.given), c.matches) << c.given;
  // Two empty strings are equal but must not match: settings without a Key line read as an empty
  // key, and a request that gives no key would otherwise be let in.
  EXPECT_FALSE(KeyMatches("", ""));
}

}  // namespace
}  // namespace vostrell::web
