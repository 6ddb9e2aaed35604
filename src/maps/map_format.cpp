/*
 * Converts map records to bytes and back, and shifts whole buffers between their plain and stored
 * forms. The Append functions build up a plain string, which WriteMapFile scrambles in one pass
 * before handing it to the atomic writer. Going the other way, the bytes must pass through
 * UnscrambleBytes with the same shift before a decoder sees them. The decoders work on views and
 * copy what they keep, so their results don't depend on the input buffer.
 */
#include "maps/map_format.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/numbers.h"

namespace vostrell::maps {

std::uint8_t DeriveShift(std::string_view keyText, std::uint8_t fallbackShift) {
  // The key text is taken as one integer, as the settings file reads its numbers; only
  // a result in 1..255 is a shift.
  const auto value = base::ParseInt32(keyText);
  // 0 is refused because it would leave the bytes unchanged, and anything above 255 because the
  // cast below would cut it: 300 would become 44.
  if (!value || *value < 1 || *value > 255) return fallbackShift;
  return static_cast<std::uint8_t>(*value);
}

std::string BuildMapDataKey() { return VOSTRELL_MAP_KEY; }

std::uint8_t BuildShift() {
  return DeriveShift(VOSTRELL_MAP_KEY, static_cast<std::uint8_t>(VOSTRELL_MAP_FALLBACK_SHIFT));
}

// Arithmetic runs in int and the cast keeps the low eight bits, so values wrap: with shift 5 a
// stored 2 gives -3, which is 253, and ScrambleBytes turns 253 into 258, which is 2 again.
void UnscrambleBytes(std::string& bytes, std::uint8_t shift) {
  for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) - shift);
}

void ScrambleBytes(std::string& bytes, std::uint8_t shift) {
  for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) + shift);
}

// Shifting the bits out, lowest byte first, keeps the layout independent of the machine's byte
// order. 1.0 becomes six zero bytes, then F0 and 3F.
void AppendDouble(std::string& out, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    out.push_back(static_cast<char>(bits & 0xFF));
    bits >>= 8;
  }
}

// The caller must make sure that eight bytes are there. The cast to an unsigned byte stops a
// negative char from spreading its sign over the bits already gathered.
double ReadDouble(const char* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(p[i]);
  return std::bit_cast<double>(bits);
}

void AppendPolygonRecord(std::string& out, const PolygonRecord& r) {
  AppendDouble(out, r.kind);
  AppendDouble(out, r.x);
  AppendDouble(out, r.y);
}

void AppendPolylineRecord(std::string& out, const PolylineRecord& r) {
  AppendDouble(out, r.kind);
  AppendDouble(out, r.width);
  AppendDouble(out, r.count);
  AppendDouble(out, r.x);
  AppendDouble(out, r.y);
}

void AppendLabelRecord(std::string& out, const LabelRecord& r) {
  AppendDouble(out, r.size);
  AppendDouble(out, r.x);
  AppendDouble(out, r.y);
  AppendDouble(out, r.kind);
  // The length counts bytes, two per UTF-16 unit. 100 units give 200, written as C8 01: the low
  // seven bits (48) with the continuation bit, then the remaining 1.
  auto length = static_cast<std::uint32_t>(r.text.size() * 2);
  // The test comes last so that an empty text still writes its one zero byte, which the decoder
  // needs.
  do {
    std::uint8_t byte = length & 0x7F;
    length >>= 7;
    if (length != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (length != 0);
  for (char16_t c : r.text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

std::vector<PolygonRecord> DecodePolygonRecords(std::string_view plain) {
  std::vector<PolygonRecord> out;
  for (std::size_t at = 0; at + kPolygonRecordSize <= plain.size(); at += kPolygonRecordSize) {
    const char* p = plain.data() + at;
    out.push_back({ReadDouble(p), ReadDouble(p + 8), ReadDouble(p + 16)});
  }
  return out;
}

std::vector<PolylineRecord> DecodePolylineRecords(std::string_view plain) {
  std::vector<PolylineRecord> out;
  for (std::size_t at = 0; at + kPolylineRecordSize <= plain.size(); at += kPolylineRecordSize) {
    const char* p = plain.data() + at;
    out.push_back(
        {ReadDouble(p), ReadDouble(p + 8), ReadDouble(p + 16), ReadDouble(p + 24), ReadDouble(p + 32)});
  }
  return out;
}

TextLength DecodeTextLength(std::string_view plain, std::size_t& at) {
  std::uint32_t value = 0;
  for (int k = 0; k < 5; ++k) {
    if (at >= plain.size()) return {TextLength::Status::EndOfData, 0};
    const auto byte = static_cast<std::uint8_t>(plain[at++]);
    // C8 01 gives 72 + (1 << 7) = 200. The fifth group is shifted by 28, so just its low four bits
    // fit.
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * k);
    if ((byte & 0x80) == 0) {
      const auto length = static_cast<std::int32_t>(value);
      return {length < 0 ? TextLength::Status::Negative : TextLength::Status::Ok, length};
    }
  }
  return {TextLength::Status::LongerThanFiveBytes, 0};
}

std::u16string DecodeUtf16Le(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t k = 0; k < text.size(); ++k) {
    text[k] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * k]) |
                                    (static_cast<std::uint8_t>(bytes[2 * k + 1]) << 8));
  }
  return text;
}

std::vector<LabelRecord> DecodeLabelRecords(std::string_view plain, std::string* error) {
  std::vector<LabelRecord> out;
  if (error) error->clear();
  std::size_t at = 0;
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return out;
  };
  while (at < plain.size()) {
    // Subtracting from the size can't wrap here, because the loop condition keeps `at` below it.
    if (plain.size() - at < 32) return fail("record ends inside its numbers");
    LabelRecord r;
    const char* p = plain.data() + at;
    r.size = ReadDouble(p);
    r.x = ReadDouble(p + 8);
    r.y = ReadDouble(p + 16);
    r.kind = ReadDouble(p + 24);
    at += 32;
    const TextLength length = DecodeTextLength(plain, at);
    switch (length.status) {
      case TextLength::Status::Ok: break;
      case TextLength::Status::EndOfData: return fail("record ends inside its text length");
      case TextLength::Status::LongerThanFiveBytes: return fail("text length longer than 5 bytes");
      case TextLength::Status::Negative: return fail("negative text length");
    }
    const auto byteCount = static_cast<std::size_t>(length.value);
    if (plain.size() - at < byteCount) return fail("text shorter than its length");
    r.text = DecodeUtf16Le(plain.substr(at, byteCount));
    at += byteCount;
    // A label is added only once its text is complete, so a failure returns whole labels.
    out.push_back(std::move(r));
  }
  return out;
}

// The bytes are taken by value, so scrambling leaves a caller's own copy plain.
void WriteMapFile(const std::filesystem::path& path, std::string plainBytes, std::uint8_t shift) {
  ScrambleBytes(plainBytes, shift);
  base::WriteFileAtomically(path, plainBytes);
}

}  // namespace vostrell::maps
