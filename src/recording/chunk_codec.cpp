/*
 * Converts between recorded events and the bytes of a recording: the file header, checksummed
 * blocks and compressed chunks. A chunk starts with a keyframe, the picture state at its first
 * moment, followed by the events as time steps. Unit records are stored as differences from a
 * prediction made from earlier records at the same position of the frame. Encoder and decoder keep
 * the same slot history and must update it in the same order, because any divergence changes every
 * later prediction. ChunkEncoder is used as Begin, then Add and AddBookmark, then Finish; the
 * decoding functions return an empty string on success and a description of the problem otherwise.
 */
#include "recording/chunk_codec.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "telemetry/datagram.h"

namespace vostrell::recording {
namespace {

// Event codes in a chunk body; kSameTime is set when the event has the time of the one before.
constexpr std::uint8_t kOpRaw = 1;     // length, bytes
constexpr std::uint8_t kOpDelta = 2;   // a field record shaped like its slot's: field deltas
constexpr std::uint8_t kOpFields = 3;  // a field record: count, scales, values
constexpr std::uint8_t kOpEnd = 4;     // "*"
constexpr std::uint8_t kOpQuit = 5;    // "quit"
constexpr std::uint8_t kOpTerrain = 6;
// The event codes stay below this bit, so Op can strip it off and get the code back.
constexpr std::uint8_t kSameTime = 0x80;
constexpr std::size_t kMaxScale = 6;
// Fifteen digits stay below 10^15, so a parsed number always fits a signed 64-bit value.
constexpr std::size_t kMaxDigits = 15;
// Both the start time and the span of a chunk are held to this limit, so their sum is at most 2^53
// and cannot overflow.
constexpr std::uint64_t kMaxDeltaMs = std::uint64_t{1} << 52;

// A number is kept as an integer and its count of decimals: "12.50" has value 1250 and scale 2, so
// the trailing zero survives. Only the first `count` entries mean anything.
struct Fields {
  std::uint8_t count = 0;
  std::array<std::uint8_t, kMaxFields> scales{};
  std::array<std::int64_t, kMaxFields> values{};
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal written the one way PutNumber writes it: no "+", no leading zero, no "-0".
bool ParseNumber(std::string_view s, std::int64_t& value, std::uint8_t& scale) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  const std::size_t intStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  const std::size_t intLength = i - intStart;
  // Rejects ".5" and "07". Such a text could not be rebuilt exactly from value and scale, so its
  // record has to be stored raw.
  if (intLength == 0 || (intLength > 1 && s[intStart] == '0')) return false;
  std::size_t fracLength = 0;
  if (i < s.size() && s[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    fracLength = i - fracStart;
    if (fracLength == 0 || fracLength > kMaxScale) return false;
  }
  if (i != s.size() || intLength + fracLength > kMaxDigits) return false;
  std::uint64_t magnitude = 0;
  for (std::size_t k = intStart; k < s.size(); ++k)
    if (s[k] != '.') magnitude = magnitude * 10 + static_cast<std::uint64_t>(s[k] - '0');
  // An integer has no negative zero, so "-0.0" would come back without its sign.
  if (negative && magnitude == 0) return false;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  scale = static_cast<std::uint8_t>(fracLength);
  return true;
}

// The longest number PutNumber writes: a sign, 20 digits and a point.
constexpr std::size_t kMaxNumberChars = 22;
// PutNumber pads up to scale + 1 digits, which must fit its buffer of 20.
static_assert(kMaxScale + 1 <= 20);

// Writes the number at `at` and returns where it ends.
char* PutNumber(char* at, std::int64_t value, std::uint8_t scale) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *at++ = '-';
    // Negating as unsigned also works for the lowest 64-bit value, whose magnitude a signed
    // integer cannot hold. Decoded values can reach that far even though parsed ones cannot.
    magnitude = std::uint64_t{0} - magnitude;
  }
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n < scale + 1) digits[n++] = '0';
  for (int k = n - 1; k >= 0; --k) {
    *at++ = digits[k];
    if (k == scale && scale > 0) *at++ = '.';
  }
  return at;
}

