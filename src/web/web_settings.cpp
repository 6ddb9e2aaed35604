/*
 * Loads and stores the web view's section of the settings file, and makes and compares the access
 * key kept there. Reading falls back to defaults, while writing parses the existing file first,
 * sets three of its entries and puts the result back, so other sections survive.
 */
#include "web/web_settings.h"

#include <random>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/owner_only.h"
#include "base/path_text.h"
#include "base/user_error.h"

namespace vostrell::web {
namespace {

base::IniFile Load(const std::filesystem::path& file) {
  try {
    return base::IniFile::Parse(base::ReadWholeFile(file));
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

WebSettings ReadWebSettings(const std::filesystem::path& file) {
  const base::IniFile ini = Load(file);
  WebSettings s;
  s.sectionPresent = ini.HasSection(kWebSection);
  s.enabled = ini.GetInt(kWebSection, "Enabled", 0) == 1;
  const int port = ini.GetInt(kWebSection, "Port", kDefaultPort);
  // A port outside 0..65535, such as 70000, gives the default; 0 is kept.
  s.port = port >= 0 && port <= 0xFFFF ? static_cast<std::uint16_t>(port) : kDefaultPort;
  s.key = ini.GetString(kWebSection, "Key", "");
  s.clients = ini.Get(kWebSection, "Clients");
  if (ini.Get(kWebSection, "Show")) {
    // The fallback -1 fails the range check, so `show` then stays empty.
    const int show = ini.GetInt(kWebSection, "Show", -1);
    if (show >= 0 && show <= 3) s.show = show;
  }
  return s;
}

void WriteWebSettings(const std::filesystem::path& file, const WebSettings& s) {
  base::IniFile ini;
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    try {
      // A file that exists but cannot be read stops the write: going on with an empty `ini` would
      // wipe its other sections.
      ini = base::IniFile::Parse(base::ReadWholeFile(file));
    } catch (const std::system_error&) {
      throw base::UserError("Unable to write to " + base::PathText(file));
    }
  }
  ini.Set(kWebSection, "Enabled", s.enabled ? "1" : "0");
  ini.Set(kWebSection, "Port", std::to_string(s.port));
  ini.Set(kWebSection, "Key", s.key);
  try {
    // Owner-only before the key goes in, so it is never readable by others, not even briefly.
    base::RestrictToOwner(file);
    base::WriteFileAtomically(file, ini.Serialize());
    base::RestrictToOwner(file);
  } catch (const std::system_error&) {
    throw base::UserError("Unable to write to " + base::PathText(file));
  }
}

std::string MakeAccessKey() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int word = 0; word < 4; ++word) {
    const std::uint32_t bits = source();
    // Highest four bits first: 0x1234ABCD adds "1234abcd".
    for (int nibble = 7; nibble >= 0; --nibble) key += kHex[(bits >> (4 * nibble)) & 0xF];
  }
  return key;
}

bool KeyMatches(std::string_view key, std::string_view given) {
  if (key.empty()) return false;
  unsigned difference = key.size() == given.size() ? 0u : 1u;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // The index wraps at the key's length, so a longer `given` never reads past its end; the
    // differing length has already set a bit in `difference`.
    const auto a = static_cast<unsigned char>(key[i % key.size()]);
    const auto b = static_cast<unsigned char>(given[i]);
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

}  // namespace vostrell::web
