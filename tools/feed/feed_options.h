// The sender's command line: option names, defaults and checks. Bad options are reported as
// OptionError, which the program turns into exit code 2.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::feed {

class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TerrainChoice { Auto, Caucasus, Nttr };

struct Options {
  std::string host = "127.0.0.1";
  std::uint32_t address = 0x7F000001;  // host byte order
  std::uint16_t port = 6025;
  TerrainChoice terrain = TerrainChoice::Auto;
  std::string settingsFile;  // empty: vostrell.ini beside the executable
  double fps = 10;
  int units = 60;
  double duration = 0;  // seconds; 0 runs until stopped
  std::string recordFile;
  std::string replayFile;   // the sender's text recording or the viewer's recording
  double speed = 1;         // replay speed, times the recorded pace
  std::string convertFile;  // a text recording to write as a viewer recording ...
  std::string convertTo;    // ... to this file
  bool loop = false;
  std::string typesFile;
  std::string airfieldsFile;
  bool quiet = false;
  bool help = false;
};

inline constexpr double kMaxFps = 1000;
inline constexpr double kMaxSpeed = 1000;

// Options as "--name value" or "--name=value". Throws OptionError naming the bad option.
Options ParseOptions(const std::vector<std::string>& arguments);

// "a.b.c.d" or "localhost" as an IPv4 address in host byte order; false for anything else.
bool ParseIpv4(std::string_view text, std::uint32_t& address);

std::string UsageText();

}  // namespace vostrell::feed