// "<number>;" repeated: the shape of the unit records senders write.
bool ParseFields(std::string_view text, Fields& fields) {
  // The required final semicolon guarantees that the search in the loop always finds an end.
  if (text.empty() || text.back() != ';') return false;
  fields.count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find(';', pos);
    // Tested before the arrays are written, so a record with too many fields is refused and does
    // not run past them.
    if (fields.count == kMaxFields) return false;
    if (!ParseNumber(text.substr(pos, end - pos), fields.values[fields.count], fields.scales[fields.count]))
      return false;
    ++fields.count;
    pos = end + 1;
  }
  return true;
}

void AppendFields(std::string& out, const Fields& fields) {
  // Sized for the longest possible number plus its semicolon in every field, so the writes below
  // need no checks.
  char text[kMaxFields * (kMaxNumberChars + 1)];
  char* end = text;
  for (std::size_t i = 0; i < fields.count; ++i) {
    end = PutNumber(end, fields.values[i], fields.scales[i]);
    *end++ = ';';
  }
  out.append(text, static_cast<std::size_t>(end - text));
}

// Folds the sign into the lowest bit so that small differences of either sign give short varints:
// 0, -1, 1, -2 become 0, 1, 2, 3.
std::uint64_t ZigZag(std::uint64_t delta) {
  return (delta << 1) ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(delta) >> 63);
}
std::uint64_t UnZigZag(std::uint64_t z) { return (z >> 1) ^ (std::uint64_t{0} - (z & 1)); }

// Values can be subtracted only when the field count and every scale agree. A slot without history
// matches nothing, not even a record without fields.
bool SameShape(const FieldSlot& slot, const Fields& fields) {
  return slot.history > 0 && slot.count == fields.count &&
         std::equal(fields.scales.begin(), fields.scales.begin() + fields.count, slot.scales.begin());
}

// The value a field is expected to have: where the last two frames had it, moved on by as much
// again (a unit flying straight gives a zero difference); the last value when only one is known.
std::uint64_t Predict(const FieldSlot& slot, std::size_t i) {
  // After 100 and 110 the prediction is 120, so an actual 121 is stored as the difference 1. The
  // unsigned arithmetic wraps the same way in encoder and decoder, so even extreme values come
  // back exactly.
  const auto prev = static_cast<std::uint64_t>(slot.prev[i]);
  if (slot.history < 2) return prev;
  return prev + prev - static_cast<std::uint64_t>(slot.prevPrev[i]);
}

// Must run after the record has been predicted, since it replaces the values Predict reads. A
// change of shape restarts the history at one; the old prevPrev stays behind but is not read until
// a second matching record overwrites it.
void Remember(FieldSlot& slot, const Fields& fields) {
  if (SameShape(slot, fields)) {
    slot.prevPrev = slot.prev;
    slot.history = 2;
  } else {
    slot.count = fields.count;
    slot.scales = fields.scales;
    slot.history = 1;
  }
  slot.prev = fields.values;
}

// The record position of the next datagram: unit records take positions 0, 1, ... of their frame;
// an end marker or "quit" starts the next frame.
void NextSlot(std::string_view text, std::size_t& slot) {
  // The slot depends on how the text is classified, not on how it was encoded. A unit record
  // stored raw still takes up a position, although it leaves that position's history alone.
  if (telemetry::ClassifyDatagram(text) == telemetry::DatagramKind::UnitRecord) {
    ++slot;
  } else {
    slot = 0;
  }
}

void AppendFrame(std::string& out, std::string_view data, int level) {
  const std::size_t start = out.size();
  // Grows to the worst case first so that zstd writes straight into the string, then cuts back to
  // the real length.
  out.resize(start + ZSTD_compressBound(data.size()));
  const std::size_t written =
      ZSTD_compress(out.data() + start, out.size() - start, data.data(), data.size(), level);
  if (ZSTD_isError(written)) throw std::runtime_error(ZSTD_getErrorName(written));
  out.resize(start + written);
}

// Decompresses the zstd frame at the start of `compressed`, which must hold `size` bytes, onto
// the end of `out`; the frame's length goes to `frameBytes`. False for damage.
bool TakeFrame(std::string_view compressed, std::uint64_t size, std::string& out, std::size_t& frameBytes) {
  frameBytes = ZSTD_findFrameCompressedSize(compressed.data(), compressed.size());
  if (ZSTD_isError(frameBytes)) return false;
  // The declared content size is compared before the output grows, so a frame that disagrees with
  // the summary is refused without being decompressed.
  if (ZSTD_getFrameContentSize(compressed.data(), frameBytes) != size) return false;
  const std::size_t start = out.size();
  out.resize(start + size);
  const std::size_t got = ZSTD_decompress(out.data() + start, size, compressed.data(), frameBytes);
  return !ZSTD_isError(got) && got == size;
}

}  // namespace

