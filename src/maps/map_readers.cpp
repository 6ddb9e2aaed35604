/*
 * Reads the plain bytes of the map files into a TerrainData and answers how its labels show.
 * NewTerrainData must come first: it sets the terrain whose profile the readers look kinds up in,
 * and lays out the areas that ReadPolygons indexes. Each reader walks its bytes with a Cursor,
 * whose checks throw Stop when data runs out. The reader catches it and returns the ReadError, so
 * whatever was already stored in the TerrainData stays there.
 */
#include "maps/map_readers.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "base/atomic_file.h"
#include "base/path_text.h"
#include "base/user_error.h"
#include "maps/map_format.h"

namespace vostrell::maps {
namespace {

// The data ends before a field the reader needs, or a label's text length cannot be one. Thrown
// inside a reader, which returns it as its ReadError.
struct Stop {
  ReadError error;
};

Stop EndOfData() { return {{ReadError::Kind::EndOfData, "Read beyond end of file"}}; }

// A bounds-checked position in bytes it doesn't own, so the data must outlive it. The position
// never passes the end, which keeps the subtraction in Remaining from wrapping.
class Cursor {
 public:
  explicit Cursor(std::string_view data) : data_(data) {}

  bool AtEnd() const { return at_ >= data_.size(); }
  std::size_t Remaining() const { return data_.size() - at_; }
  void Skip(std::size_t n) {
    Need(n);
    at_ += n;
  }

  double Double() {
    Need(8);
    const double v = ReadDouble(data_.data() + at_);
    at_ += 8;
    return v;
  }

  // Returns a length that is zero or more, so callers can cast it to an unsigned size. The label
  // number serves only the messages.
  std::int32_t TextLengthOfLabel(std::size_t labelNumber) {
    const TextLength length = DecodeTextLength(data_, at_);
    switch (length.status) {
      case TextLength::Status::Ok: break;
      case TextLength::Status::EndOfData: throw EndOfData();
      case TextLength::Status::LongerThanFiveBytes:
        throw Stop{{ReadError::Kind::BadTextLength,
                    "Text length of label " + std::to_string(labelNumber) + " is longer than 5 bytes"}};
      case TextLength::Status::Negative:
        throw Stop{{ReadError::Kind::BadTextLength, "Negative text length " + std::to_string(length.value) +
                                                        " of label " + std::to_string(labelNumber)}};
    }
    return length.value;
  }

  std::u16string Utf16(std::size_t byteLength) {
    Need(byteLength);
    std::u16string text = DecodeUtf16Le(data_.substr(at_, byteLength));
    at_ += byteLength;
    return text;
  }

