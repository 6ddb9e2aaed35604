/*
 * Keeps one constant profile per terrain and the small tables it points to. A caller gets a
 * profile from ProfileOf and passes it to the Find functions, which scan the rows in order and
 * return a pointer or reference into the tables. Nothing here changes at run time, so these
 * results stay valid while the program runs.
 */
#include "maps/terrain_profile.h"

namespace vostrell::maps {
namespace {

constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kBlack{0, 0, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};

// The depths grow from lowland to mountain. The two rows without a kind match no polygon: City
// only sets black, and Water leaves its layer's colour alone.
constexpr std::array<PolygonKindRow, 5> kCaucasusPolygons = {{
    {1.0, AreaLayer::Lowland, 0.005f, Colour{0.137255f, 0.556863f, 0.137255f, 1}},
    {2.0, AreaLayer::Upland, 0.01f, Colour{1, 0.3f, 0.1529f, 1}},
    {3.0, AreaLayer::Mountain, 0.015f, kWhite},
    // The sea is the background colour; Caucasus has no city or water areas.
    {std::nullopt, AreaLayer::City, 0, kBlack},
    {std::nullopt, AreaLayer::Water, 0, std::nullopt},
}};

// All five layers have a kind here, so each can receive polygons.
constexpr std::array<PolygonKindRow, 5> kNttrPolygons = {{
    {11.0, AreaLayer::City, 0.001f, Colour{0.8588f, 0.6156f, 0.2745f, 1}},
    {8.0, AreaLayer::Water, 0.0011f, Colour{0.066f, 0.5333f, 1, 1}},
    {1.0, AreaLayer::Lowland, 0.0012f, Colour{0.58f, 0.5647f, 0.5176f, 1}},
    {2.0, AreaLayer::Upland, 0.0013f, kBlack},
    {3.0, AreaLayer::Mountain, 0.014f, Colour{0.3529f, 0.345f, 0.2941f, 1}},
}};

constexpr std::array<PolylineKindRow, 6> kCaucasusPolylines = {{
    {0, {0, 0.42f, 0.81f, 1}, 0.01f, false, 0.1},
    {4, kWhite, 0.011f, true, 0.05},
    {9, {0.5f, 0.3098f, 0.2039f, 1}, 0.0101f, true, 0.1},
    {10, {0.047f, 0.047f, 0.047f, 1}, 0.0101f, true, 0.1},
    {11, {0.9294f, 0.949f, 0.0431f, 1}, 0.0101f, true, 0.1},
    {12, {1, 0, 0, 1}, 0.0101f, true, 0.2},
}};

// Kind numbers belong to their terrain: 0 is a blue line without antialiasing in the Caucasus
// table but a black antialiased one here, and 9 is brown there and black here. A kind must be
// looked up in the profile of its own terrain.
constexpr std::array<PolylineKindRow, 6> kNttrPolylines = {{
    {0, kBlack, 0.01f, true, 0.05},
    {5, kWhite, 0.011f, true, 0.05},
    {6, {0.6235f, 0.1529f, 0.0862f, 1}, 0.01f, true, 0.05},
    {7, {0, 0.63f, 0.909f, 1}, 0.0015f, false, 0.1},
    {9, kBlack, 0.0101f, true, 0.08},
    {10, {0.2647f, 0.2647f, 0.2647f, 1}, 0.0102f, true, 0.05},
}};

// A line of an unknown kind keeps the starting settings; its node depth is fixed rather than
// inherited from whichever line happened to be read before it.
constexpr PolylineKindRow kOtherPolyline{-1, kWhite, 0.01f, true, 0.1};

// Each row is visible in exactly one language, 0 and 3 in English, 1 and 2 in Russian, which is
// what twoLanguageLabels in the Caucasus profile relies on.
constexpr std::array<LabelKindRow, 4> kCaucasusLabels = {{
    {0, {kBlue, {true, false}, 1}},
    {1, {kBlue, {false, true}, 1}},
    {3, {kWhite, {true, false}, 1}},
    {2, {kWhite, {false, true}, 1}},
}};

// These labels show in both languages. Kind 2 multiplies the terrain's scale: 0.13 x 2.2 gives
// 0.286 per unit of size.
constexpr std::array<LabelKindRow, 3> kNttrLabels = {{
    {0, {kBlack, {true, true}, 1}},
    {1, {kWhite, {true, true}, 1}},
    {2, {kBlue, {true, true}, 2.2}},
}};

// The table members are spans that own nothing; the arrays above must keep static storage. With
// these offsets, map point (0, 0) lands at (-155, 465).
const TerrainProfile kCaucasus{
    .folder = "QEL_CAUCASUS",
    .frame = {.centralMeridian = 33,
              .scaleFactor = 0.9996,
              .falseEasting = -99516.9999999732,
              .falseNorthing = -4998114.999999984},
    .offsetX = -155,
    .offsetY = 465,
    .offsetsBeforeRead = false,
    .loadBackground = Rgb8{17, 136, 255},
    .background = Rgb8{17, 136, 255},
    .iconLightAttenuation = 0.00001f,
    .labelScale = 0.1,
    .labelDepth = 0.03f,
    .twoLanguageLabels = true,
    .polygonKinds = kCaucasusPolygons,
    .polylineKinds = kCaucasusPolylines,
    .otherPolylineKind = kOtherPolyline,
    .labelKinds = kCaucasusLabels,
};

const TerrainProfile kNttr{
    .folder = "QEL_NTTR",
    .frame = {.centralMeridian = -117,
              .scaleFactor = 0.9996,
              .falseEasting = -193996.80999964548,
              .falseNorthing = -4410028.063999966},
    .offsetX = 450,
    .offsetY = 640,
    .offsetsBeforeRead = true,
    .loadBackground = Rgb8{198, 158, 96},  // the desert, which the polygon reader keeps
    .background = std::nullopt,
    .iconLightAttenuation = 1.0f,
    .labelScale = 0.13,
    .labelDepth = 0.02f,
    .twoLanguageLabels = false,
    .polygonKinds = kNttrPolygons,
    .polylineKinds = kNttrPolylines,
    .otherPolylineKind = kOtherPolyline,
    .labelKinds = kNttrLabels,
};

}  // namespace

// Any value other than Nttr gets the Caucasus profile.
const TerrainProfile& ProfileOf(Terrain terrain) { return terrain == Terrain::Nttr ? kNttr : kCaucasus; }

// The comparison is exact, so 1.0 finds a row and 1.5 does not.
const PolygonKindRow* FindPolygonKind(const TerrainProfile& profile, double kind) {
  for (const PolygonKindRow& row : profile.polygonKinds)
    if (row.kind && *row.kind == kind) return &row;
  return nullptr;
}

// Never fails: kind 5 has a row for NTTR, but for Caucasus it yields the fallback row, whose own
// kind is -1.
const PolylineKindRow& FindPolylineKind(const TerrainProfile& profile, double kind) {
  for (const PolylineKindRow& row : profile.polylineKinds)
    if (row.kind == kind) return row;
  return profile.otherPolylineKind;
}

const LabelKindRow* FindLabelKind(const TerrainProfile& profile, double kind) {
  for (const LabelKindRow& row : profile.labelKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

std::filesystem::path TerrainFilePath(Terrain terrain, std::string_view fileName,
                                      const std::filesystem::path& baseFolder) {
  return baseFolder / ProfileOf(terrain).folder / fileName;
}

}  // namespace vostrell::maps