std::string ShortBookmarkText(std::string_view text) {
  if (text.size() <= kMaxBookmarkBytes) return std::string(text);
  // Steps back over UTF-8 continuation bytes so that a cut inside a character drops the whole
  // character. Reading text[end] is valid because the text is longer than the limit here.
  std::size_t end = kMaxBookmarkBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// Collects unit records in `assembling` until an end marker turns them into `lastFrame`. A terrain
// load changes only the terrain; both record lists stay.
void PictureState::Apply(const Event& event) {
  if (event.kind == Event::Kind::TerrainLoad) {
    terrain = event.terrain;
    return;
  }
  switch (telemetry::ClassifyDatagram(event.text)) {
    case telemetry::DatagramKind::UnitRecord:
      // Records beyond the limit are dropped. This keeps lastFrame at no more than kMaxRecords
      // plus its end marker, the largest count BodyDecoder accepts in a keyframe.
      if (assembling.size() < kMaxRecords) assembling.push_back(event.text);
      break;
    case telemetry::DatagramKind::EndOfFrame:
      // An end marker with no records before it leaves the previous frame in place.
      if (!assembling.empty()) {
        // After the swap `assembling` holds the old frame, hence the clear below.
        lastFrame.swap(assembling);
        lastFrame.push_back(event.text);
        assembling.clear();
      }
      break;
    case telemetry::DatagramKind::Reset:
      lastFrame.clear();
      assembling.clear();
      break;
  }
}

std::string EncodeHeader(std::int64_t startUtcMs) {
  std::string h(kFileMagic.begin(), kFileMagic.end());
  PutU16(h, kFormatVersion);
  // The start time that follows lands at offset 12, where DecodeHeader reads it.
  PutU16(h, static_cast<std::uint16_t>(kHeaderBytes));
  PutU64(h, static_cast<std::uint64_t>(startUtcMs));
  PutU64(h, 0);
  // Covers everything written so far, so it must stay the last field.
  PutU32(h, Crc32(h.data(), h.size()));
  return h;
}

std::int64_t DecodeHeader(std::string_view bytes, const std::string& fileName) {
  // Compares only as many bytes as there are, so a file cut off inside the mark is reported as
  // truncated, not as foreign. An empty file counts as not a recording.
  const std::size_t magicLength = std::min(bytes.size(), kFileMagic.size());
  if (magicLength == 0 || std::memcmp(bytes.data(), kFileMagic.data(), magicLength) != 0) {
    // Digits followed by a tab at the start identify the text recording, which gets its own
    // advice.
    std::size_t digits = 0;
    while (digits < bytes.size() && IsDigit(bytes[digits])) ++digits;
    if (digits > 0 && digits < bytes.size() && bytes[digits] == '\t')
      throw RecordingError(fileName +
                           ": this is a text recording of vostrell-feed, not a viewer recording; convert it "
                           "with vostrell-feed --convert");
    throw RecordingError(fileName + ": not a Vostrell recording (it does not start with the recording mark)");
  }
  // Twelve bytes are enough to read the version. It is judged before the full length and the
  // checksum, so a file of a newer version gets the message about its version even if the rest of
  // its header differs.
  if (bytes.size() < 12)
    throw RecordingError(fileName + ": the recording is truncated: it ends inside its header");
  const auto version = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[8]) |
                                                  static_cast<unsigned char>(bytes[9]) << 8);
  if (version > kFormatVersion)
    throw RecordingError(fileName + ": the recording was written in format version " +
                         std::to_string(version) + " by a newer Vostrell; this one reads up to version " +
                         std::to_string(kFormatVersion));
  if (version == 0) throw RecordingError(fileName + ": the recording's header is damaged (version 0)");
  if (bytes.size() < kHeaderBytes)
    throw RecordingError(fileName + ": the recording is truncated: it ends inside its header");
  if (Crc32(bytes.data(), kHeaderBytes - 4) != GetU32(bytes.data() + kHeaderBytes - 4))
    throw RecordingError(fileName + ": the recording's header is damaged (checksum mismatch)");
  return static_cast<std::int64_t>(GetU64(bytes.data() + 12));
}

