#include "maps/map_readers.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/user_error.h"
#include "maps/map_format.h"

namespace vostrell::maps {
namespace {

using view::ObjectKind;
using view::SceneObject;

// The data ends before a field the reader needs. Its text is the message the user is shown.
class ReadBeyondEnd : public base::UserError {
 public:
  ReadBeyondEnd() : base::UserError("Read beyond end of file") {}
};

// A label's text length that cannot be one.
class MalformedLength : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

  // 7 bits per byte, lowest group first, at most five bytes; groups beyond 32 bits are dropped
  // and a result with the top bit set is negative.
  std::int32_t LengthPrefix(std::size_t labelNumber) {
    std::uint32_t value = 0;
    for (int k = 0;; ++k) {
      if (k == 5)
        throw MalformedLength("Text length of label " + std::to_string(labelNumber) +
                              " is longer than 5 bytes");
      Need(1);
      const auto byte = static_cast<std::uint8_t>(data_[at_++]);
      value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * k);
      if ((byte & 0x80) == 0) break;
    }
    const auto length = static_cast<std::int32_t>(value);
    if (length < 0)
      throw MalformedLength("Negative text length " + std::to_string(length) + " of label " +
                            std::to_string(labelNumber));
    return length;
  }

  // UTF-16LE; an odd last byte belongs to no character and is skipped.
  std::u16string Utf16(std::size_t byteLength) {
    Need(byteLength);
    std::u16string text(byteLength / 2, u'\0');
    for (std::size_t k = 0; k < text.size(); ++k) {
      text[k] = static_cast<char16_t>(static_cast<std::uint8_t>(data_[at_ + 2 * k]) |
                                      (static_cast<std::uint8_t>(data_[at_ + 2 * k + 1]) << 8));
    }
    at_ += byteLength;
    return text;
  }

