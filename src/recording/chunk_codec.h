// The bytes of a recording file: header, blocks with checksums, and the chunk encoding that turns
// timed datagram texts into compact field deltas and back. Used by the recorder, the reader and
// the export; docs/recording-format.md describes the layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recording/byte_codec.h"
#include "recording/recording_types.h"

namespace vostrell::recording {

inline constexpr std::array<char, 8> kFileMagic = {'\x89', 'V', 'R', 'E', 'C', '\r', '\n', '\x1a'};
inline constexpr std::array<char, 8> kFooterMagic = {'V', 'R', 'E', 'C', 'I', 'N', 'D', 'X'};
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderBytes = 32;
inline constexpr std::size_t kBlockHeaderBytes = 12;
inline constexpr std::size_t kFooterBytes = 16;
// A block larger than this is damage, not data: a chunk holds about a second of traffic.
inline constexpr std::uint32_t kMaxBlockPayload = 256u << 20;
inline constexpr std::uint64_t kMaxChunkRawBytes = 64u << 20;
inline constexpr char kChunkBlock = 'C';
inline constexpr char kBookmarkBlock = 'B';
inline constexpr char kIndexBlock = 'I';

std::string EncodeHeader(std::int64_t startUtcMs);
// Throws RecordingError (naming `fileName`) for another kind of file, a future version or damage.
std::int64_t DecodeHeader(std::string_view bytes, const std::string& fileName);

// A block: type, three zero bytes, payload length, CRC-32 of the first eight bytes and the payload.
std::string EncodeBlock(char type, std::string_view payload);

// A mark in a chunk's header, a bookmark block and the index: a terrain load or a bookmark.
struct Mark {
  enum class Kind : std::uint8_t { Terrain = 1, Bookmark = 2 };
  Kind kind = Kind::Terrain;
  std::uint64_t timeMs = 0;
  RecordedTerrain terrain = RecordedTerrain::Caucasus;
  std::string text;
};
void EncodeMark(std::string& out, const Mark& mark);
bool DecodeMark(ByteReader& in, Mark& mark);

// What the uncompressed start of a chunk's payload says about it.
struct ChunkSummary {
  std::uint64_t firstMs = 0, lastMs = 0;
  std::uint64_t eventCount = 0;
  std::uint64_t rawBytes = 0;
  std::uint64_t keyframeBytes = 0;  // of the body, where the events start
  std::vector<Mark> marks;
};

// Builds the uncompressed body of one chunk: the keyframe, then each event. Unit records that
// are ';'-separated canonical decimals are stored as the difference of each field from its value
// predicted by the same record position in the two frames before; other texts are kept as bytes.
// The fields of a unit record's position in the frames before; see ChunkEncoder.
inline constexpr std::size_t kMaxFields = 12;
inline constexpr std::size_t kMaxSlots = 65536;
struct FieldSlot {
  std::uint8_t count = 0;
  // How many of the frames before held a record of this shape here: none yet, only `prev`, or
  // both `prev` and `prevPrev` (then a field is predicted to move on as it moved last).
  std::uint8_t history = 0;
  std::array<std::uint8_t, kMaxFields> scales{};
  std::array<std::int64_t, kMaxFields> prev{}, prevPrev{};
};

class ChunkEncoder {
 public:
  void Begin(std::uint64_t firstMs, const PictureState& state);
  void Add(const Event& event);
  void AddBookmark(const Bookmark& bookmark);
  bool Empty() const { return summary_.eventCount == 0 && summary_.marks.empty() && !begun_; }
  bool Begun() const { return begun_; }
  std::size_t RawBytes() const { return body_.size(); }
  const ChunkSummary& Summary() const { return summary_; }
  // The uncompressed body so far.
  const std::string& Body() const { return body_; }
  // The chunk block's payload: summary, then the body compressed at `level`. Resets the encoder.
  std::string Finish(int level);

 private:
  void EncodeText(std::string_view text, std::uint64_t deltaMs);
  std::string body_;
  ChunkSummary summary_;
  std::vector<FieldSlot> slots_;
  std::size_t slot_ = 0;
  std::uint64_t lastMs_ = 0;
  bool begun_ = false;
};

struct DecodedChunk {
  Keyframe keyframe;
  std::vector<Event> events;
};

// The summary of a chunk payload; false when it does not parse.
bool DecodeChunkSummary(std::string_view payload, ChunkSummary& summary, std::size_t& summaryBytes);
// Decodes a whole chunk payload. Returns an empty text or what is wrong with it.
std::string DecodeChunk(std::string_view payload, DecodedChunk& chunk);
// Decodes only the keyframe of a chunk payload, decompressing no further than it reaches.
std::string DecodeKeyframe(std::string_view payload, Keyframe& keyframe);
// Decodes the uncompressed body of a chunk with the given summary, the same way.
std::string DecodeChunkBody(const ChunkSummary& summary, std::string_view body, DecodedChunk& chunk);

}  // namespace vostrell::recording