// The checksum runs first over the eight bytes of type, padding and length, then carries on over
// the payload, so damage to either part shows. The length field has 32 bits, so a payload must
// stay below 4 GiB.
std::string EncodeBlock(char type, std::string_view payload) {
  std::string block;
  block.reserve(kBlockHeaderBytes + payload.size());
  block += type;
  block.append(3, '\0');
  PutU32(block, static_cast<std::uint32_t>(payload.size()));
  const std::uint32_t crc = Crc32(payload.data(), payload.size(), Crc32(block.data(), block.size()));
  PutU32(block, crc);
  block.append(payload);
  return block;
}

// A mark takes at least three bytes: the kind, one byte of time, and the terrain or a zero text
// length. DecodeChunkSummary uses this to bound the count of marks.
void EncodeMark(std::string& out, const Mark& mark) {
  out += static_cast<char>(mark.kind);
  PutVarint(out, mark.timeMs);
  if (mark.kind == Mark::Kind::Terrain) {
    out += static_cast<char>(mark.terrain);
  } else {
    PutVarint(out, mark.text.size());
    out += mark.text;
  }
}

// Each kind sets the text or terrain it owns only after its bytes have been checked. On false the
// mark may be partly filled, so callers drop it.
bool DecodeMark(ByteReader& in, Mark& mark) {
  std::uint8_t kind = 0;
  if (!in.Byte(kind) || !in.Varint(mark.timeMs)) return false;
  if (kind == static_cast<std::uint8_t>(Mark::Kind::Terrain)) {
    std::uint8_t terrain = 0;
    if (!in.Byte(terrain) || terrain > 1) return false;
    mark.kind = Mark::Kind::Terrain;
    mark.terrain = static_cast<RecordedTerrain>(terrain);
    mark.text.clear();
    return true;
  }
  std::uint64_t length = 0;
  std::string_view text;
  if (kind != static_cast<std::uint8_t>(Mark::Kind::Bookmark) || !in.Varint(length) ||
      length > kMaxBookmarkBytes || !in.Bytes(length, text))
    return false;
  mark.kind = Mark::Kind::Bookmark;
  mark.text.assign(text);
  return true;
}

// Starts a chunk that decodes without the ones before it: the slot history is emptied and the
// given state is written as the keyframe. The keyframe texts go through EncodeText like events, so
// they fill the slots and the first events can already be stored as differences. Slot and history
// carry on from the unfinished frame straight into the events.
void ChunkEncoder::Begin(std::uint64_t firstMs, const PictureState& state) {
  body_.clear();
  slots_.clear();
  slot_ = 0;
  lastMs_ = firstMs;
  summary_ = ChunkSummary{};
  summary_.firstMs = summary_.lastMs = firstMs;
  begun_ = true;
  // 0 stands for no terrain, otherwise the terrain's value plus one; DecodeKeyframePart subtracts
  // it again.
  body_ += static_cast<char>(state.terrain ? static_cast<int>(*state.terrain) + 1 : 0);
  PutVarint(body_, state.lastFrame.size());
  for (const std::string& text : state.lastFrame) EncodeText(text, 0);
  PutVarint(body_, state.assembling.size());
  for (const std::string& text : state.assembling) EncodeText(text, 0);
  summary_.keyframeBytes = body_.size();
}

// Picks the smallest form that gives the text back byte for byte: a code for the two fixed texts,
// fields for numbers in the form PutNumber writes, raw bytes for the rest. NextSlot comes last
// because the encoding needs the slot of the current text.
void ChunkEncoder::EncodeText(std::string_view text, std::uint64_t deltaMs) {
  const auto op = [&](std::uint8_t code) {
    // An end marker at the time of the event before it is the single byte 0x84; one 20 ms later is
    // 0x04 0x14.
    body_ += static_cast<char>(code | (deltaMs == 0 ? kSameTime : 0));
    if (deltaMs != 0) PutVarint(body_, deltaMs);
  };
  Fields fields;
  if (text == "*") {
    op(kOpEnd);
  } else if (text == "quit") {
    op(kOpQuit);
  } else if (ParseFields(text, fields)) {
    FieldSlot* slot = nullptr;
    // Positions past kMaxSlots keep no history, so their records are always written in full. The
    // decoder applies the same limit.
    if (slot_ < kMaxSlots) {
      if (slots_.size() <= slot_) slots_.resize(slot_ + 1);
      slot = &slots_[slot_];
    }
    if (slot && SameShape(*slot, fields)) {
      op(kOpDelta);
      for (std::size_t i = 0; i < fields.count; ++i)
        PutVarint(body_, ZigZag(static_cast<std::uint64_t>(fields.values[i]) - Predict(*slot, i)));
    } else {
      op(kOpFields);
      body_ += static_cast<char>(fields.count);
      for (std::size_t i = 0; i < fields.count; ++i) body_ += static_cast<char>(fields.scales[i]);
      for (std::size_t i = 0; i < fields.count; ++i)
        PutVarint(body_, ZigZag(static_cast<std::uint64_t>(fields.values[i])));
    }
    if (slot) Remember(*slot, fields);
  } else {
    op(kOpRaw);
    PutVarint(body_, text.size());
    body_.append(text);
  }
  NextSlot(text, slot_);
}

