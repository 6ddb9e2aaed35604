/*
 * Turns a terrain's marker file into a list of airfields, with a built-in table to fall back on.
 * LoadAirfields reads the bytes and passes them to ParseAirfields, which decodes them once and
 * looks the values up through base::IniFile; LineOf scans the same decoded text again just to give
 * a warning its line number. Lesser problems are appended to the caller's warnings and the work
 * goes on. The table stands in for a file that is not there or cannot be read, so a readable file
 * without usable markers gives an empty list.
 */
#include "feed/airfields.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "base/text_encoding.h"
#include "feed/text_lines.h"

namespace vostrell::feed {
namespace {

constexpr std::size_t kMaxMarkers = 100;
// A marker file is a few kilobytes; anything far larger is no marker file, and reading every
// key of it line by line would take long.
constexpr std::size_t kMaxFileBytes = 4u << 20;

// The 1-based line of `key` in `section` as base::IniFile finds it (first section of that name,
// first key of that name, letter case ignored); the section's header line when the key is
// missing; 0 when the section is missing.
std::size_t LineOf(std::string_view text, std::string_view section, std::string_view key) {
  // sectionLine is 0 until the section's header has been met, so it serves both as the "inside the
  // section" flag and as the result when the key is not found.
  std::size_t number = 0, sectionLine = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view line = TrimBlanks(text.substr(at, end - at));
    ++number;
    at = end;
    // CR LF counts as one line end, a lone CR or LF as one each: "a\r\nb\rc" has three lines.
    if (at < text.size()) at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
    // A line that opens with '[' but has no ']' is no header and is looked at as a possible key
    // line instead.
    const bool header = !line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos;
    if (header) {
      // The next header of any name ends the search, so a later section of the same name is not
      // looked into.
      if (sectionLine != 0) return sectionLine;
      if (base::EqualsNoCase(TrimBlanks(line.substr(1, line.find(']') - 1)), section)) sectionLine = number;
      continue;
    }
    if (sectionLine == 0 || line.empty() || line.front() == ';') continue;
    const auto eq = line.find('=');
    if (eq != std::string_view::npos && base::EqualsNoCase(TrimBlanks(line.substr(0, eq)), key))
      return number;
  }
  return sectionLine;
}

}  // namespace

std::vector<Airfield> ParseAirfields(std::string_view fileText, std::string_view fileName,
                                     std::vector<std::string>& warnings) {
  const std::string text = base::DecodeTextFile(fileText);
  const base::IniFile ini = base::IniFile::Parse(text);
  // The cast comes before the cap, and the order matters: N=300 keeps its low 8 bits and gives 44
  // markers, while N=200 is cut to 100.
  const auto count =
      std::min<std::size_t>(static_cast<std::uint8_t>(ini.GetInt("SETUP", "N", 0)), kMaxMarkers);
  std::vector<Airfield> airfields;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::string section = std::to_string(1000 + i);
    // Adds the warning itself, so the callers below need only skip the marker. It tells a missing
    // key from one whose text is no number, and passes LineOf the decoded text, the same that the
    // parser saw.
    const auto coordinate = [&](std::string_view key) -> std::optional<double> {
      const auto value = ini.Get(section, key);
      const auto number = value ? base::ParseDouble(*value) : std::nullopt;
      if (!number) {
        const std::string what =
            value ? std::string(key) + " '" + *value + "' is no number" : std::string(key) + " is missing";
        warnings.push_back(AtLine(fileName, LineOf(text, section, key),
                                  "airfield [" + section + "]: " + what + "; the airfield is left out"));
      }
      return number;
    };
    // x is checked first and ends the marker's turn, so a marker with both coordinates bad gives
    // one warning, not two.
    const auto east = coordinate("x");
    if (!east) continue;
    const auto north = coordinate("y");
    if (!north) continue;
    // An empty value counts like a missing one at each step, so every airfield ends up with a
    // name, at the last "[1003]" for the third marker.
    std::string name = ini.GetString(section, "str1EN", "");
    if (name.empty()) name = ini.GetString(section, "str1", "");
    if (name.empty()) name = "[" + section + "]";
    airfields.push_back({std::move(name), {*east, *north}});
  }
  return airfields;
}

// Positions are east, north in map kilometres, as in the file. Every terrain other than Nttr gets
// the Caucasus list.
std::vector<Airfield> BuiltInAirfields(Terrain terrain) {
  if (terrain == Terrain::Nttr) {
    return {{"Nellis AFB KLSV", {-17.325, -398.089}},  {"Creech AFB KINS", {-75.287, -360.128}},
            {"Groom Lake KXTA", {-88.528, -288.424}},  {"Desert Rock KDRA", {-107.529, -356.940}},
            {"Pahute Mesa L23", {-132.937, -303.607}}, {"Henderson KHND", {-25.752, -427.487}}};
  }
  return {{"Batumi UGSB", {617.395, -355.833}},        {"Kobuleti", {635.661, -318.051}},
          {"Senaki-Kolkhi UGKS", {647.078, -281.865}}, {"Kutaisi UGKO", {684.197, -284.868}},
          {"Sukhumi UGSS", {564.677, -220.889}},       {"Gudauta UGSG", {517.334, -197.787}},
          {"Sochi-Adler URSS", {463.424, -163.775}},   {"Maykop-Khanskaya XRKH", {458.041, -26.582}}};
}

std::vector<Airfield> LoadAirfields(const std::filesystem::path& file, Terrain terrain,
                                    std::vector<std::string>& warnings) {
  const std::string fallback = "; using built-in " + std::string(TerrainName(terrain)) + " airfields";
  if (file.empty()) {
    warnings.push_back("no " + std::string(TerrainFolder(terrain)) + "/AFB.ini found" + fallback);
    return BuiltInAirfields(terrain);
  }
  std::string bytes;
  // Just std::system_error leads to the built-in list; any other exception goes on to the caller.
  try {
    bytes = base::ReadWholeFile(file);
  } catch (const std::system_error& e) {
    warnings.push_back("cannot read " + DisplayPath(file) + " (" + e.code().message() + ")" + fallback);
    return BuiltInAirfields(terrain);
  }
  // Exactly 4 MiB still passes. A file above that is reported through FailAt rather than replaced
  // by the built-in airfields, and the check must come before parsing to spare the long scan.
  if (bytes.size() > kMaxFileBytes) FailAt(DisplayPath(file), 0, "too large for an airfield file");
  return ParseAirfields(bytes, DisplayPath(file), warnings);
}

}  // namespace vostrell::feed
