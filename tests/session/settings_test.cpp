/*
 * Checks reading, writing and start-up clean-up of the settings file against exact file text on
 * disk. Most cases write a small INI text, read it into Settings, and either compare the values or
 * write them back and compare the whole file. Settings equality serves as the round-trip check:
 * what WriteSettings stores must read back equal, including the flags that mark a reference line
 * as kept. The fixture gives each test its own fresh folder, so cases within one test share one
 * path and must overwrite or remove the file themselves. The permission cases run only on POSIX
 * systems, in a separate writer process.
 */
#include "session/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "base/user_error.h"
#include "support/line_ends.h"
#include "support/temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "base/writer_process.h"
#endif

namespace vostrell::session {
namespace {

// Holds the folder tree and paths the tests share. SetUp creates the folders but not the settings
// file, so a test that writes nothing starts with the file missing.
class SettingsTest : public ::testing::Test {
 protected:
  // The settings lie in a folder with a non-ASCII name, as they may beside the executable.
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    top = std::filesystem::temp_directory_path() /
          ("vostrell-settings-test-" + std::to_string(vostrell::testing::ProcessId()));
    // Clears what an earlier run with the same process id may have left, for example after a crash
    // that skipped TearDown.
    std::filesystem::remove_all(top);
    // Converted explicitly from UTF-8, because a narrow string given straight to a path is read in
    // the system code page on Windows.
    dir = top / base::PathFromUtf8("карта é");
    std::filesystem::create_directories(dir);
    file = dir / "vostrell.ini";
  }
  void TearDown() override {
#ifndef _WIN32
    // Must come before the removal: a folder left at mode 0555 by a permission case refuses the
    // deletion of its entries.
    testing::MakeFoldersWritable(top);
#endif
    std::filesystem::remove_all(top);
  }
  // Replaces the whole file. Binary mode keeps \r\n and \n exactly as given, and the temporary
  // stream closes at the end of the statement, so the text is on disk before the next read.
  void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  // Returns the raw bytes, without line-end translation, so comparisons also cover the line ends.
  // A missing file gives an empty string.
  std::string Read() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // top is what gets removed, dir is the non-ASCII folder inside it, and file is the settings path
  // inside dir.
  std::filesystem::path top, dir, file;
};

TEST_F(SettingsTest, MissingFileGivesZerosAndTheCloseCreatesTheSevenKeys) {
  EXPECT_EQ(ReadSettings(file), Settings{});
  WriteSettings(file, Settings{});
  EXPECT_EQ(Read(),
            vostrell::testing::NewFileText(
                "[Program setup]\nPort=0\nLang=0\nMark=0\nSled=0\nMap=0\nIcons_width0=0\nIcons_scale=0\n"));
}

// Numbers are cut to the width of their field: 70000 - 65536 = 4464 for the 16-bit port, 257 - 256
// = 1 for the language, and -1 becomes 65535. Hexadecimal is accepted, 0x1789 being 6025. Cutting
// has a limit: 99999999999 gives 0, not its low 16 bits (59391), the same result as text that is
// no number.
TEST_F(SettingsTest, ValuesKeepTheLowBitsThatFitTheirVariable) {
  struct Case {
    const char* line;
    Settings expected;
  } cases[] = {
      {"Port=70000", {.udpPort = 4464}},
      {"Port=71561", {.udpPort = 6025}},
      {"Port=0x1789", {.udpPort = 6025}},
      {"Port=letters", {}},
      {"Port=-1", {.udpPort = 65535}},
      {"Lang=257", {.uiLanguage = 1}},
      {"Mark=7", {.viewFilter = 7}},
      {"Sled=1", {.trackOwn = 1}},
      {"Map=2", {.mapIndex = 2}},
      {"Icons_width0=-16", {.iconBaseSize = -16}},
      {"Icons_width0=0xFFFFFFFF", {.iconBaseSize = -1}},
      {"Icons_scale=259", {.iconScale = 3}},
      {"Port=99999999999", {}},
  };
  for (const auto& c : cases) {
    // The upper-case section name also checks that sections are matched without regard to case.
    Write(std::string("[PROGRAM SETUP]\r\n") + c.line + "\r\n");
    EXPECT_EQ(ReadSettings(file), c.expected) << c.line;
  }
}

// Port=1 under [Other] must be neither read nor changed. Keys found in the right section are
// rewritten where they stand, in their own spelling but without the spaces around the equals sign.
// Missing ones are added at the section's end.
TEST_F(SettingsTest, WriteUpdatesInPlaceAndKeepsEverythingElse) {
  Write(
      "; my notes\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nicons_width0 = 16\r\nSenders=10.0.0.0/8\r\n"
      "Port=70000\r\nUnknown=yes\r\n");
  // Senders is handed out beside Settings, not within it, so WriteSettings gets no value for it;
  // its line survives only because unknown lines are kept.
  std::optional<std::string> senders;
  Settings s = ReadSettings(file, &senders);
  EXPECT_EQ(senders, "10.0.0.0/8");
  // The port is written back as the cut value, so Port=70000 becomes Port=4464 in the file.
  EXPECT_EQ(s.udpPort, 4464);
  EXPECT_EQ(s.iconBaseSize, 16);
  s.iconScale = 3;
  WriteSettings(file, s);
  EXPECT_EQ(
      Read(),
      "; my notes\r\n[Other]\r\nPort=1\r\n\r\n[program setup]\r\nicons_width0=16\r\nSenders=10.0.0.0/8\r\n"
      "Port=4464\r\nUnknown=yes\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=0\r\nIcons_scale=3\r\n");
  // Reading back what was written gives the same values.
  EXPECT_EQ(ReadSettings(file), s);
}

// Each key is judged alone: in "Rings=2.5, RingsUnit=miles" the step is kept and only the unit
// falls back to its default. Unlike the program keys, values outside the accepted set are not cut
// to fit but dropped, so Position=2 is off and Trails=45 is 0. An unreadable reference point
// differs again: it is not set, but its flag is raised so that the next write keeps the line.
TEST_F(SettingsTest, ToolValuesReadAsWrittenAndUnreadableOnesAsTheDefault) {
  // Leaves everything outside the tools at its default, which matches the Port=0 written for each
  // case.
  const auto tools = [](ToolSettings t) { return Settings{.tools = t}; };
  struct Case {
    const char* lines;
    Settings expected;
  } cases[] = {
      {"Position=1\nDataWatch=1", tools({.position = true, .dataWatch = true})},
      {"Position=2\nDataWatch=yes", {}},
      {"Position=0x1", tools({.position = true})},
      {"Rings=10\nRingsUnit=km", tools({.ringsStep = 10})},
      {"Rings=20\nRingsUnit=NM", tools({.ringsStep = 20, .ringsUnit = RingsUnit::Nm})},
      {"Rings=2.5\nRingsUnit=miles", tools({.ringsStep = 2.5})},
      {"Rings=-10", {}},
      {"Rings=ten", {}},
      {"Rings=1e9", {}},
      {"RingsUnit=nm", tools({.ringsUnit = RingsUnit::Nm})},
      {"ReferenceCaucasus=617.309,-355.74",
       tools({.reference = {geo::MapPoint{617.309, -355.74}, std::nullopt}})},
      {"ReferenceNttr= -17.352 , -398.089 ",
       tools({.reference = {std::nullopt, geo::MapPoint{-17.352, -398.089}}})},
      // Not set, and the line is kept as it is at the next write.
      {"ReferenceCaucasus=617.309", tools({.keepStoredReference = {true, false}})},
      {"ReferenceCaucasus=617.309;-355.74", tools({.keepStoredReference = {true, false}})},
      {"ReferenceCaucasus=1e300,0", tools({.keepStoredReference = {true, false}})},
      {"ReferenceNttr=,", tools({.keepStoredReference = {false, true}})},
      {"Trails=30\nThreats=1\nDim=25", tools({.trailSeconds = 30, .threats = true, .dimPercent = 25})},
      {"Trails=60\nDim=50", tools({.trailSeconds = 60, .dimPercent = 50})},
      {"Trails=180\nDim=75", tools({.trailSeconds = 180, .dimPercent = 75})},
      {"Trails=0\nThreats=0\nDim=0", {}},
      {"Trails=45\nThreats=2\nDim=100", {}},
      {"Trails=-30\nThreats=yes\nDim=-25", {}},
      {"Trails=1 min\nDim=50 %", {}},
      {"UnitList=1", tools({.unitList = true})},
      {"UnitList=0", {}},
      {"UnitList=on", {}},
      {"Labels=3\nThreatWarning=1\nSide=Blue\nThreatSound=1",
       tools({.labels = 3, .threatWarning = true, .side = OwnSide::Blue, .threatSound = true})},
      {"Labels=1\nSide= red ", tools({.labels = 1, .side = OwnSide::Red})},
      {"Labels=4\nThreatWarning=2\nSide=green\nThreatSound=yes", {}},
      {"Labels=-1\nSide=", {}},
      {"Record=1", tools({.record = true})},
      {"Record=1\nRecordKeepMB=100", tools({.record = true, .recordKeepMB = 100})},
      {"Record=yes\nRecordKeepMB=0", {}},
      {"RecordKeepMB=-5", {}},
      {"RecordKeepMB=lots", {}},
  };
  for (const auto& c : cases) {
    Write(std::string("[Program setup]\nPort=0\n[tools]\n") + c.lines + "\n");
    EXPECT_EQ(ReadSettings(file), c.expected) << c.lines;
  }
  // The keys count in their own section only.
  Write("[Program setup]\nPosition=1\nRings=10\n");
  EXPECT_EQ(ReadSettings(file), Settings{});
}

// A stored reference point the terrain's frame gives no position for is not set, is named in one
// line, and its line stays in the file as it was through the next close; one set or cleared on that
// terrain replaces it. Points inside the valid area, up to its edge, read back as written.
TEST_F(SettingsTest, AReferenceOutsideTheValidAreaIsNamedOnceAndKeptInTheFile) {
  // The large Caucasus pair is the valid edge point 2560.238,1875.71 given in metres instead of
  // kilometres, so the two cases show both sides of the check. There are two notices: one for a
  // point outside the area, one for text such as nan that is no point at all.
  struct Case {
    const char* line;
    std::optional<geo::MapPoint> caucasus, nttr;
    const char* notice;  // nullptr: no line
  } cases[] = {
      {"ReferenceCaucasus=999999,999999",
       {},
       {},
       "Vostrell: settings: ReferenceCaucasus=999999,999999 lies outside the map area of Caucasus; no "
       "reference point is set there (the line is kept)\n"},
      {"ReferenceCaucasus=2560238.37,1875710.384",
       {},
       {},
       "Vostrell: settings: ReferenceCaucasus=2560238.37,1875710.384 lies outside the map area of "
       "Caucasus; no reference point is set there (the line is kept)\n"},
      {"ReferenceNttr=0,22000",
       {},
       {},
       "Vostrell: settings: ReferenceNttr=0,22000 lies outside the map area of NTTR; no reference point "
       "is set there (the line is kept)\n"},
      {"ReferenceNttr=nan,0",
       {},
       {},
       "Vostrell: settings: ReferenceNttr=nan,0 is no map point (x,y in kilometres) of NTTR; no "
       "reference point is set there (the line is kept)\n"},
      {"ReferenceCaucasus=2560.238,1875.71", geo::MapPoint{2560.238, 1875.71}, {}, nullptr},
      {"ReferenceNttr=-3000,3000", {}, geo::MapPoint{-3000, 3000}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string before = std::string("[Program setup]\nPort=0\n[Tools]\n") + c.line + "\nMine=1\n";
    Write(before);
    std::ostringstream notices;
    Settings s = ReadSettings(file, nullptr, &notices);
    // Index 0 is Caucasus and index 1 is NTTR, here and in keepStoredReference.
    EXPECT_EQ(s.tools.reference[0], c.caucasus);
    EXPECT_EQ(s.tools.reference[1], c.nttr);
    EXPECT_EQ(notices.str(), c.notice ? c.notice : "");
    // The close writes the line back as it was read.
    WriteSettings(file, s);
    // The line breaks on both sides make this match the whole line, so a reformatted or extended
    // number would not pass.
    EXPECT_NE(Read().find(std::string("\n") + c.line + "\n"), std::string::npos) << Read();
    EXPECT_EQ(ReadSettings(file), s);
  }
  // A point set on the terrain replaces the kept line; a clear removes it.
  Write("[Tools]\nReferenceCaucasus=999999,999999\nReferenceNttr=1e300,0\n");
  // Both lines are unusable, so both flags start out true and neither point is set.
  Settings s = ReadSettings(file);
  // A new point goes with a lowered flag, and the line is rewritten. For NTTR only the flag is
  // lowered and no point is given, which removes the line.
  s.tools.reference[0] = geo::MapPoint{617.309, -355.74};
  s.tools.keepStoredReference[0] = false;
  s.tools.keepStoredReference[1] = false;
  WriteSettings(file, s);
  const std::string after = Read();
  EXPECT_NE(after.find("\nReferenceCaucasus=617.309,-355.74\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("ReferenceNttr"), std::string::npos) << after;
}

// With all tools at their defaults no [Tools] section is created, but one already present is kept
// and completed. Side and the reference lines appear only when set; the other tool keys are all
// written as soon as the section is. In the case that starts with [Tools] alone, Position is
// updated in place, Mine stays, the missing keys follow, and [Program setup] is added after them.
TEST_F(SettingsTest, ToolsSectionIsWrittenOnlyWhenNeeded) {
  const std::string sevenKeys =
      "[Program setup]\nPort=0\nLang=0\nMark=0\nSled=0\nMap=0\nIcons_width0=0\nIcons_scale=0\n";
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    ToolSettings tools;
    std::string after;
  } cases[] = {
      {"new file, tools off", nullptr, {}, sevenKeys},
      {"old file, tools off", "[Program setup]\nPort=0\n", {}, sevenKeys},
      {"one tool on",
       nullptr,
       {.dataWatch = true},
       sevenKeys + "[Tools]\nPosition=0\nRings=0\nRingsUnit=km\nDataWatch=1\nTrails=0\nThreats=0\nDim="
                   "0\nUnitList=0\nLabels=0\nThreatWarning=0\nThreatSound=0\nRecord=0\nRecordKeepMB=2048\n"},
      {"recording with its cap",
       nullptr,
       {.record = true, .recordKeepMB = 512},
       sevenKeys + "[Tools]\nPosition=0\nRings=0\nRingsUnit=km\nDataWatch=0\nTrails=0\nThreats=0\nDim="
                   "0\nUnitList=0\nLabels=0\nThreatWarning=0\nThreatSound=0\nRecord=1\nRecordKeepMB=512\n"},
      {"trails, threat rings, dimming and the unit list",
       nullptr,
       {.trailSeconds = 180, .threats = true, .dimPercent = 50, .unitList = true},
       sevenKeys + "[Tools]\nPosition=0\nRings=0\nRingsUnit=km\nDataWatch=0\nTrails=180\nThreats=1\nDim=50\n"
                   "UnitList=1\nLabels=0\nThreatWarning=0\nThreatSound=0\nRecord=0\nRecordKeepMB=2048\n"},
      {"rings and a reference",
       nullptr,
       {.ringsStep = 20,
        .ringsUnit = RingsUnit::Nm,
        .reference = {std::nullopt, geo::MapPoint{-17.352, -398.089}}},
       sevenKeys + "[Tools]\nPosition=0\nRings=20\nRingsUnit=nm\nDataWatch=0\nTrails=0\nThreats=0\nDim="
                   "0\nUnitList=0\nLabels=0\nThreatWarning=0\nThreatSound=0\nRecord=0\nRecordKeepMB=2048\n"
                   "ReferenceNttr=-17.352,-398.089\n"},
      {"section kept once there, back to the defaults, a cleared reference removed",
       "[Tools]\nPosition=1\nReferenceCaucasus=1,2\nMine=yes\n",
       {},
       "[Tools]\nPosition=0\nMine=yes\nRings=0\nRingsUnit=km\nDataWatch=0\nTrails=0\nThreats=0\nDim="
       "0\nUnitList=0\nLabels=0\nThreatWarning=0\nThreatSound=0\nRecord=0\nRecordKeepMB=2048\n" +
           sevenKeys},
      {"labels, the warning with its side and sound",
       nullptr,
       {.labels = 2, .threatWarning = true, .side = OwnSide::Red, .threatSound = true},
       sevenKeys +
           "[Tools]\nPosition=0\nRings=0\nRingsUnit=km\nDataWatch=0\nTrails=0\nThreats=0\nDim=0\n"
           "UnitList=0\nLabels=2\nThreatWarning=1\nSide=red\nThreatSound=1\nRecord=0\nRecordKeepMB=2048\n"},
      {"a side alone is a tool setting",
       nullptr,
       {.side = OwnSide::Blue},
       sevenKeys +
           "[Tools]\nPosition=0\nRings=0\nRingsUnit=km\nDataWatch=0\nTrails=0\nThreats=0\nDim=0\n"
           "UnitList=0\nLabels=0\nThreatWarning=0\nSide=blue\nThreatSound=0\nRecord=0\nRecordKeepMB=2048\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left its file here; without the removal, the cases that expect no file
    // would update that one instead.
    std::filesystem::remove(file);
    if (c.before) Write(c.before);
    const Settings s{.tools = c.tools};
    WriteSettings(file, s);
    EXPECT_EQ(Read(), c.after);
    EXPECT_EQ(ReadSettings(file), s);
  }
}

// A folder standing at the settings path makes the write fail whatever the user's permissions, so
// this case needs no separate writer process.
TEST_F(SettingsTest, AFailedWriteReportsThePathAndLeavesNoFileBehind) {
  const auto blocked = dir / "folder.ini";
  std::filesystem::create_directories(blocked);
  try {
    WriteSettings(blocked, Settings{});
    // Without this, a write that returned normally would skip the handler and the test would pass
    // unnoticed.
    ADD_FAILURE() << "the write did not fail";
  } catch (const base::UserError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + base::PathText(blocked));
  }
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_FALSE(std::filesystem::exists(file));
}

#ifndef _WIN32

// Runs as a user whom permissions bind (see RunAsWriter): the superuser writes through any mode.
TEST_F(SettingsTest, WriteKeepsPermissionsAndLinksAndRefusesAReadOnlyFile) {
  // Replacing a file by renaming needs write access only to its folder, so a 0444 file in a 0755
  // folder could be replaced; the cases require a refusal all the same. In a 0555 folder no new
  // file can be created, so the text has to go into the old one.
  struct Case {
    const char* name;
    bool throughLink;  // vostrell.ini is a link to maps/real.ini
    unsigned fileMode;
    unsigned folderMode;  // of the folder holding the file (the link's target)
    bool fails;
    bool inPlace;  // written into the old file instead of replacing it
  } cases[] = {
      {"read-only file", false, 0444, 0755, true, false},
      {"0600 file", false, 0600, 0755, false, false},
      {"0640 file", false, 0640, 0755, false, false},
      {"link to a 0600 file", true, 0600, 0755, false, false},
      {"link to a read-only file", true, 0444, 0755, true, false},
      {"writable file in a read-only folder", false, 0644, 0555, false, true},
  };
  const Settings written{.udpPort = 6025,
                         .uiLanguage = 1,
                         .viewFilter = 7,
                         .trackOwn = 1,
                         .mapIndex = 2,
                         .iconBaseSize = -16,
                         .iconScale = 3};
  // Port=1 differs from the value written, so an untouched file can be told from a written one.
  // The note and Senders must survive.
  const std::string oldText = "; my notes\n[Program setup]\nPort=1\nSenders=10.0.0.0/8\n";
  // Lets the writer's user pass through the top folder, which is not among the paths handed over
  // to it below.
  std::filesystem::permissions(top, std::filesystem::perms(0755));
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that a read-only folder or a link from one case cannot affect the
    // next.
    const auto linkFolder = dir / ("case" + std::to_string(index++));
    const auto fileFolder = c.throughLink ? linkFolder / "maps" : linkFolder;
    const auto shown = linkFolder / "vostrell.ini";
    const auto target = c.throughLink ? fileFolder / "real.ini" : shown;
    std::filesystem::create_directories(fileFolder);
    std::ofstream(target, std::ios::binary) << oldText;
    // The target is relative, so it is resolved from the folder that holds the link.
    if (c.throughLink) std::filesystem::create_symlink("maps/real.ini", shown);
    for (const auto& path : {dir, linkFolder, fileFolder, target}) testing::GiveToWriter(path);
    // The modes are set last, once the folders, file and link exist, because a 0555 folder would
    // refuse new entries from an ordinary user.
    std::filesystem::permissions(target, std::filesystem::perms(c.fileMode));
    std::filesystem::permissions(fileFolder, std::filesystem::perms(c.folderMode));
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    // The write runs in another process, so its exception cannot be caught here; the outcome and
    // the message come back in run.
    const testing::WriterRun run = testing::RunAsWriter([&] { WriteSettings(shown, written); });

    std::ifstream in(target, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (c.fails) {
      EXPECT_EQ(run.end, testing::WriterRun::End::kUserError) << run.message;
      // The message names the path the caller gave, even where the file that refused is the link's
      // target.
      EXPECT_EQ(run.message, "Unable to write to " + base::PathText(shown));
      EXPECT_EQ(text, oldText);
    } else {
      EXPECT_TRUE(run.Returned()) << run.message;
      std::optional<std::string> senders;
      EXPECT_EQ(ReadSettings(shown, &senders), written);
      EXPECT_EQ(senders, "10.0.0.0/8");
      // rfind with position 0 tests whether the text starts with these lines.
      EXPECT_EQ(text.rfind("; my notes\n[Program setup]\n", 0), 0u) << text;
    }
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // The mask drops the file-type bits and leaves the permission bits.
    EXPECT_EQ(after.st_mode & 07777, c.fileMode) << std::oct << (after.st_mode & 07777);
    // The inode tells the ways of writing apart: a replaced file has a new one, while a refused or
    // in-place write keeps the old one.
    EXPECT_EQ(after.st_ino == before.st_ino, c.fails || c.inPlace);
    EXPECT_EQ(std::filesystem::is_symlink(shown), c.throughLink);
    // Both folders are searched, since a temporary file could be left beside the link or beside
    // its target.
    for (const auto& folder : {linkFolder, fileFolder}) {
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(base::PathText(entry.path().filename()).find(".tmp"), std::string::npos)
            << base::PathText(entry.path());
    }
  }
}

#else

TEST_F(SettingsTest, WriteKeepsPermissionsAndLinksAndRefusesAReadOnlyFile) {
  GTEST_SKIP() << "the cases run as another user through fork and setuid, and use POSIX file modes and "
                  "symbolic links";
}

#endif

// Only names made of the settings file's own name, ".tmp", a number, a dash and a number are
// removed. Letters after .tmp, a further suffix or another file's name must each protect a file.
TEST_F(SettingsTest, StartUpRemovesTheTemporaryFilesOfAKilledWriteAndNothingElse) {
  Write("[Program setup]\nPort=6025\n");
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      // Named after a process id no system hands out, so no running process can be writing it.
      {"vostrell.ini.tmp99999999999999999999-0", true},
      {"vostrell.ini.tmp99999999999999999999-12", true},
      {"vostrell.ini.tmpX", false},
      {"vostrell.ini.tmp1-2.bak", false},
      {"other.ini.tmp1-2", false},
  };
  for (const auto& c : cases) std::ofstream(dir / c.name) << "stray";
  RemoveStraySettingsTemporaries(file);
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_EQ(ReadSettings(file).udpPort, 6025);
}

// An existing extension is replaced by .ini; a name without one, as on POSIX systems, has it
// appended.
TEST(SettingsPath, ExecutablePathWithIni) {
#ifdef _WIN32
  EXPECT_EQ(SettingsPathFor("C:\\maps\\Vostrell.exe"), std::filesystem::path("C:\\maps\\Vostrell.ini"));
#else
  EXPECT_EQ(SettingsPathFor("/opt/vostrell/vostrell"), std::filesystem::path("/opt/vostrell/vostrell.ini"));
#endif
}

}  // namespace
}  // namespace vostrell::session