// Time never runs backwards within a chunk: after an event at 500, one stamped 480 is stored at
// 500 with a step of 0. A terrain load is written to the body and also listed as a mark, so it can
// be found without decompressing anything.
void ChunkEncoder::Add(const Event& event) {
  const std::uint64_t time = std::max(event.timeMs, lastMs_);
  const std::uint64_t delta = time - lastMs_;
  lastMs_ = summary_.lastMs = time;
  ++summary_.eventCount;
  if (event.kind == Event::Kind::TerrainLoad) {
    body_ += static_cast<char>(kOpTerrain | (delta == 0 ? kSameTime : 0));
    if (delta != 0) PutVarint(body_, delta);
    body_ += static_cast<char>(event.terrain);
    summary_.marks.push_back(Mark{Mark::Kind::Terrain, time, event.terrain, {}});
    return;
  }
  EncodeText(event.text, delta);
}

// Bookmarks live only in the summary and do not count as events. Their time is taken as given, and
// the terrain passed here is a filler that EncodeMark does not write for this kind.
void ChunkEncoder::AddBookmark(const Bookmark& bookmark) {
  summary_.marks.push_back(Mark{Mark::Kind::Bookmark, bookmark.timeMs, RecordedTerrain::Caucasus,
                                ShortBookmarkText(bookmark.text)});
}

// Writes the uncompressed summary, then the compressed body, and empties the encoder, so Begin
// must come before the next event. The time span cannot be negative because Add never lets lastMs
// fall.
std::string ChunkEncoder::Finish(int level) {
  summary_.rawBytes = body_.size();
  std::string payload;
  PutVarint(payload, summary_.firstMs);
  PutVarint(payload, summary_.lastMs - summary_.firstMs);
  PutVarint(payload, summary_.eventCount);
  PutVarint(payload, summary_.rawBytes);
  PutVarint(payload, summary_.keyframeBytes);
  PutVarint(payload, summary_.marks.size());
  for (const Mark& m : summary_.marks) EncodeMark(payload, m);
  // The keyframe and the events as two zstd frames, so the keyframe alone decompresses alone.
  const std::string_view body(body_);
  AppendFrame(payload, body.substr(0, summary_.keyframeBytes), level);
  AppendFrame(payload, body.substr(summary_.keyframeBytes), level);
  body_.clear();
  slots_.clear();
  begun_ = false;
  return payload;
}

// Reads only the uncompressed front of a payload; `summaryBytes` tells where the compressed frames
// begin.
bool DecodeChunkSummary(std::string_view payload, ChunkSummary& summary, std::size_t& summaryBytes) {
  ByteReader in(payload);
  std::uint64_t span = 0, markCount = 0;
  if (!in.Varint(summary.firstMs) || !in.Varint(span) || !in.Varint(summary.eventCount) ||
      !in.Varint(summary.rawBytes) || !in.Varint(summary.keyframeBytes) || !in.Varint(markCount))
    return false;
  // DecodeChunk subtracts these two to get the size of the events, which would wrap if the
  // keyframe were larger.
  if (summary.keyframeBytes > summary.rawBytes) return false;
  // These limits hold before any sum, allocation or loop uses the numbers. With 30 bytes left, for
  // example, no more than 10 marks are possible.
  if (span > kMaxDeltaMs || summary.firstMs > kMaxDeltaMs || summary.rawBytes > kMaxChunkRawBytes ||
      markCount > in.Left() / 3)
    return false;
  summary.lastMs = summary.firstMs + span;
  summary.marks.clear();
  for (std::uint64_t i = 0; i < markCount; ++i) {
    Mark mark;
    if (!DecodeMark(in, mark)) return false;
    summary.marks.push_back(std::move(mark));
  }
  summaryBytes = in.Position();
  return true;
}

