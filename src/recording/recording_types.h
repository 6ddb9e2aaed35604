// What a recording holds, as its readers and writers see it: timed datagram texts and terrain
// loads, the picture a chunk starts from, bookmarks, and the error a bad file gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/user_error.h"

namespace vostrell::recording {

// The terrain a session loads. The numbers are those of maps::Terrain, so a cast converts.
enum class RecordedTerrain : std::uint8_t { Caucasus = 0, Nttr = 1 };

// A file that is no recording, is damaged, or cannot be read or written. The text names the file
// and what is wrong with it.
class RecordingError : public base::UserError {
 public:
  using base::UserError::UserError;
};

// One thing the session took in, at its arrival time in milliseconds since the recording started.
struct Event {
  enum class Kind : std::uint8_t { Datagram, TerrainLoad };
  Kind kind = Kind::Datagram;
  std::uint64_t timeMs = 0;
  std::string text;                                     // the datagram ("*", "quit" included)
  RecordedTerrain terrain = RecordedTerrain::Caucasus;  // of a terrain load

  bool operator==(const Event&) const = default;
};

// What a session needs to show the picture of a moment without playing from the start: the
// terrain loaded, the datagram texts of the last completed frame (its unit records, then its end
// marker), and the unit records of the frame under assembly. Feeding these texts to a reset
// session in this order gives the picture of the moment.
struct PictureState {
  // Records of a frame kept here at most, as in telemetry::FrameAssembly.
  static constexpr std::size_t kMaxRecords = 65535;

  std::optional<RecordedTerrain> terrain;
  std::vector<std::string> lastFrame;   // empty after a "quit" or before the first frame
  std::vector<std::string> assembling;  // unit records since the last frame's end or a "quit"

  // Moves the state on by one event, with the frame rules of telemetry::ClassifyDatagram: an end
  // marker completes a frame that has records (one right after another does nothing) and "quit"
  // clears both lists.
  void Apply(const Event& event);
  bool operator==(const PictureState&) const = default;
};

struct Keyframe {
  std::uint64_t timeMs = 0;  // the time of the chunk's first event; the state holds before it
  PictureState state;
};

struct Bookmark {
  std::uint64_t timeMs = 0;
  std::string text;  // UTF-8, at most kMaxBookmarkBytes
  bool operator==(const Bookmark&) const = default;
};
inline constexpr std::size_t kMaxBookmarkBytes = 256;

struct TerrainMark {
  std::uint64_t timeMs = 0;
  RecordedTerrain terrain = RecordedTerrain::Caucasus;
  bool operator==(const TerrainMark&) const = default;
};

// A bookmark text cut to kMaxBookmarkBytes without splitting a UTF-8 sequence.
std::string ShortBookmarkText(std::string_view text);

}  // namespace vostrell::recording