 private:
  void Need(std::size_t n) const {
    if (Remaining() < n) throw ReadBeyondEnd();
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

// The point count of a line head, truncated toward zero. Counts beyond any file's record count
// are clamped: the reader then runs out of records and reports it. NaN counts as no point.
std::int64_t TruncatedCount(double count) {
  constexpr double kLimit = 1e15;
  if (std::isnan(count)) return 0;
  if (count >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (count <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(count);
}

void StoreOffsets(const TerrainProfile& profile, MapState& state) {
  state.MapOffsetX = profile.offsetX;
  state.MapOffsetY = profile.offsetY;
}

SceneObject& NamedObject(view::Scene& scene, std::string_view name) {
  SceneObject* object = scene.Find(name);
  if (!object) throw std::logic_error("The scene has no object " + std::string(name));
  return *object;
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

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
    std::error_code ignored;
    std::filesystem::path shown = std::filesystem::absolute(path, ignored);
    shown = shown.empty() ? path : shown.lexically_normal();
    throw base::UserError("Cannot open file \"" + PathText(shown) + "\". " +
                          std::generic_category().message(e.code().value()));
  }
  UnscrambleBytes(bytes, shift);
  return bytes;
}

void ReadPolygonsFromBytes(Terrain terrain, std::string_view plain, view::Scene& scene, MapState& state) {
  const TerrainProfile& profile = ProfileOf(terrain);
  if (profile.offsetsBeforeRead) StoreOffsets(profile, state);
  if (profile.background) scene.SetBackground(*profile.background);

  for (SceneObject* mesh : {&scene.areaMesh1, &scene.areaMesh2, &scene.areaMesh3, &scene.waterMesh, &scene.cityMesh})
    mesh->ClearVertices();
  std::vector<SceneObject*> meshOfRow;
  meshOfRow.reserve(profile.polygonKinds.size());
  for (const PolygonKindRow& row : profile.polygonKinds) {
    SceneObject& mesh = NamedObject(scene, row.mesh);
    if (row.colour) mesh.SetMeshColour(*row.colour);
    meshOfRow.push_back(&mesh);
  }

  Cursor cursor(plain);
  while (cursor.Remaining() >= kPolygonRecordSize) {
    // A quad's corners are routed one by one, so a group of mixed kinds splits across meshes
    // and a file cut inside a group keeps the corners before the cut.
    for (int corner = 0; corner < 4; ++corner) {
      if (cursor.Remaining() < kPolygonRecordSize) throw ReadBeyondEnd();
      const double kind = cursor.Double();
      const double x = cursor.Double();
      const double y = cursor.Double();
      const PolygonKindRow* row = FindPolygonKind(profile, kind);
      if (!row) continue;
      meshOfRow[static_cast<std::size_t>(row - profile.polygonKinds.data())]->AddVertex(
          {ToSingle(x + profile.offsetX), ToSingle(y + profile.offsetY), row->depth});
    }
  }

  if (!profile.offsetsBeforeRead) StoreOffsets(profile, state);
}

void ReadPolygonFile(Terrain terrain, view::Scene& scene, MapState& state, std::uint8_t shift,
                     const std::filesystem::path& baseFolder) {
  const TerrainProfile& profile = ProfileOf(terrain);
  // Before the file is opened, so the offsets hold even when it cannot be.
  if (profile.offsetsBeforeRead) StoreOffsets(profile, state);
  const std::string plain = UnscrambleMapFile(TerrainFilePath(terrain, kPolygonFileName, baseFolder), shift);
  ReadPolygonsFromBytes(terrain, plain, scene, state);
}

void ReadPolylinesFromBytes(Terrain terrain, std::string_view plain, view::Scene& scene,
                            const MapState& state) {
  const TerrainProfile& profile = ProfileOf(terrain);
  const double offsetX = state.MapOffsetX;
  const double offsetY = state.MapOffsetY;
  constexpr std::size_t kPointOffset = 24;  // x and y follow kind, width and count

  Cursor cursor(plain);
  while (cursor.Remaining() >= kPolylineRecordSize) {
    const double kind = cursor.Double();
    const double width = cursor.Double();
    const std::int64_t count = TruncatedCount(cursor.Double());
    const double headX = cursor.Double();
    const double headY = cursor.Double();
    if (count == 0) continue;

    SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
    line.SetPosition({0, 0, 0.01f});
    line.SetAntialiased(true);
    line.SetLineWidth(ToSingle(width * 0.1));
    line.SetLineColour({1, 1, 1, 1});
    if (profile.newLineNodeDepth) line.SetNodeDepth(*profile.newLineNodeDepth);

    const PolylineKindRow& row = FindPolylineKind(profile, kind);
    line.SetLineColour(row.colour);
    line.SetNodeDepth(row.nodeDepth);
    line.SetAntialiased(row.antialiased);
    line.SetLineWidth(ToSingle(width * row.widthFactor));

    const float z = line.NodeDepth();
    line.AddNode({ToSingle(headX + offsetX), ToSingle(headY + offsetY), z});
    for (std::int64_t k = 1; k < count; ++k) {
      if (cursor.Remaining() < kPolylineRecordSize) throw ReadBeyondEnd();
      cursor.Skip(kPointOffset);
      const double x = cursor.Double();
      const double y = cursor.Double();
      line.AddNode({ToSingle(x + offsetX), ToSingle(y + offsetY), z});
    }
  }
}

void ReadPolylineFile(Terrain terrain, view::Scene& scene, MapState& state, std::uint8_t shift,
                      const std::filesystem::path& baseFolder) {
  const std::string plain = UnscrambleMapFile(TerrainFilePath(terrain, kPolylineFileName, baseFolder), shift);
  ReadPolylinesFromBytes(terrain, plain, scene, state);
}

void ReadLabelsFromBytes(Terrain terrain, std::string_view plain, view::Scene& scene, MapState& state,
                         std::uint8_t uiLanguage, std::ostream& diagnostics) {
  const TerrainProfile& profile = ProfileOf(terrain);
  SceneObject& parent = scene.mapLabels;
  parent.DeleteChildren();
  if (profile.twoLanguageLabels) state.MapLabelCount = 0;
  // Two-language labels under a third interface language: no kind row applies, so every label
  // stays white and visible rather than half of them hidden.
  const bool applyKinds = !profile.twoLanguageLabels || uiLanguage <= 1;

  Cursor cursor(plain);
  std::size_t labelNumber = 0;
  // Each field goes into the label as soon as it is read, so a label cut short by the end of the
  // data keeps what it got.
  try {
    while (!cursor.AtEnd()) {
      ++labelNumber;
      if (profile.twoLanguageLabels) state.MapLabelCount = static_cast<std::int16_t>(state.MapLabelCount + 1);
      SceneObject& label = parent.AddChild(ObjectKind::FlatText);

      const float scale = ToSingle(cursor.Double() * profile.labelScale);
      label.SetScale(label.ScaleX() * scale, label.ScaleY() * scale);
      const float x = ToSingle(cursor.Double() + state.MapOffsetX);
      label.SetXY(x, label.Position().y);
      const float y = ToSingle(cursor.Double() + state.MapOffsetY);
      label.SetXY(x, y);
      label.SetPosition({x, y, profile.labelDepth});

      const double kind = cursor.Double();
      if (const LabelKindRow* row = applyKinds ? FindLabelKind(profile, kind) : nullptr) {
        label.SetTextColour(row->colour);
        if (uiLanguage < row->visibleIn.size()) label.SetVisible(row->visibleIn[uiLanguage]);
        if (row->scaleFactor != 1)
          label.SetScale(ToSingle(label.ScaleX() * row->scaleFactor), ToSingle(label.ScaleY() * row->scaleFactor));
      }
      label.SetLayout(view::TextLayout::Centre);
      label.SetHasFont(true);

      const std::int32_t length = cursor.LengthPrefix(labelNumber);
      label.SetText(cursor.Utf16(static_cast<std::size_t>(length)));
    }
  } catch (const ReadBeyondEnd& e) {
    diagnostics << "EReadError: " << e.what() << '\n' << std::flush;
  } catch (const MalformedLength& e) {
    diagnostics << "EFormatError: " << e.what() << '\n' << std::flush;
  }
}

void ReadLabelFile(Terrain terrain, view::Scene& scene, MapState& state, std::uint8_t shift,
                   std::uint8_t uiLanguage, std::ostream& diagnostics,
                   const std::filesystem::path& baseFolder) {
  const std::string plain = UnscrambleMapFile(TerrainFilePath(terrain, kLabelFileName, baseFolder), shift);
  ReadLabelsFromBytes(terrain, plain, scene, state, uiLanguage, diagnostics);
}

}  // namespace vostrell::maps