namespace {

// Mirrors EncodeText: it rebuilds each text and updates the slots in the encoder's order. One
// instance must read the keyframe and then the events, since the events build on the history the
// keyframe left. It keeps a view of the body, which has to outlive it.
class BodyDecoder {
 public:
  explicit BodyDecoder(std::string_view body) : in_(body) {}

  // One text of the keyframe or one event; false with `error_` set when the bytes do not decode.
  bool Text(std::uint8_t op, std::string& text) {
    text.clear();
    Fields fields;
    switch (op) {
      case kOpEnd: text.push_back('*'); break;
      case kOpQuit: text.append(std::string_view("quit")); break;
      case kOpRaw: {
        std::uint64_t length = 0;
        std::string_view bytes;
        if (!in_.Varint(length) || !in_.Bytes(length, bytes))
          return Fail("a datagram runs past the chunk's end");
        text.assign(bytes);
        break;
      }
      case kOpDelta: {
        // A difference needs an earlier record at this position; without one there is neither a
        // shape nor a prediction.
        if (slot_ >= kMaxSlots || slot_ >= slots_.size() || slots_[slot_].history == 0)
          return Fail("a unit record refers to a record position never seen");
        FieldSlot& slot = slots_[slot_];
        fields.count = slot.count;
        fields.scales = slot.scales;
        for (std::size_t i = 0; i < fields.count; ++i) {
          std::uint64_t z = 0;
          if (!in_.Varint(z)) return Fail("a unit record is cut short");
          // Undoes the encoder's subtraction: a stored 2 is the difference 1, and with a
          // prediction of 120 the value is 121.
          fields.values[i] = static_cast<std::int64_t>(Predict(slot, i) + UnZigZag(z));
        }
        AppendFields(text, fields);
        Remember(slot, fields);
        break;
      }
      case kOpFields: {
        std::uint8_t count = 0;
        if (!in_.Byte(count) || count == 0 || count > kMaxFields)
          return Fail("a unit record has a bad field count");
        fields.count = count;
        for (std::size_t i = 0; i < count; ++i)
          if (!in_.Byte(fields.scales[i]) || fields.scales[i] > kMaxScale)
            return Fail("a unit record has a bad scale");
        // Values written in full are zigzag numbers too, but no prediction is added.
        for (std::size_t i = 0; i < count; ++i) {
          std::uint64_t z = 0;
          if (!in_.Varint(z)) return Fail("a unit record is cut short");
          fields.values[i] = static_cast<std::int64_t>(UnZigZag(z));
        }
        AppendFields(text, fields);
        if (slot_ < kMaxSlots) {
          if (slots_.size() <= slot_) slots_.resize(slot_ + 1);
          Remember(slots_[slot_], fields);
        }
        break;
      }
      default: return Fail("an unknown event code " + std::to_string(op));
    }
    // Works on the rebuilt text, which equals the encoder's, so both sides move to the same slot.
    NextSlot(text, slot_);
    return true;
  }

  bool Op(std::uint8_t& op, std::uint64_t& deltaMs) {
    if (!in_.Byte(op)) return Fail("it ends early");
    deltaMs = 0;
    // A step of zero is written only through the flag, so an explicit zero counts as damage.
    if ((op & kSameTime) == 0 && (!in_.Varint(deltaMs) || deltaMs == 0 || deltaMs > kMaxDeltaMs))
      return Fail("an event has a bad time step");
    op &= static_cast<std::uint8_t>(~kSameTime);
    return true;
  }

  bool Texts(std::vector<std::string>& texts) {
    std::uint64_t count = 0;
    // A frame's records and its end marker at most.
    if (!in_.Varint(count) || count > PictureState::kMaxRecords + 1) return Fail("its keyframe is damaged");
    texts.clear();
    texts.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint8_t op = 0;
      std::uint64_t delta = 0;
      if (!Op(op, delta)) return false;
      // Begin writes the keyframe texts with a step of zero and never a terrain event, so anything
      // else here means damage.
      if (delta != 0 || op == kOpTerrain) return Fail("its keyframe holds a timed event");
      if (!Text(op, texts.emplace_back())) return false;
    }
    return true;
  }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  ByteReader in_;
  std::vector<FieldSlot> slots_;
  std::size_t slot_ = 0;
  std::string error_;
};

}  // namespace

