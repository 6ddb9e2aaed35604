// The command-line options: accepted forms and every refusal with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/feed_options.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// Covers the defaults, both ways of giving a value ("--port 7000" and "--port=1"), and values at
// the edge of their ranges.
TEST(Options, Accepted) {
  const Options d = ParseOptions({});
  EXPECT_EQ(d.address, 0x7F000001u);
  EXPECT_EQ(d.port, 6025);
  EXPECT_EQ(d.terrain, TerrainChoice::Auto);
  EXPECT_EQ(d.fps, 10);
  EXPECT_EQ(d.units, 60);
  EXPECT_EQ(d.duration, 0);
  EXPECT_FALSE(d.quiet);

  // The terrain is given in capitals here and in small letters further down, so its case does not
  // matter. Every option value differs from its default, which would otherwise hide an option that
  // is ignored.
  const Options o = ParseOptions({"--host",     "10.0.0.255",  "--port",   "7000",    "--terrain",
                                  "NTTR",       "--fps",       "59.94",    "--units", "1000",
                                  "--duration", "2.5",         "--record", "r.txt",   "--types",
                                  "t.txt",      "--airfields", "a.ini",    "--quiet", "--settings=s.ini"});
  EXPECT_EQ(o.address, 0x0A0000FFu);
  EXPECT_EQ(o.port, 7000);
  EXPECT_EQ(o.terrain, TerrainChoice::Nttr);
  EXPECT_DOUBLE_EQ(o.fps, 59.94);
  EXPECT_EQ(o.units, 1000);
  EXPECT_DOUBLE_EQ(o.duration, 2.5);
  EXPECT_EQ(o.recordFile, "r.txt");
  EXPECT_EQ(o.typesFile, "t.txt");
  EXPECT_EQ(o.airfieldsFile, "a.ini");
  EXPECT_EQ(o.settingsFile, "s.ini");
  EXPECT_TRUE(o.quiet);

  // A duration of 0 is accepted and equals the default, and --duration, --host and --port remain
  // allowed beside --replay. The name localhost is taken although other host names are refused.
  const Options r =
      ParseOptions({"--replay=x.txt", "--loop", "--host=localhost", "--port=1", "--duration", "0"});
  EXPECT_EQ(r.replayFile, "x.txt");
  EXPECT_TRUE(r.loop);
  EXPECT_EQ(r.address, 0x7F000001u);
  EXPECT_EQ(r.port, 1);
  // 65535 units and 1000 frames per second are the upper limits, and both are still inside the
  // range.
  EXPECT_TRUE(ParseOptions({"--units", "65535", "--fps", "1000", "--terrain", "caucasus"}).units == 65535);
  // Without --speed a replay runs at speed 1.
  EXPECT_DOUBLE_EQ(r.speed, 1);
  EXPECT_DOUBLE_EQ(ParseOptions({"--replay", "x.vrec", "--speed", "0.25"}).speed, 0.25);
  EXPECT_DOUBLE_EQ(ParseOptions({"--replay", "x.vrec", "--speed=64"}).speed, 64);
  // The two options need each other, as the refusals below show; --quiet is accepted with them.
  const Options c = ParseOptions({"--convert", "in.txt", "--to", "out.vrec", "--quiet"});
  EXPECT_EQ(c.convertFile, "in.txt");
  EXPECT_EQ(c.convertTo, "out.vrec");
}

// Checks single values first, then options that are repeated or do not belong together.
TEST(Options, RejectedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  // The expected text is only the start of the message, so later cases for the same option leave
  // out the range. Values must be a number from first to last character: "12ab", "1,5" and " 5"
  // are refused. Whether an option applies depends on its being given, not on its value:
  // "--terrain auto" is refused with --replay although auto is the default. A repeat is noticed
  // even when the two spellings differ, as in "--port 6000" and "--port=6001".
  const Case cases[] = {
      {{"--port", "0"}, "--port needs a whole number in 1..65535, got '0'"},
      {{"--port", "65536"}, "--port needs a whole number"},
      {{"--port", "12ab"}, "--port needs a whole number"},
      {{"--port"}, "--port needs a value"},
      {{"--fps", "0"}, "--fps needs a number above 0 up to 1000, got '0'"},
      {{"--fps", "-1"}, "--fps needs a number"},
      {{"--fps", "1001"}, "--fps needs a number"},
      {{"--fps", "nan"}, "--fps needs a number"},
      {{"--fps", "1,5"}, "--fps needs a number"},
      {{"--fps", " 5"}, "--fps needs a number"},
      {{"--units", "0"}, "--units needs a whole number in 1..65535, got '0'"},
      {{"--units", "65536"}, "--units needs a whole number"},
      {{"--units", "1.5"}, "--units needs a whole number"},
      {{"--duration", "-1"}, "--duration needs a number from 0 up to 1000000000, got '-1'"},
      {{"--terrain", "mars"}, "--terrain needs caucasus, nttr or auto, got 'mars'"},
      {{"--host", "256.1.1.1"}, "--host needs an IPv4 address"},
      {{"--host", "1.2.3"}, "--host needs an IPv4 address"},
      {{"--host", "1.2.3.4.5"}, "--host needs an IPv4 address"},
      {{"--host", "example.org"}, "--host needs an IPv4 address"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--loop"}, "--loop repeats a --replay file; there is none"},
      {{"--replay", "f", "--units", "5"}, "--units does not apply to --replay"},
      {{"--replay", "f", "--terrain", "auto"}, "--terrain does not apply to --replay"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--port", "6000", "--port=6001"}, "--port is given twice"},
      {{"--record", ""}, "--record needs a file name"},
      {{"--replay", "f", "--speed", "0"}, "--speed needs a number above 0 up to 1000, got '0'"},
      {{"--replay", "f", "--speed", "1001"}, "--speed needs a number above 0 up to 1000"},
      {{"--speed", "2"}, "--speed sets the pace of a --replay file; there is none"},
      {{"--convert", "a"}, "--convert needs --to, the viewer recording to write"},
      {{"--to", "b"}, "--to names where --convert writes; there is no --convert"},
      {{"--convert", "a", "--to", "b", "--port", "7000"}, "--port does not apply to --convert"},
      {{"--convert", "a", "--to", "b", "--replay", "c"}, "--replay does not apply to --convert"},
  };
  for (const Case& c : cases) {
    try {
      ParseOptions(c.args);
      // Taking the first argument is valid because no case has an empty list; an empty command
      // line is accepted and belongs to the test above.
      ADD_FAILURE() << "accepted " << c.args.front();
    } catch (const OptionError& e) {
      // Matches at position 0 only, so the message must begin with the expected text but may go on
      // after it. On a mismatch the full message is printed.
      EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace vostrell::feed
