/*
 * Turns the command line into an Options value, or throws OptionError at the first problem found.
 * ParseOptions works in two stages: a loop splits each argument into name and value and checks it
 * alone, then the rules between options are applied once all of them are known. The set of names
 * seen links the stages: it refuses repeats and later tells an option that was given from one left
 * at its default. The number and address helpers accept a text only as a whole, so trailing
 * characters are an error.
 */
#include "feed/feed_options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>

#include "base/numbers.h"
#include "feed/scenario.h"

namespace vostrell::feed {
namespace {

// std::from_chars ignores the locale and takes neither leading blanks nor a '+'. The end check
// refuses "12x", and a number too large for long long comes back as an error code, so it gives no
// value either.
std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Both limits are included. Callers cast the result to a narrower type, and the limits they pass
// keep that cast exact: 65536 for --port is refused here instead of becoming 0.
long long IntegerOption(std::string_view name, std::string_view value, long long low, long long high) {
  const auto v = WholeNumber(value);
  if (!v || *v < low || *v > high) {
    throw OptionError(std::string(name) + " needs a whole number in " + std::to_string(low) + ".." +
                      std::to_string(high) + ", got '" + std::string(value) + "'");
  }
  return *v;
}

// The upper limit is always included, the lower one by choice: --fps and --speed must be above 0,
// while --duration takes 0, which means no time limit.
double RealOption(std::string_view name, std::string_view value, double low, double high, bool lowIncluded) {
  // Plain decimals only: ParseDouble takes no "inf", "nan" or locale separators.
  const auto v = value.empty() ? std::nullopt : base::ParseDouble(value);
  const bool aboveLow = v && (lowIncluded ? *v >= low : *v > low);
  // Blanks are refused here, whatever ParseDouble makes of them. aboveLow is already false without
  // a value, so *v is read only when there is one.
  if (!v || value.find_first_of(" \t") != std::string_view::npos || !aboveLow || *v > high) {
    std::string range = (lowIncluded ? "from " : "above ") + base::FormatGeneral15(low) + " up to " +
                        base::FormatGeneral15(high);
    throw OptionError(std::string(name) + " needs a number " + range + ", got '" + std::string(value) + "'");
  }
  return *v;
}

// Folds `text` alone, and ASCII letters alone, so `lower` must be passed in lower case or nothing
// with a letter can match.
bool EqualsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool ParseIpv4(std::string_view text, std::uint32_t& address) {
  if (EqualsLower(text, "localhost")) {
    address = 0x7F000001;
    return true;
  }
  std::uint32_t result = 0;
  for (int part = 0; part < 4; ++part) {
    const auto dot = text.find('.');
    // The last part takes all the remaining text, so "1.2.3.4.5" leaves "4.5", whose dot fails the
    // digit check. At most three digits also means that the conversion below cannot overflow.
    // Leading zeros stay decimal: "010" is 10.
    const std::string_view field = part < 3 ? text.substr(0, dot) : text;
    if ((part < 3 && dot == std::string_view::npos) || field.empty() || field.size() > 3 ||
        field.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    unsigned value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    if (value > 255) return false;
    result = (result << 8) | value;
    if (part < 3) text.remove_prefix(dot + 1);
  }
  address = result;
  return true;
}

Options ParseOptions(const std::vector<std::string>& arguments) {
  Options o;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view arg = arguments[i];
    // Help does not end the parsing, so a wrong option after it still throws. It is not entered in
    // `seen` either, so it may be repeated and goes with any other option.
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    if (arg.substr(0, 2) != "--") {
      throw OptionError((arg.substr(0, 1) == "-" ? "unknown option '" : "unexpected argument '") +
                        std::string(arg) + "'");
    }
    std::string name(arg);
    std::optional<std::string> inlineValue;
    // Splits at the first '=' only, so --record=a=b.txt names the file "a=b.txt". An optional is
    // needed because "--port=" gives an empty value, which is not the same as giving none and must
    // not take the next argument.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    // A name added here also needs its own branch in the chain below: the last branch takes
    // whatever is left as --quiet, and the file names end the same way with --airfields.
    static const std::set<std::string> kKnown = {
        "--host",   "--port", "--terrain", "--settings",  "--fps",   "--units", "--duration", "--record",
        "--replay", "--loop", "--types",   "--airfields", "--quiet", "--speed", "--convert",  "--to"};
    if (!kKnown.count(name)) throw OptionError("unknown option '" + name + "'");
    // Both spellings count as the same option, so "--port 1 --port=2" is refused.
    if (!seen.insert(name).second) throw OptionError(name + " is given twice");
    const bool flag = name == "--loop" || name == "--quiet";
    if (flag) {
      if (inlineValue) throw OptionError(name + " takes no value");
    } else if (!inlineValue) {
      if (i + 1 >= arguments.size()) throw OptionError(name + " needs a value");
      // The next argument is taken whatever it looks like: "--record --loop" records to a file
      // named "--loop". Moving i on keeps it from being read again as an option.
      inlineValue = arguments[++i];
    }
    const std::string value = inlineValue.value_or("");
    if (name == "--host") {
      if (!ParseIpv4(value, o.address))
        throw OptionError("--host needs an IPv4 address such as 127.0.0.1, got '" + value + "'");
      o.host = value;
    } else if (name == "--port") {
      o.port = static_cast<std::uint16_t>(IntegerOption(name, value, 1, 65535));
    } else if (name == "--terrain") {
      if (EqualsLower(value, "auto")) {
        o.terrain = TerrainChoice::Auto;
      } else if (EqualsLower(value, "caucasus")) {
        o.terrain = TerrainChoice::Caucasus;
      } else if (EqualsLower(value, "nttr")) {
        o.terrain = TerrainChoice::Nttr;
      } else {
        throw OptionError("--terrain needs caucasus, nttr or auto, got '" + value + "'");
      }
    } else if (name == "--fps") {
      o.fps = RealOption(name, value, 0, kMaxFps, false);
    } else if (name == "--units") {
      o.units = static_cast<int>(IntegerOption(name, value, 1, Scenario::kMaxUnits));
    } else if (name == "--speed") {
      o.speed = RealOption(name, value, 0, kMaxSpeed, false);
    } else if (name == "--duration") {
      o.duration = RealOption(name, value, 0, 1e9, true);
    } else if (name == "--settings" || name == "--record" || name == "--replay" || name == "--types" ||
               name == "--airfields" || name == "--convert" || name == "--to") {
      // Later checks take an empty file name to mean that the option was not given, so an empty
      // value must be stopped here.
      if (value.empty()) throw OptionError(name + " needs a file name");
      std::string& target = name == "--settings"  ? o.settingsFile
                            : name == "--record"  ? o.recordFile
                            : name == "--replay"  ? o.replayFile
                            : name == "--types"   ? o.typesFile
                            : name == "--convert" ? o.convertFile
                            : name == "--to"      ? o.convertTo
                                                  : o.airfieldsFile;
      target = value;
    } else if (name == "--loop") {
      o.loop = true;
    } else {
      o.quiet = true;
    }
  }
  // True when exactly one of the two was given.
  if (o.convertFile.empty() != o.convertTo.empty())
    throw OptionError(o.convertFile.empty() ? "--to names where --convert writes; there is no --convert"
                                            : "--convert needs --to, the viewer recording to write");
  if (!o.convertFile.empty()) {
    // Lists what is allowed instead of what is not, so a new option is refused with --convert
    // until it is named here. The set is sorted, so with both --speed and --fps the message names
    // --fps, in whatever order they were typed.
    for (const std::string& other : seen) {
      if (other != "--convert" && other != "--to" && other != "--quiet")
        throw OptionError(other + " does not apply to --convert, which only writes a file");
    }
    return o;
  }
  // Asks `seen` and not o.speed, since "--speed 1" has the same value as the default.
  if (seen.count("--speed") && o.replayFile.empty())
    throw OptionError("--speed sets the pace of a --replay file; there is none");
  if (o.loop && o.replayFile.empty()) throw OptionError("--loop repeats a --replay file; there is none");
  // Here the refused options are listed, so the rest, such as --duration, --record and --host, can
  // be combined with a replay.
  if (!o.replayFile.empty()) {
    for (const char* scenarioOnly :
         {"--terrain", "--settings", "--fps", "--units", "--types", "--airfields"}) {
      if (seen.count(scenarioOnly))
        throw OptionError(std::string(scenarioOnly) +
                          " does not apply to --replay, which sends the file as recorded");
    }
  }
  return o;
}

// Defaults and limits are written out here as plain text, so a change to kMaxFps, kMaxSpeed,
// Scenario::kMaxUnits or a default in Options has to be repeated by hand.
std::string UsageText() {
  return "usage: vostrell-feed [options]\n"
         "Sends demo telemetry to Vostrell over UDP: one datagram per unit, \"*\" after each frame.\n"
         "\n"
         "  --host A          IPv4 address to send to (default 127.0.0.1)\n"
         "  --port P          UDP port (default 6025)\n"
         "  --terrain T       caucasus, nttr or auto (default auto: key Map of the settings file,\n"
         "                    1 = nttr, anything else caucasus)\n"
         "  --settings FILE   the viewer's settings file for --terrain auto\n"
         "                    (default vostrell.ini beside this program)\n"
         "  --fps N           frames per second, up to 1000 (default 10)\n"
         "  --units N         units per frame, own aircraft included, 1..65535 (default 60)\n"
         "  --duration S      stop after S seconds (default 0: run until Ctrl+C)\n"
         "  --record FILE     also write every datagram sent to FILE, one per line as\n"
         "                    \"<ms since start><TAB><datagram>\" (written to FILE.part first)\n"
         "  --replay FILE     send a recorded FILE at its recorded timing instead of the demo:\n"
         "                    a text recording of --record or a recording of the viewer (.vrec)\n"
         "  --speed X         replay at X times the recorded pace, above 0 up to 1000 (default 1)\n"
         "  --loop            repeat the --replay file until stopped\n"
         "  --convert FILE    write the text recording FILE as a viewer recording, which the\n"
         "  --to OUT          viewer opens, to OUT (its UTC start: FILE's change time less its\n"
         "                    length); nothing is sent\n"
         "  --types FILE      unit type table (default terrain/unit_types.txt of the repository)\n"
         "  --airfields FILE  airfields of the circuit (default terrain/QEL_<TERRAIN>/AFB.ini)\n"
         "  --quiet           print nothing but warnings and errors\n"
         "  --help            this text\n"
         "\n"
         "Exit codes: 0 done (also when stopped by Ctrl+C or SIGTERM), 1 a file, network or\n"
         "recording error, 2 invalid options.\n";
}

}  // namespace vostrell::feed