// Unpacks both frames one after the other into a single body. Together they must use up the
// payload, so extra bytes at the end are an error too.
std::string DecodeChunk(std::string_view payload, DecodedChunk& chunk) {
  ChunkSummary summary;
  std::size_t summaryBytes = 0;
  if (!DecodeChunkSummary(payload, summary, summaryBytes)) return "its summary does not decode";
  const std::string_view compressed = payload.substr(summaryBytes);
  std::string body;
  std::size_t first = 0, second = 0;
  if (!TakeFrame(compressed, summary.keyframeBytes, body, first) ||
      !TakeFrame(compressed.substr(first), summary.rawBytes - summary.keyframeBytes, body, second) ||
      first + second != compressed.size())
    return "its compressed data is damaged";
  return DecodeChunkBody(summary, body, chunk);
}

namespace {

// Shared by the full and the keyframe-only decoding, and leaves the decoder at the first event.
std::string DecodeKeyframePart(const ChunkSummary& summary, BodyDecoder& decoder, Keyframe& keyframe) {
  keyframe = Keyframe{};
  keyframe.timeMs = summary.firstMs;
  std::uint8_t terrain = 0;
  if (!decoder.in_.Byte(terrain) || terrain > 2) return "its keyframe names no known terrain";
  if (terrain > 0) keyframe.state.terrain = static_cast<RecordedTerrain>(terrain - 1);
  if (!decoder.Texts(keyframe.state.lastFrame) || !decoder.Texts(keyframe.state.assembling))
    return decoder.error_;
  // With the whole body in the decoder, a damaged count could read on into the events; the
  // position check catches that.
  if (decoder.in_.Position() != summary.keyframeBytes) return "its keyframe has another length than it says";
  return {};
}

}  // namespace

// Unpacks only the first frame, which makes a jump to this chunk cheap. Damage in the events goes
// unnoticed here.
std::string DecodeKeyframe(std::string_view payload, Keyframe& keyframe) {
  ChunkSummary summary;
  std::size_t summaryBytes = 0;
  if (!DecodeChunkSummary(payload, summary, summaryBytes)) return "its summary does not decode";
  const std::string_view compressed = payload.substr(summaryBytes);
  std::string head;
  std::size_t frameBytes = 0;
  if (!TakeFrame(compressed, summary.keyframeBytes, head, frameBytes))
    return "its compressed data is damaged";
  BodyDecoder decoder(head);
  return DecodeKeyframePart(summary, decoder, keyframe);
}

// On a problem, `chunk` may hold the events decoded up to that point, so it is of use only when
// the result is empty.
std::string DecodeChunkBody(const ChunkSummary& summary, std::string_view body, DecodedChunk& chunk) {
  BodyDecoder decoder(body);
  chunk.events.clear();
  if (std::string problem = DecodeKeyframePart(summary, decoder, chunk.keyframe); !problem.empty())
    return problem;
  // Every event takes at least one byte, so a higher count than bytes left is impossible.
  if (summary.eventCount > decoder.in_.Left()) return "it counts more events than it holds";
  // Sets aside room for at most 65536 events up front; more than that grow the vector as they are
  // decoded.
  chunk.events.reserve(std::min<std::uint64_t>(summary.eventCount, 1u << 16));
  std::uint64_t time = summary.firstMs;
  while (decoder.in_.Left() > 0) {
    std::uint8_t op = 0;
    std::uint64_t delta = 0;
    if (!decoder.Op(op, delta)) return decoder.error_;
    time += delta;
    if (time > summary.lastMs) return "an event lies after the chunk's end time";
    Event& event = chunk.events.emplace_back();
    event.timeMs = time;
    if (op == kOpTerrain) {
      std::uint8_t t = 0;
      if (!decoder.in_.Byte(t) || t > 1) return "a terrain load names no known terrain";
      event.kind = Event::Kind::TerrainLoad;
      event.terrain = static_cast<RecordedTerrain>(t);
    } else if (!decoder.Text(op, event.text)) {
      return decoder.error_;
    }
  }
  if (chunk.events.size() != summary.eventCount) return "it holds another number of events than it says";
  // The last event sets the chunk's end time in Add, so the two must agree. A chunk without events
  // has none to compare.
  if (time != summary.lastMs && !chunk.events.empty()) return "its last event's time is not its end time";
  return {};
}

}  // namespace vostrell::recording
