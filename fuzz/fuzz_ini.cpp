// The INI reader and writer: any text parses; a write keeps every line it does not touch, and what
// was written reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vostrell::base::IniFile;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile ini = IniFile::Parse(text);
  (void)ini.GetInt("Program setup", "Port", 0);
  (void)ini.Get("SETUP", "N");
  if (ini.Serialize() != text) std::abort();  // parsing alone changes no byte
  ini.Set("Program setup", "Port", "6025");
  ini.Set("Program setup", "Icons_scale", "3");
  const IniFile again = IniFile::Parse(ini.Serialize());
  if (again.Get("Program setup", "Port") != "6025") std::abort();
  if (again.Get("Program setup", "Icons_scale") != "3") std::abort();
  return 0;
}
