// The user choices kept from one run to the next in the settings file beside the executable: the
// seven keys of section "Program setup" and the controller tools of section "Tools".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "geo/geodesy.h"

namespace vostrell::session {

enum class RingsUnit { Km, Nm };

// The coalition the own aircraft flies with, as `Side=red|blue` keeps it; Unset gives no warning.
enum class OwnSide { Unset, Red, Blue };

// The controller tools; every one is off by default. Measuring is not kept between runs.
struct ToolSettings {
  bool position = false;  // the pointer's position readout
  double ringsStep = 0;   // range ring step in ringsUnit; 0: no rings
  RingsUnit ringsUnit = RingsUnit::Km;
  bool dataWatch = false;  // the warning when telemetry stops
  // The reference point of each terrain (index maps::Terrain), in map units; none when not set.
  std::array<std::optional<geo::MapPoint>, 2> reference{};
  // A reference key of the file that could not be used (outside the terrain frame's valid area, or
  // no point): its line stays in the file as it is until a point is set or cleared on that terrain.
  std::array<bool, 2> keepStoredReference{};
  int trailSeconds = 0;        // trail time: 0 (off), 30, 60 or 180
  bool threats = false;        // threat rings about the units whose type has a range
  int dimPercent = 0;          // how much the map is darkened: 0 (off), 25, 50 or 75
  bool unitList = false;       // the unit list panel beside the map
  int labels = 0;              // unit labels: 0 off, 1 type, 2 type and speed, 3 and the bullseye
  bool threatWarning = false;  // the warning when the own aircraft is inside a hostile ring
  OwnSide side = OwnSide::Unset;
  bool threatSound = false;  // a tone when the warning comes on
  bool record = false;       // every datagram taken in is recorded into recordings/ beside the settings
  int recordKeepMB = 2048;   // the space the recordings may take; the oldest go first
  bool operator==(const ToolSettings&) const = default;
};

struct Settings {
  std::uint16_t udpPort = 0;
  std::uint8_t uiLanguage = 0;
  std::uint8_t viewFilter = 0;
  std::uint8_t trackOwn = 0;
  std::uint8_t mapIndex = 0;
  std::int32_t iconBaseSize = 0;
  std::uint8_t iconScale = 0;
  ToolSettings tools{};
  bool operator==(const Settings&) const = default;
};

inline constexpr const char* kSettingsSection = "Program setup";
inline constexpr const char* kToolsSection = "Tools";

// Reads the seven keys; a missing file, section or key, or a value that is no 32-bit integer,
// gives 0; each value keeps the low bits that fit its variable. Never fails.
// `senders` receives the optional "Senders" key (allowed telemetry senders), which is only read.
// The "Tools" keys read as their defaults where missing or unreadable; a reference point that is no
// point inside its terrain frame's valid area is not set, and `notices` gets one line saying so.
Settings ReadSettings(const std::filesystem::path& file, std::optional<std::string>* senders = nullptr,
                      std::ostream* notices = nullptr);

// Writes the seven keys into the file, keeping everything else in it; the "Tools" section only once
// a tool setting differs from its default or the file has the section already. The new content replaces the
// file in one step, so a failure (or a crash) leaves the old file whole; the file keeps its permissions,
// and a settings file that is a symbolic link stays one (the file it names gets the content). Where
// its folder allows no replacement, a file the user may write is written in place. Throws
// base::UserError "Unable to write to <path>" (also for a read-only file, which stays untouched).
void WriteSettings(const std::filesystem::path& file, const Settings& settings);

// Removes the temporary files that writes of the settings file left behind when the program was
// killed in the middle of one (see base::RemoveStrayTemporaryFiles). Called at start-up, before the
// settings are read; never fails.
void RemoveStraySettingsTemporaries(const std::filesystem::path& file);

// Where the settings file of an executable lies: with a ".exe"-style name, the path with its last
// three characters replaced by "ini"; where executables carry no extension, the path + ".ini".
std::filesystem::path SettingsPathFor(const std::filesystem::path& executable);

}  // namespace vostrell::session