 private:
  // Called before the position moves, so a failed read leaves it in place. Comparing with what
  // remains avoids a sum that could overflow for a large n.
  void Need(std::size_t n) const {
    if (Remaining() < n) throw EndOfData();
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

// The point count of a line head, truncated toward zero. Counts beyond any file's record count
// are clamped: the reader then runs out of records and reports it. NaN counts as no point.
std::int64_t TruncatedCount(double count) {
  constexpr double kLimit = 1e15;
  // NaN would fail both comparisons below and reach the cast, where converting it to an integer is
  // undefined. Ordinary values lose their fraction: 2.9 gives 2 and -0.5 gives 0.
  if (std::isnan(count)) return 0;
  if (count >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (count <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(count);
}

}  // namespace

// NaN fails both comparisons and stays NaN through the cast, while 1e39 becomes infinity.
float ToSingle(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

std::string UnscrambleMapFile(const std::filesystem::path& path, std::uint8_t shift) {
  std::string bytes;
  try {
    bytes = base::ReadWholeFile(path);
  } catch (const std::system_error& e) {
    // The error-code overload keeps a failing path lookup from replacing the file error with an
    // exception of its own. It then gives an empty path, and the path as passed in is shown.
    std::error_code ignored;
    std::filesystem::path shown = std::filesystem::absolute(path, ignored);
    shown = shown.empty() ? path : shown.lexically_normal();
    throw base::UserError("Cannot open file \"" + base::PathText(shown) + "\". " +
                          std::generic_category().message(e.code().value()));
  }
  UnscrambleBytes(bytes, shift);
  return bytes;
}

TerrainData NewTerrainData(Terrain terrain) {
  const TerrainProfile& profile = ProfileOf(terrain);
  TerrainData data;
  data.terrain = terrain;
  data.offsetX = profile.offsetX;
  data.offsetY = profile.offsetY;
  data.background = profile.background;
  data.labelScale = profile.labelScale;
  data.labelDepth = profile.labelDepth;
  // One layer per profile row, in the same order: ReadPolygons uses a row's index as the layer's
  // index.
  data.areas.reserve(profile.polygonKinds.size());
  for (const PolygonKindRow& row : profile.polygonKinds)
    data.areas.push_back({row.layer, row.depth, row.colour, {}});
  data.twoLanguageLabels = profile.twoLanguageLabels;
  return data;
}

std::optional<ReadError> ReadPolygons(std::string_view plain, TerrainData& data) {
  const TerrainProfile& profile = ProfileOf(data.terrain);
  // Only the corners go; layer, depth and colour stay as NewTerrainData set them, so the same data
  // can be read into again.
  for (AreaLayerData& area : data.areas) area.corners.clear();
  Cursor cursor(plain);
  try {
    // A new quad starts only if a whole record is left. 106 bytes give four corners and ignore the
    // last 10 without an error, while 72 bytes give three corners and then EndOfData.
    while (cursor.Remaining() >= kPolygonRecordSize) {
      // A quad's corners are routed one by one, so a group of mixed kinds splits across layers
      // and a file cut inside a group keeps the corners before the cut.
      for (int corner = 0; corner < 4; ++corner) {
        if (cursor.Remaining() < kPolygonRecordSize) throw EndOfData();
        const double kind = cursor.Double();
        const double x = cursor.Double();
        const double y = cursor.Double();
        const PolygonKindRow* row = FindPolygonKind(profile, kind);
        if (!row) continue;
        // The pointer difference is the row's index in the profile, so the row must point into
        // that same table and data.areas must match it.
        data.areas[static_cast<std::size_t>(row - profile.polygonKinds.data())].corners.push_back({x, y});
      }
    }
  } catch (const Stop& stop) {
    return stop.error;
  }
  return std::nullopt;
}

std::optional<ReadError> ReadPolylines(std::string_view plain, TerrainData& data) {
  const TerrainProfile& profile = ProfileOf(data.terrain);
  constexpr std::size_t kPointOffset = 24;  // x and y follow kind, width and count
  Cursor cursor(plain);
  try {
    while (cursor.Remaining() >= kPolylineRecordSize) {
      const double kind = cursor.Double();
      const double width = cursor.Double();
      const std::int64_t count = TruncatedCount(cursor.Double());
      const double headX = cursor.Double();
      const double headY = cursor.Double();
      // Only the head's 40 bytes are used up, so the next record is read as a new head.
      if (count == 0) continue;

      const PolylineKindRow& row = FindPolylineKind(profile, kind);
      // The line is added before its points are read, so a cut keeps the nodes so far. The
      // reference stays valid because nothing else is added to polylines until the line is done.
      PolylineData& line = data.polylines.emplace_back();
      line.colour = row.colour;
      line.nodeDepth = row.nodeDepth;
      line.antialiased = row.antialiased;
      line.width = width * row.widthFactor;
      line.nodes.push_back({headX, headY});
      // The head is the first node, so a count of 3 reads two more records. Nodes grow as records
      // arrive, with no space reserved from count, which may be as large as 1e15.
      for (std::int64_t k = 1; k < count; ++k) {
        if (cursor.Remaining() < kPolylineRecordSize) throw EndOfData();
        cursor.Skip(kPointOffset);
        const double x = cursor.Double();
        const double y = cursor.Double();
        line.nodes.push_back({x, y});
      }
    }
  } catch (const Stop& stop) {
    return stop.error;
  }
  return std::nullopt;
}

std::optional<ReadError> ReadLabels(std::string_view plain, TerrainData& data) {
  const TerrainProfile& profile = ProfileOf(data.terrain);
  data.labels.clear();
  std::optional<ReadError> error;
  Cursor cursor(plain);
  // Each field is kept as soon as it is read, so a label cut short keeps what it got.
  try {
    // Unlike the other two readers, this one starts a label on any leftover byte: 5 trailing bytes
    // give a label still at Begun, and EndOfData.
    while (!cursor.AtEnd()) {
      LabelData& label = data.labels.emplace_back();
      label.size = cursor.Double();
      label.read = LabelRead::Size;
      label.position.x = cursor.Double();
      label.read = LabelRead::X;
      label.position.y = cursor.Double();
      label.read = LabelRead::Y;
      // An unknown kind leaves the style empty and reading goes on, since the text must still be
      // passed to reach the next label.
      if (const LabelKindRow* row = FindLabelKind(profile, cursor.Double())) label.style = row->style;
      label.read = LabelRead::Kind;
      // The label being read is already in the list, so its size is a number counted from 1.
      const std::int32_t length = cursor.TextLengthOfLabel(data.labels.size());
      label.text = cursor.Utf16(static_cast<std::size_t>(length));
      label.read = LabelRead::Text;
    }
  } catch (const Stop& stop) {
    error = stop.error;
  }
  // Set after a stop as well, so the count includes an unfinished label.
  if (data.twoLanguageLabels) data.twoLanguageLabelCount = static_cast<std::int16_t>(data.labels.size());
  return error;
}

// The pointer leads into the label itself and holds only while that label and its style stay in
// place.
const LabelStyle* StyleUnder(const TerrainData& data, const LabelData& label, std::uint8_t uiLanguage) {
  if (!label.style || (data.twoLanguageLabels && uiLanguage > 1)) return nullptr;
  return &*label.style;
}

bool VisibleUnder(const TerrainData& data, const LabelData& label, std::uint8_t uiLanguage) {
  const LabelStyle* style = StyleUnder(data, label, uiLanguage);
  // The size test must come before the lookup, as it keeps uiLanguage within visibleIn.
  return !style || uiLanguage >= style->visibleIn.size() || style->visibleIn[uiLanguage];
}

}  // namespace vostrell::maps
