#include "session/settings.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/path_text.h"
#include "base/user_error.h"

namespace vostrell::session {
namespace {

base::IniFile Load(const std::filesystem::path& file) {
  try {
    return base::IniFile::Parse(base::ReadWholeFile(file));
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

Settings ReadSettings(const std::filesystem::path& file, std::optional<std::string>* senders) {
  const base::IniFile ini = Load(file);
  auto get = [&](const char* key) {
    return static_cast<std::uint32_t>(ini.GetInt(kSettingsSection, key, 0));
  };
  Settings s;
  s.UdpPort = static_cast<std::uint16_t>(get("Port") & 0xFFFF);
  s.UiLanguage = static_cast<std::uint8_t>(get("Lang") & 0xFF);
  s.ViewFilter = static_cast<std::uint8_t>(get("Mark") & 0xFF);
  s.TrackOwn = static_cast<std::uint8_t>(get("Sled") & 0xFF);
  s.MapIndex = static_cast<std::uint8_t>(get("Map") & 0xFF);
  s.IconBaseSize = static_cast<std::int32_t>(get("Icons_width0"));
  s.IconScale = static_cast<std::uint8_t>(get("Icons_scale") & 0xFF);
  if (senders) *senders = ini.Get(kSettingsSection, "Senders");
  return s;
}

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
  ini.Set(kSettingsSection, "Port", std::to_string(s.UdpPort));
  ini.Set(kSettingsSection, "Lang", std::to_string(s.UiLanguage));
  ini.Set(kSettingsSection, "Mark", std::to_string(s.ViewFilter));
  ini.Set(kSettingsSection, "Sled", std::to_string(s.TrackOwn));
  ini.Set(kSettingsSection, "Map", std::to_string(s.MapIndex));
  ini.Set(kSettingsSection, "Icons_width0", std::to_string(s.IconBaseSize));
  ini.Set(kSettingsSection, "Icons_scale", std::to_string(s.IconScale));
  try {
    base::WriteFileAtomically(file, ini.Serialize());
  } catch (const std::system_error&) {
    throw base::UserError("Unable to write to " + base::PathText(file));
  }
}

void RemoveStraySettingsTemporaries(const std::filesystem::path& file) {
  base::RemoveStrayTemporaryFiles(file);
}

std::filesystem::path SettingsPathFor(const std::filesystem::path& executable) {
#ifdef _WIN32
  std::wstring p = executable.wstring();
  if (p.size() >= 3) p.resize(p.size() - 3);
  return std::filesystem::path(p + L"ini");
#else
  std::filesystem::path p = executable;
  p += ".ini";
  return p;
#endif
}

}  // namespace vostrell::session
