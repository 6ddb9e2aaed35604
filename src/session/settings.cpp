/*
 * Turns the INI settings file into a Settings value and back. Reading is forgiving: integers of
 * the program setup are cut to the width of their fields, and tool values that fail their check
 * leave the default in place. Writing starts from the file's present content, so keys that this
 * code does not set survive, and then replaces the file. The two directions meet in
 * keepStoredReference, which is set while reading and, on writing, keeps an unusable reference
 * line from being removed.
 */
#include "session/settings.h"

#include <cmath>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "base/path_text.h"
#include "base/user_error.h"
#include "session/threat_warning.h"

namespace vostrell::session {
namespace {

// A file that cannot be read gives an empty IniFile, so the keys fall back to their defaults.
// WriteSettings does its own reading instead, because an empty result there would drop the old
// content.
base::IniFile Load(const std::filesystem::path& file) {
  try {
    return base::IniFile::Parse(base::ReadWholeFile(file));
  } catch (const std::system_error&) {
    return {};
  }
}

// Both arrays are indexed by maps::Terrain, like ToolSettings::reference. ReadReference casts the
// index back to the enum, so the orders must stay the same.
constexpr const char* kReferenceKeys[2] = {"ReferenceCaucasus", "ReferenceNttr"};
constexpr const char* kTerrainNames[2] = {"Caucasus", "NTTR"};

// A switch reads 0 or 1; anything else is the default, off.
bool ReadSwitch(const base::IniFile& ini, const char* key) { return ini.GetInt(kToolsSection, key, 0) == 1; }

// The reference point of a terrain as stored: the same test as a click that places one, so every
// point that can be set reads back. One that cannot is kept in the file and named in `notices`.
void ReadReference(const base::IniFile& ini, std::size_t terrain, ToolSettings& t, std::ostream* notices) {
  const char* key = kReferenceKeys[terrain];
  const auto text = ini.Get(kToolsSection, key);
  // A missing key is the normal unset case: it gives no notice and leaves the keep flag false.
  if (!text) return;
  std::optional<double> x, y;
  // The split is at the first comma, so "12.5,-30" gives x 12.5 and y -30. Without a comma both
  // stay empty and the value is reported as no map point.
  if (const auto comma = text->find(','); comma != std::string::npos) {
    x = base::ParseDouble(std::string_view(*text).substr(0, comma));
    y = base::ParseDouble(std::string_view(*text).substr(comma + 1));
  }
  const char* why = "is no map point (x,y in kilometres)";
  if (x && y) {
    const geo::MapPoint point{*x, *y};
    if (geo::InsideValidArea(maps::ProfileOf(static_cast<maps::Terrain>(terrain)).frame, point)) {
      t.reference[terrain] = point;
      return;
    }
    why = "lies outside the map area";
  }
  // Without this flag the next WriteTools would see an unset point and delete the line the user
  // typed.
  t.keepStoredReference[terrain] = true;
  if (notices) {
    // A line of any length stays one short line of output.
    constexpr std::size_t kShown = 60;
    const std::string shown = text->size() > kShown ? text->substr(0, kShown) + "..." : *text;
    *notices << "Vostrell: settings: " << key << "=" << shown << " " << why << " of "
             << kTerrainNames[terrain] << "; no reference point is set there (the line is kept)" << std::endl;
  }
}

// Starts from the defaults; a number replaces its default only after passing its check, so one bad
// key does not spoil the others.
ToolSettings ReadTools(const base::IniFile& ini, std::ostream* notices) {
  ToolSettings t;
  t.position = ReadSwitch(ini, "Position");
  t.dataWatch = ReadSwitch(ini, "DataWatch");
  if (const auto rings = ini.Get(kToolsSection, "Rings")) {
    // At most the Earth's circumference: a larger step has no ring to draw.
    const auto step = base::ParseDouble(*rings);
    // The comparisons are false for a NaN too, so such a step also leaves ringsStep at 0, no
    // rings.
    if (step && *step > 0 && *step <= 40000) t.ringsStep = *step;
  }
  // A unit other than nm, in either letter case, reads as kilometres.
  if (base::EqualsNoCase(ini.GetString(kToolsSection, "RingsUnit", "km"), "nm")) t.ringsUnit = RingsUnit::Nm;
  for (std::size_t i = 0; i < 2; ++i) ReadReference(ini, i, t, notices);
  t.threats = ReadSwitch(ini, "Threats");
  t.unitList = ReadSwitch(ini, "UnitList");
  const int labels = ini.GetInt(kToolsSection, "Labels", 0);
  // Labels=7 is not clamped to 3 but leaves the default 0, off.
  if (labels >= 0 && labels <= 3) t.labels = labels;
  t.threatWarning = ReadSwitch(ini, "ThreatWarning");
  t.side = OwnSideFromText(ini.GetString(kToolsSection, "Side", ""));
  t.threatSound = ReadSwitch(ini, "ThreatSound");
  t.record = ReadSwitch(ini, "Record");
  // A cap of nothing or less would delete every recording: such a value counts as the default.
  if (const int keep = ini.GetInt(kToolsSection, "RecordKeepMB", 2048); keep > 0) t.recordKeepMB = keep;
  // Only the menu's choices: another value counts as the default, off.
  const int trails = ini.GetInt(kToolsSection, "Trails", 0);
  if (trails == 30 || trails == 60 || trails == 180) t.trailSeconds = trails;
  const int dim = ini.GetInt(kToolsSection, "Dim", 0);
  // The value must match exactly: Dim=40 is not rounded to a neighbouring step but leaves the map
  // undimmed.
  if (dim == 25 || dim == 50 || dim == 75) t.dimPercent = dim;
  return t;
}

// Writes default values as well, so that a tool switched off replaces its earlier 1. Only the side
// and the reference points can go unwritten.
void WriteTools(base::IniFile& ini, const ToolSettings& t) {
  ini.Set(kToolsSection, "Position", t.position ? "1" : "0");
  ini.Set(kToolsSection, "Rings", base::FormatGeneral15(t.ringsStep));
  ini.Set(kToolsSection, "RingsUnit", t.ringsUnit == RingsUnit::Nm ? "nm" : "km");
  ini.Set(kToolsSection, "DataWatch", t.dataWatch ? "1" : "0");
  ini.Set(kToolsSection, "Trails", std::to_string(t.trailSeconds));
  ini.Set(kToolsSection, "Threats", t.threats ? "1" : "0");
  ini.Set(kToolsSection, "Dim", std::to_string(t.dimPercent));
  ini.Set(kToolsSection, "UnitList", t.unitList ? "1" : "0");
  ini.Set(kToolsSection, "Labels", std::to_string(t.labels));
  ini.Set(kToolsSection, "ThreatWarning", t.threatWarning ? "1" : "0");
  // With Unset nothing is written, so a Side word that OwnSideFromText does not recognise stays in
  // the file.
  if (t.side != OwnSide::Unset) ini.Set(kToolsSection, "Side", std::string(OwnSideText(t.side)));
  ini.Set(kToolsSection, "ThreatSound", t.threatSound ? "1" : "0");
  ini.Set(kToolsSection, "Record", t.record ? "1" : "0");
  ini.Set(kToolsSection, "RecordKeepMB", std::to_string(t.recordKeepMB));
  for (std::size_t i = 0; i < 2; ++i) {
    // A set point is written whatever the keep flag says. An unset point removes its line, which
    // is how a cleared point disappears from the file, unless the flag marks the line as one that
    // could not be read.
    if (const auto& p = t.reference[i]) {
      ini.Set(kToolsSection, kReferenceKeys[i],
              base::FormatGeneral15(p->x) + "," + base::FormatGeneral15(p->y));
    } else if (!t.keepStoredReference[i]) {
      ini.Remove(kToolsSection, kReferenceKeys[i]);
    }
  }
}

}  // namespace

Settings ReadSettings(const std::filesystem::path& file, std::optional<std::string>* senders,
                      std::ostream* notices) {
  const base::IniFile ini = Load(file);
  // The conversion to unsigned lets the masks below work on the bit pattern: Port=65537 is kept as
  // 1 and Port=-1 as 65535.
  auto get = [&](const char* key) {
    return static_cast<std::uint32_t>(ini.GetInt(kSettingsSection, key, 0));
  };
  Settings s;
  s.udpPort = static_cast<std::uint16_t>(get("Port") & 0xFFFF);
  s.uiLanguage = static_cast<std::uint8_t>(get("Lang") & 0xFF);
  s.viewFilter = static_cast<std::uint8_t>(get("Mark") & 0xFF);
  s.trackOwn = static_cast<std::uint8_t>(get("Sled") & 0xFF);
  s.mapIndex = static_cast<std::uint8_t>(get("Map") & 0xFF);
  // This one keeps all 32 bits, and the cast back to signed restores a negative number.
  s.iconBaseSize = static_cast<std::int32_t>(get("Icons_width0"));
  s.iconScale = static_cast<std::uint8_t>(get("Icons_scale") & 0xFF);
  s.tools = ReadTools(ini, notices);
  // A missing key overwrites the caller's value with an empty optional. WriteSettings does not
  // touch this key, so the user's line outlives each write.
  if (senders) *senders = ini.Get(kSettingsSection, "Senders");
  return s;
}

// Reads the file again on each call instead of relying on what was read at start-up, so other keys
// edited by hand in the meantime are kept.
void WriteSettings(const std::filesystem::path& file, const Settings& s) {
  std::error_code exists;
  base::IniFile ini;
  if (std::filesystem::exists(file, exists)) {
    try {
      ini = base::IniFile::Parse(base::ReadWholeFile(file));
    } catch (const std::system_error&) {
      // An unreadable file is not overwritten: its content would be lost.
      throw base::UserError("Unable to write to " + base::PathText(file));
    }
  }
  ini.Set(kSettingsSection, "Port", std::to_string(s.udpPort));
  ini.Set(kSettingsSection, "Lang", std::to_string(s.uiLanguage));
  ini.Set(kSettingsSection, "Mark", std::to_string(s.viewFilter));
  ini.Set(kSettingsSection, "Sled", std::to_string(s.trackOwn));
  ini.Set(kSettingsSection, "Map", std::to_string(s.mapIndex));
  ini.Set(kSettingsSection, "Icons_width0", std::to_string(s.iconBaseSize));
  ini.Set(kSettingsSection, "Icons_scale", std::to_string(s.iconScale));
  // A user who never turns a tool on keeps a file of the seven keys alone.
  if (s.tools != ToolSettings{} || ini.HasSection(kToolsSection)) WriteTools(ini, s.tools);
  try {
    base::WriteFileAtomically(file, ini.Serialize());
  } catch (const std::system_error&) {
    // Callers get the one error type that the header promises, with the path but without the
    // system's reason.
    throw base::UserError("Unable to write to " + base::PathText(file));
  }
}

void RemoveStraySettingsTemporaries(const std::filesystem::path& file) {
  base::RemoveStrayTemporaryFiles(file);
}

std::filesystem::path SettingsPathFor(const std::filesystem::path& executable) {
#ifdef _WIN32
  std::wstring p = executable.wstring();
  // Cuts three characters without looking for a dot: app.exe becomes "app." and then app.ini. A
  // shorter path is left whole before "ini" is appended.
  if (p.size() >= 3) p.resize(p.size() - 3);
  return std::filesystem::path(p + L"ini");
#else
  std::filesystem::path p = executable;
  // The += operator joins the text directly, so app gives app.ini; /= would insert a directory
  // separator.
  p += ".ini";
  return p;
#endif
}

}  // namespace vostrell::session
