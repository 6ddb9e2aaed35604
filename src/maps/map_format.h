// The terrain map files on disk: byte scrambling and the record layouts of
// allpolygons.dat, allpolylines.dat and alllabels.dat, read and written as plain data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::maps {

// Every byte of a map file is stored as (plain + shift) mod 256.
std::uint8_t DeriveShift(std::string_view keyText, std::uint8_t fallbackShift);
// The shift this build's terrain files were written with (key text and fallback are build settings).
std::uint8_t BuildShift();
std::string BuildMapDataKey();

void UnscrambleBytes(std::string& bytes, std::uint8_t shift);
void ScrambleBytes(std::string& bytes, std::uint8_t shift);

// allpolygons.dat: 24-byte records (kind, x, y as little-endian doubles), four per quad.
struct PolygonRecord {
  double kind = 0;
  double x = 0;
  double y = 0;
};
constexpr std::size_t kPolygonRecordSize = 24;

// allpolylines.dat: 40-byte records; a head (kind, width, count, x, y) is followed by
// count - 1 point records whose first three fields are not read.
struct PolylineRecord {
  double kind = 0;
  double width = 0;
  double count = 0;
  double x = 0;
  double y = 0;
};
constexpr std::size_t kPolylineRecordSize = 40;

// alllabels.dat: size, x, y, kind (doubles), a 7-bit variable-length byte count, then UTF-16LE text.
struct LabelRecord {
  double size = 0;
  double x = 0;
  double y = 0;
  double kind = 0;
  std::u16string text;
};

// Plain (unscrambled) byte encodings.
void AppendDouble(std::string& out, double value);
double ReadDouble(const char* p);  // 8 little-endian bytes
void AppendPolygonRecord(std::string& out, const PolygonRecord& r);
void AppendPolylineRecord(std::string& out, const PolylineRecord& r);
void AppendLabelRecord(std::string& out, const LabelRecord& r);

// The byte count before a label's text: 7 bits per byte, lowest group first, at most five bytes;
// groups beyond 32 bits are dropped and a result with the top bit set is negative. Read from
// `plain` at `at`, which moves past the bytes read. The one decoder of it, for the label reader
// and DecodeLabelRecords alike.
struct TextLength {
  enum class Status { Ok, EndOfData, LongerThanFiveBytes, Negative };
  Status status = Status::Ok;
  std::int32_t value = 0;  // the length, also when negative
};
TextLength DecodeTextLength(std::string_view plain, std::size_t& at);
// UTF-16LE; an odd last byte belongs to no character and is skipped.
std::u16string DecodeUtf16Le(std::string_view bytes);

// Decoders of plain bytes. Polygon and polyline decoders return the whole records only
// (trailing bytes are ignored). The label decoder stops at the first malformed record and
// returns the labels before it; `error` (if given) receives a description or stays empty.
std::vector<PolygonRecord> DecodePolygonRecords(std::string_view plain);
std::vector<PolylineRecord> DecodePolylineRecords(std::string_view plain);
std::vector<LabelRecord> DecodeLabelRecords(std::string_view plain, std::string* error = nullptr);

// Writers used by the terrain compiler and by tests: encode, scramble with `shift`, and write
// the file atomically (temporary file beside it, then rename). Throw std::runtime_error on failure.
void WriteMapFile(const std::filesystem::path& path, std::string plainBytes, std::uint8_t shift);

}  // namespace vostrell::maps
