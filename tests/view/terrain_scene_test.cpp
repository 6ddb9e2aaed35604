// The scene a terrain's map data makes: the quad meshes by object name with their depths and
// colours, the line and label objects, the marker sprites and tables, and the partial results the
// readers leave in the scene when their data stops early.
#include "view/terrain_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "base/text_encoding.h"
#include "base/user_error.h"
#include "maps/map_format.h"
#include "maps/map_test_support.h"
#include "maps/marker_file.h"
#include "telemetry/material_library.h"

namespace vostrell::view {

// These tests feed map and marker data, as bytes or as files in a temporary folder, to the scene
// readers and check the objects left in a Scene and the values left in MapState or MarkerTables.
// Most loop over a table of cases and build a fresh Scene and state for each row, so one row
// cannot influence the next. The polygon reader stores the map offsets that the line and label
// readers later add to each point, so tests of those two set the offsets by hand where positions
// matter. Marker tests pass offsets and view scale as arguments instead.
inline void PrintTo(const Vec3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
// GoogleTest finds PrintTo by argument-dependent lookup, which does not search the unnamed
// namespace opened below, so the printers have to stand outside it.
inline void PrintTo(const Colour& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

namespace {

using maps::AppendLabelRecord;
using maps::BuildShift;
using maps::EncodeMarkerFile;
using maps::kLabelFileName;
using maps::kMarkerFileName;
using maps::kPolygonFileName;
using maps::kPolylineFileName;
using maps::MapState;
using maps::MarkerEntry;
using maps::Terrain;
using maps::test::Labels;
using maps::test::Polylines;
using maps::test::SquareQuad;
using maps::test::TempFolder;
using maps::test::TerrainName;

constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kBlack{0, 0, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};

// The pointers refer into `scene` and are valid only while it lives. Tests tell the meshes apart
// by Name(), so the order is free, but a mesh left out of this list would escape every check that
// the other meshes are empty.
std::vector<SceneObject*> Meshes(Scene& scene) {
  return {&scene.lowlandMesh, &scene.uplandMesh, &scene.mountainMesh, &scene.waterMesh, &scene.cityMesh};
}

// Turns success and failure into one comparable string, so a single EXPECT_EQ covers both
// outcomes. Only base::UserError is caught; another exception type passes through and fails the
// test.
std::string UserErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::UserError& e) {
    return e.what();
  }
  return "(no error)";
}

// With this many children in place, indexed 0 to 1000, the first marker must become child 1001.
constexpr std::size_t kUnitSprites = 1001;

// iconSprites as the loading sequence leaves it before the markers: the unit icon pool.
void AddUnitSprites(Scene& scene) {
  for (std::size_t i = 0; i < kUnitSprites; ++i) scene.iconSprites.AddChild(ObjectKind::Sprite);
}

// The entry lists the Russian pair before the English one, while the loaded tables hold English at
// element 0 and Russian at element 1. The prefixes make a swapped language or line visible in a
// failed comparison.
MarkerEntry Airfield(double x, double y, int u, std::u16string name) {
  return {"airfield", x, y, u, u"RU " + name, u"RU line 2 " + name, u"EN " + name, u"EN line 2 " + name};
}

// Loads `file` as the terrain's AFB.ini.
void LoadFile(Terrain terrain, std::string_view file, Scene& scene, MarkerTables& tables,
              float viewScale = 1) {
  // The folder lives only for this call, so callers can check just what the load left in `scene`
  // and `tables`.
  TempFolder folder;
  folder.WriteTextFile(terrain, kMarkerFileName, file);
  // The offsets come from the terrain's profile and not from a MapState, so no polygon file has to
  // be read before the markers.
  const auto& profile = maps::ProfileOf(terrain);
  LoadMarkers(terrain, scene, tables, profile.offsetX, profile.offsetY, viewScale, folder.Path());
}

// --- area meshes -----------------------------------------------------------------------------

TEST(AreaMeshes, RoutesEachKindToItsMeshWithDepthAndColour) {
  struct Case {
    Terrain terrain;
    double kind;
    const char* mesh;
    float x0, y0, z;  // layer position of the corner (0, 0)
    Colour colour;
  } cases[] = {
      {Terrain::Caucasus, 1, "GLMesh1", -155, 465, 0.005f, {0.137255f, 0.556863f, 0.137255f, 1}},
      {Terrain::Caucasus, 2, "GLMesh2", -155, 465, 0.01f, {1, 0.3f, 0.1529f, 1}},
      {Terrain::Caucasus, 3, "GLMesh3", -155, 465, 0.015f, kWhite},
      {Terrain::Nttr, 11, "GLMeshCity", 450, 640, 0.001f, {0.8588f, 0.6156f, 0.2745f, 1}},
      {Terrain::Nttr, 8, "GLMeshWater", 450, 640, 0.0011f, {0.066f, 0.5333f, 1, 1}},
      {Terrain::Nttr, 1, "GLMesh1", 450, 640, 0.0012f, {0.58f, 0.5647f, 0.5176f, 1}},
      {Terrain::Nttr, 2, "GLMesh2", 450, 640, 0.0013f, kBlack},
      {Terrain::Nttr, 3, "GLMesh3", 450, 640, 0.014f, {0.3529f, 0.345f, 0.2941f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TerrainName(c.terrain)) + " kind " + std::to_string(c.kind));
    TempFolder folder;
    folder.WriteMapFile(c.terrain, kPolygonFileName, SquareQuad(c.kind));
    Scene scene;
    MapState state;
    // A default BuildShift leaves the coordinates alone here: the corner (0, 0) lands exactly on
    // the terrain's offsets.
    ReadPolygonFile(c.terrain, scene, state, BuildShift(), folder.Path());
    // All five meshes are visited, so a quad that reached a second mesh as well as its own would
    // fail.
    for (SceneObject* mesh : Meshes(scene)) {
      if (mesh->Name() != c.mesh) {
        EXPECT_TRUE(mesh->Vertices().empty()) << mesh->Name();
        continue;
      }
      // The square has side 10 and its corners must keep their order. For Caucasus they are (-155,
      // 465), (-145, 465), (-145, 475) and (-155, 475), all at the depth of the kind.
      const std::vector<Vec3> expected = {
          {c.x0, c.y0, c.z}, {c.x0 + 10, c.y0, c.z}, {c.x0 + 10, c.y0 + 10, c.z}, {c.x0, c.y0 + 10, c.z}};
      EXPECT_EQ(mesh->Vertices(), expected);
      EXPECT_EQ(mesh->MeshColour(), c.colour);
    }
  }
}

TEST(AreaMeshes, SetsTheMeshesWithoutKindsAndTheBackgroundPerTerrain) {
  // Differs from every colour the readers are expected to set, so finding it afterwards proves
  // that the reader did not write that mesh's colour.
  const Colour kMarked{0.25f, 0.5f, 0.75f, 1};
  const maps::Rgb8 kUntouched{1, 2, 3};
  struct Case {
    Terrain terrain;
    maps::Rgb8 background;
    Colour city, water;
  } cases[] = {
      // Caucasus has no city or water areas: the city mesh turns black, the water mesh keeps its colour.
      {Terrain::Caucasus, {17, 136, 255}, kBlack, kMarked},
      {Terrain::Nttr, kUntouched, {0.8588f, 0.6156f, 0.2745f, 1}, {0.066f, 0.5333f, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TerrainName(c.terrain));
    Scene scene;
    scene.SetBackground(kUntouched);
    scene.cityMesh.SetMeshColour(kMarked);
    scene.waterMesh.SetMeshColour(kMarked);
    MapState state;
    // There are no records in the data, so any change of colour or background comes from the
    // terrain's own setup and not from a quad.
    ReadPolygonsFromBytes(c.terrain, {}, scene, state);
    EXPECT_EQ(scene.background, c.background);
    EXPECT_EQ(scene.cityMesh.MeshColour(), c.city);
    EXPECT_EQ(scene.waterMesh.MeshColour(), c.water);
  }
}

TEST(AreaMeshes, EmptyFileEmptiesTheMeshesAndStillSetsTheOffsets) {
  struct Case {
    Terrain terrain;
    std::int16_t x, y;
  } cases[] = {{Terrain::Caucasus, -155, 465}, {Terrain::Nttr, 450, 640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TerrainName(c.terrain));
    TempFolder folder;
    // Zero bytes count as a complete read, not as a cut one, which is why no error is expected and
    // even Caucasus stores its offsets.
    folder.WriteMapFile(c.terrain, kPolygonFileName, "");
    Scene scene;
    // Each mesh starts with a vertex, so the emptiness checked below shows that the reader cleared
    // it rather than that nothing was ever added.
    for (SceneObject* mesh : Meshes(scene)) mesh->AddVertex({1, 2, 3});
    MapState state;
    ReadPolygonFile(c.terrain, scene, state, BuildShift(), folder.Path());
    for (SceneObject* mesh : Meshes(scene)) EXPECT_TRUE(mesh->Vertices().empty()) << mesh->Name();
    EXPECT_EQ(state.mapOffsetX, c.x);
    EXPECT_EQ(state.mapOffsetY, c.y);
  }
}

TEST(AreaMeshes, FileEndingInsideAQuadKeepsEarlierCornersAndFails) {
  // Each shared case supplies the file's bytes, whether the reader must stop with an error, and
  // how many corners must remain.
  for (const auto& c : maps::test::kTruncatedQuadCases) {
    SCOPED_TRACE("extra " + std::to_string(c.extraRecords) + ", tail " + std::to_string(c.tailBytes));
    TempFolder folder;
    folder.WriteMapFile(Terrain::Caucasus, kPolygonFileName, c.Bytes());
    Scene scene;
    MapState state;
    const std::string error =
        UserErrorText([&] { ReadPolygonFile(Terrain::Caucasus, scene, state, BuildShift(), folder.Path()); });
    EXPECT_EQ(error, c.stops ? "Read beyond end of file" : "(no error)");
    // Counted in corners and not in quads, because corners read before the cut stay in the mesh
    // even when their quad is incomplete.
    EXPECT_EQ(scene.mountainMesh.Vertices().size(), c.corners);
    // Caucasus stores its offsets only after a whole read.
    EXPECT_EQ(state.mapOffsetX, c.stops ? 0 : -155);
  }
}

TEST(TerrainFiles, MissingFileNamesItsAbsolutePathAndLeavesTheSceneAlone) {
  using Reader = std::function<void(Scene&, MapState&)>;
  // One stream serves all cases and has to stay empty throughout: a missing label file is thrown
  // as a UserError, whereas malformed label data is written here as a line of text.
  std::ostringstream diagnostics;
  struct Case {
    std::string_view file;
    Reader read;
  } cases[] = {
      {kPolygonFileName, [](Scene& s, MapState& m) { ReadPolygonFile(Terrain::Nttr, s, m, BuildShift()); }},
      {kPolylineFileName, [](Scene& s, MapState& m) { ReadPolylineFile(Terrain::Nttr, s, m, BuildShift()); }},
      {kLabelFileName,
       [&](Scene& s, MapState& m) { ReadLabelFile(Terrain::Nttr, s, m, BuildShift(), 0, diagnostics); }},
  };
  // Declared before the scoped current path and therefore destroyed after it, so the folder
  // outlives its use as the current directory.
  TempFolder folder;
  // Relative paths resolve against the current directory, which the message shows in full.
  maps::test::ScopedCurrentPath inFolder(folder.Path());
  // Asked for after the switch instead of taken from folder.Path(), because the system may spell
  // the same directory differently, for instance when a symbolic link is part of the path.
  const auto base = std::filesystem::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scene scene;
    // One vertex and one label act as witnesses. A successful polygon or label read clears the old
    // contents, so finding both still there shows that the file is opened before anything is
    // cleared.
    scene.lowlandMesh.AddVertex({1, 1, 1});
    scene.mapLabels.AddChild(ObjectKind::FlatText);
    MapState state;
    const std::string expected =
        "Cannot open file \"" + (base / "QEL_NTTR" / c.file).string() + "\". No such file or directory";
    EXPECT_EQ(UserErrorText([&] { c.read(scene, state); }), expected);
    EXPECT_EQ(scene.lowlandMesh.Vertices().size(), 1u);
    EXPECT_EQ(scene.mapLabels.ChildCount(), 1u);
    EXPECT_EQ(diagnostics.str(), "");
  }
}

TEST(TerrainFiles, NttrPolygonReaderSetsTheOffsetsEvenWhenItsFileIsMissing) {
  TempFolder folder;
  for (Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    Scene scene;
    MapState state;
    // Both terrains throw, but at different points relative to storing the offsets. Nttr stores
    // 450 and 640 before it opens the file, while Caucasus waits for a complete read and so stays
    // at 0. Code that catches this error cannot assume that the state is unchanged.
    EXPECT_THROW(ReadPolygonFile(terrain, scene, state, BuildShift(), folder.Path()), base::UserError);
    EXPECT_EQ(state.mapOffsetX, terrain == Terrain::Nttr ? 450 : 0);
    EXPECT_EQ(state.mapOffsetY, terrain == Terrain::Nttr ? 640 : 0);
  }
}

// --- map lines ---------------------------------------------------------------------------------

TEST(MapLines, KindRowsSetColourDepthAntialiasingAndWidth) {
  struct Case {
    Terrain terrain;
    // The same number means different things per terrain: kind 0 is a blue line of width 2 on
    // Caucasus and a black one of width 1 on Nttr.
    double kind;
    Colour colour;
    float nodeDepth;
    bool antialiased;
    // The nominal 20 comes out as 1, 1.6, 2 or 4 depending on the row.
    float lineWidth;  // for a nominal width of 20
  } cases[] = {
      {Terrain::Caucasus, 0, {0, 0.42f, 0.81f, 1}, 0.01f, false, 2},
      {Terrain::Caucasus, 4, kWhite, 0.011f, true, 1},
      {Terrain::Caucasus, 9, {0.5f, 0.3098f, 0.2039f, 1}, 0.0101f, true, 2},
      {Terrain::Caucasus, 10, {0.047f, 0.047f, 0.047f, 1}, 0.0101f, true, 2},
      {Terrain::Caucasus, 11, {0.9294f, 0.949f, 0.0431f, 1}, 0.0101f, true, 2},
      {Terrain::Caucasus, 12, {1, 0, 0, 1}, 0.0101f, true, 4},
      {Terrain::Caucasus, 7, kWhite, 0.01f, true, 2},  // no row: fixed depth, not the previous line's
      {Terrain::Nttr, 0, kBlack, 0.01f, true, 1},
      {Terrain::Nttr, 5, kWhite, 0.011f, true, 1},
      {Terrain::Nttr, 6, {0.6235f, 0.1529f, 0.0862f, 1}, 0.01f, true, 1},
      {Terrain::Nttr, 7, {0, 0.63f, 0.909f, 1}, 0.0015f, false, 2},
      {Terrain::Nttr, 9, kBlack, 0.0101f, true, 1.6f},
      {Terrain::Nttr, 10, {0.2647f, 0.2647f, 0.2647f, 1}, 0.0102f, true, 1},
      {Terrain::Nttr, 12, kWhite, 0.01f, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TerrainName(c.terrain)) + " kind " + std::to_string(c.kind));
    Scene scene;
    MapState state;
    // Set by hand because no polygon file is read here. These values are used for both terrains,
    // so the expected scene nodes are the same in every row.
    state.mapOffsetX = -155;
    state.mapOffsetY = 465;
    // The reader gives the line its kind row's values; a kind without a row the fixed ones.
    maps::TerrainData data = maps::NewTerrainData(c.terrain);
    // The first record holds kind, nominal width, point count, x and y, and is itself the first
    // point. The count of 2 therefore asks for just one more record, of which only x and y matter.
    EXPECT_EQ(maps::ReadPolylines(Polylines({{c.kind, 20, 2, 1, 2}, {0, 0, 0, 3, 4}}), data), std::nullopt);
    // An assertion and not an expectation, since the element access below would be out of range on
    // an empty list.
    ASSERT_EQ(data.polylines.size(), 1u);
    const maps::PolylineData& read = data.polylines[0];
    EXPECT_EQ(read.colour, c.colour);
    EXPECT_EQ(read.nodeDepth, c.nodeDepth);
    EXPECT_EQ(read.antialiased, c.antialiased);
    EXPECT_FLOAT_EQ(static_cast<float>(read.width), c.lineWidth);
    // At this stage the nodes are still plain map coordinates; the offsets are added only when the
    // scene line is made.
    EXPECT_EQ(read.nodes, (std::vector<maps::MapPoint>{{1, 2}, {3, 4}}));
    // The scene's line, after a line of another depth, so a depth carried over from it would show.
    ReadPolylinesFromBytes(c.terrain, Polylines({{4, 20, 1, 0, 0}, {c.kind, 20, 2, 1, 2}, {0, 0, 0, 3, 4}}),
                           scene, state);
    ASSERT_EQ(scene.mapLines.ChildCount(), 2u);
    const SceneObject& line = scene.mapLines.Child(1);
    EXPECT_EQ(line.Kind(), ObjectKind::Lines);
    // The object sits at depth 0.01 whatever its kind. The depth that varies by kind is carried by
    // the nodes instead.
    EXPECT_EQ(line.Position(), (Vec3{0, 0, 0.01f}));
    EXPECT_EQ(line.LineColour(), c.colour);
    EXPECT_EQ(line.NodeDepth(), c.nodeDepth);
    EXPECT_EQ(line.Antialiased(), c.antialiased);
    EXPECT_FLOAT_EQ(line.LineWidth(), c.lineWidth);
    // The offsets are added to each point: 1 - 155 = -154 and 2 + 465 = 467, then 3 - 155 = -152
    // and 4 + 465 = 469.
    EXPECT_EQ(line.Nodes(), (std::vector<Vec3>{{-154, 467, c.nodeDepth}, {-152, 469, c.nodeDepth}}));
  }
}

TEST(MapLines, AppendsToExistingLinesAndKeepsWhatWasReadBeforeACut) {
  for (const auto& c : maps::test::kCutPolylineCases) {
    SCOPED_TRACE("points " + std::to_string(c.pointRecords) + ", tail " + std::to_string(c.tailBytes));
    TempFolder folder;
    folder.WriteMapFile(Terrain::Caucasus, kPolylineFileName, c.Bytes());
    Scene scene;
    // Unlike the mesh and label readers, the line reader does not clear what is there, so this
    // line must survive as child 0.
    scene.mapLines.AddChild(ObjectKind::Lines, "earlier");
    MapState state;
    const std::string error = UserErrorText(
        [&] { ReadPolylineFile(Terrain::Caucasus, scene, state, BuildShift(), folder.Path()); });
    EXPECT_EQ(error, c.stops ? "Read beyond end of file" : "(no error)");
    // The earlier line, a complete line of one node and the line that the cut falls into. The last
    // one stays in the scene even when the reader stops with an error.
    ASSERT_EQ(scene.mapLines.ChildCount(), 3u);
    EXPECT_EQ(scene.mapLines.Child(0).Name(), "earlier");
    EXPECT_EQ(scene.mapLines.Child(1).Nodes().size(), 1u);
    // The starting record contributes one node and each further point record another, so 2 point
    // records give 3 nodes.
    EXPECT_EQ(scene.mapLines.Child(2).Nodes().size(), 1 + c.pointRecords);
  }
}

// --- map labels --------------------------------------------------------------------------------

TEST(MapLabels, CaucasusKindsShowOneLanguageVariant) {
  struct Case {
    double kind;
    Colour colour;
    // Kinds 0 and 3 belong to language 0 and kinds 1 and 2 to language 1, while kind 9 is shown in
    // both.
    bool visibleIn[3];  // interface language 0, 1 and 2
  } cases[] = {
      {0, kBlue, {true, false, true}},  {1, kBlue, {false, true, true}}, {3, kWhite, {true, false, true}},
      {2, kWhite, {false, true, true}}, {9, kWhite, {true, true, true}},
  };
  for (std::uint8_t language : {0, 1, 2}) {
    std::string plain;
    // All kinds go into one file in table order, so label i can be compared with case i.
    for (const Case& c : cases) AppendLabelRecord(plain, {10, 0, 0, c.kind, u"x"});
    Scene scene;
    MapState state;
    std::ostringstream diagnostics;
    ReadLabelsFromBytes(Terrain::Caucasus, plain, scene, state, language, diagnostics);
    ASSERT_EQ(scene.mapLabels.ChildCount(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE("kind " + std::to_string(cases[i].kind) + ", language " + std::to_string(language));
      const SceneObject& label = scene.mapLabels.Child(i);
      // A third language applies no kind at all: every label white and visible.
      EXPECT_EQ(label.TextColour(), language <= 1 ? cases[i].colour : kWhite);
      // Labels of the other language are still created and only hidden, which keeps the child
      // index equal to the record index.
      EXPECT_EQ(label.Visible(), cases[i].visibleIn[language]);
    }
    // The count includes the hidden labels, so it is the same in each language.
    EXPECT_EQ(state.mapLabelCount, static_cast<std::int16_t>(std::size(cases)));
    EXPECT_EQ(diagnostics.str(), "");
  }
}

TEST(MapLabels, NttrKindsSetColourAndSizeInEveryLanguage) {
  struct Case {
    double kind;
    Colour colour;
    // Size 10 becomes 10 * 0.13 = 1.3, and kind 2 is enlarged by a further 2.2 to 2.86.
    float scale;  // for size 10
  } cases[] = {{0, kBlack, 1.3f}, {1, kWhite, 1.3f}, {2, kBlue, 2.86f}, {4, kWhite, 1.3f}};
  for (std::uint8_t language : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + ", language " + std::to_string(language));
      Scene scene;
      MapState state;
      // A starting value that no count of one label could produce, so an unchanged 7 proves that
      // the Nttr reader leaves the counter alone.
      state.mapLabelCount = 7;
      std::ostringstream diagnostics;
      ReadLabelsFromBytes(Terrain::Nttr, Labels({{10, 0, 0, c.kind, u"x"}}), scene, state, language,
                          diagnostics);
      ASSERT_EQ(scene.mapLabels.ChildCount(), 1u);
      const SceneObject& label = scene.mapLabels.Child(0);
      EXPECT_EQ(label.TextColour(), c.colour);
      EXPECT_TRUE(label.Visible());
      EXPECT_FLOAT_EQ(label.ScaleX(), c.scale);
      EXPECT_FLOAT_EQ(label.ScaleY(), c.scale);
      EXPECT_EQ(state.mapLabelCount, 7);  // only two-language labels are counted
    }
  }
}

TEST(MapLabels, ReplacesTheLabelsWithPlacedCentredTexts) {
  struct Case {
    Terrain terrain;
    std::int16_t offsetX, offsetY;
    // For size 5: Caucasus gives 5 * 0.1 = 0.5 and Nttr 5 * 0.13 = 0.65.
    float scale, depth;
  } cases[] = {{Terrain::Caucasus, -155, 465, 0.5f, 0.03f}, {Terrain::Nttr, 450, 640, 0.65f, 0.02f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TerrainName(c.terrain));
    TempFolder folder;
    // Kind 9 is visible in every language. The empty text in the middle must still produce a label
    // without disturbing the next one, and the emoji needs a surrogate pair in UTF-16.
    folder.WriteMapFile(
        c.terrain, kLabelFileName,
        Labels({{5, 617.25, -355.5, 9, u"Батуми"}, {5, 1, 2, 9, u""}, {5, 0, 0, 9, u"Поти 🛬"}}));
    Scene scene;
    scene.mapLabels.AddChild(ObjectKind::FlatText, "old");
    MapState state;
    state.mapOffsetX = c.offsetX;
    state.mapOffsetY = c.offsetY;
    std::ostringstream diagnostics;
    ReadLabelFile(c.terrain, scene, state, BuildShift(), 0, diagnostics, folder.Path());
    ASSERT_EQ(scene.mapLabels.ChildCount(), 3u);
    const SceneObject& label = scene.mapLabels.Child(0);
    EXPECT_EQ(label.Kind(), ObjectKind::FlatText);
    EXPECT_EQ(label.Text(), u"Батуми");
    // The coordinates are binary fractions, so exact comparison holds. On Caucasus 617.25 - 155 =
    // 462.25 and -355.5 + 465 = 109.5.
    EXPECT_EQ(label.Position(), (Vec3{617.25f + c.offsetX, -355.5f + c.offsetY, c.depth}));
    EXPECT_FLOAT_EQ(label.ScaleX(), c.scale);
    EXPECT_FLOAT_EQ(label.ScaleY(), c.scale);
    EXPECT_EQ(label.Layout(), TextLayout::Centre);
    EXPECT_TRUE(label.HasFont());
    EXPECT_EQ(scene.mapLabels.Child(1).Text(), u"");
    EXPECT_EQ(scene.mapLabels.Child(2).Text(), u"Поти 🛬");
    EXPECT_EQ(diagnostics.str(), "");
  }
}

TEST(MapLabels, MalformedDataEndsTheLabelsWithOneDiagnosticLine) {
  const std::string whole = Labels({{10, 1, 2, 0, u"ab"}});
  // Four numbers of 8 bytes each. A cut at byte 12 therefore falls inside x (bytes 8 to 15) and a
  // cut at byte 20 inside y (bytes 16 to 23).
  const std::string numbers = whole.substr(0, 32);  // size, x, y, kind of a second label
  struct Case {
    const char* name;
    // The text length is stored in groups of 7 bits, low group first, with the top bit announcing
    // another byte. A lone \x84 thus promises a byte that never comes, and FE FF FF FF 0F is -2 as
    // a signed 32-bit number. "\x04" and "a" are separate literals because the compiler would read
    // "\x04a" as one escape.
    std::string secondLabel;
    std::string diagnostic;
    // The fields are filled in reading order: x first, then y together with the depth and the
    // font, and the text last. A cut inside y therefore leaves x at 1 - 155 = -154 and the rest at
    // 0.
    Vec3 position;  // of the unfinished label: fields are kept up to the failing one
    bool hasFont;
  } cases[] = {
      {"cut inside x", numbers.substr(0, 12), "EReadError: Read beyond end of file\n", {0, 0, 0}, false},
      {"cut inside y", numbers.substr(0, 20), "EReadError: Read beyond end of file\n", {-154, 0, 0}, false},
      {"cut before the length", numbers, "EReadError: Read beyond end of file\n", {-154, 467, 0.03f}, true},
      {"cut inside the text",
       numbers + "\x04" + "a",
       "EReadError: Read beyond end of file\n",
       {-154, 467, 0.03f},
       true},
      {"cut inside the length",
       numbers + "\x84",
       "EReadError: Read beyond end of file\n",
       {-154, 467, 0.03f},
       true},
      {"length prefix of six bytes",
       numbers + "\x80\x80\x80\x80\x80\x01",
       "EFormatError: Text length of label 2 is longer than 5 bytes\n",
       {-154, 467, 0.03f},
       true},
      {"negative length",
       numbers + "\xFE\xFF\xFF\xFF\x0F",
       "EFormatError: Negative text length -2 of label 2\n",
       {-154, 467, 0.03f},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.WriteMapFile(Terrain::Caucasus, kLabelFileName, whole + c.secondLabel);
    Scene scene;
    MapState state;
    state.mapOffsetX = -155;
    state.mapOffsetY = 465;
    std::ostringstream diagnostics;
    // No exception is expected for malformed data. The reader reports it in the stream and
    // returns, and the complete label before the bad one stays usable.
    ReadLabelFile(Terrain::Caucasus, scene, state, BuildShift(), 0, diagnostics, folder.Path());
    EXPECT_EQ(diagnostics.str(), c.diagnostic);
    ASSERT_EQ(scene.mapLabels.ChildCount(), 2u);
    EXPECT_EQ(state.mapLabelCount, 2);  // the unfinished label is counted too
    EXPECT_EQ(scene.mapLabels.Child(0).Text(), u"ab");
    const SceneObject& unfinished = scene.mapLabels.Child(1);
    EXPECT_EQ(unfinished.Position(), c.position);
    EXPECT_FLOAT_EQ(unfinished.ScaleX(), 1);
    EXPECT_EQ(unfinished.HasFont(), c.hasFont);
    EXPECT_EQ(unfinished.Text(), u"");
  }
}

TEST(MapLabels, EmptyFileLeavesNoLabelsAndCountsNone) {
  Scene scene;
  scene.mapLabels.AddChild(ObjectKind::FlatText);
  MapState state;
  // A stale count from an earlier read; the Caucasus reader must reset it even though there is no
  // label to count.
  state.mapLabelCount = 5;
  std::ostringstream diagnostics;
  ReadLabelsFromBytes(Terrain::Caucasus, {}, scene, state, 0, diagnostics);
  EXPECT_EQ(scene.mapLabels.ChildCount(), 0u);
  EXPECT_EQ(state.mapLabelCount, 0);
  EXPECT_EQ(diagnostics.str(), "");
}

// --- marker sprites ----------------------------------------------------------------------------

TEST(MarkerSprites, PlacesEachMarkerAsASpriteAfterTheUnitIcons) {
  struct Case {
    Terrain terrain;
    float viewScale;
    // The offset is added before the scale is applied: (10 - 155) * 2 = -290 and (20 + 465) * 2 =
    // 970. The depth is not scaled.
    Vec3 position;
  } cases[] = {
      {Terrain::Caucasus, 1, {-145, 485, 0.205f}},
      {Terrain::Nttr, 1, {460, 660, 0.205f}},
      // A zoom reset that ended away from 1 still puts the marker on its map point.
      {Terrain::Caucasus, 2, {-290, 970, 0.205f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TerrainName(c.terrain)) + " scale " + std::to_string(c.viewScale));
    Scene scene;
    // Must run before the load, since markers are appended behind whatever children exist and the
    // index check below relies on the full pool.
    AddUnitSprites(scene);
    MarkerTables tables;
    LoadFile(c.terrain,
             EncodeMarkerFile(
                 {Airfield(10, 20, 90, u"Батуми"), {"no such material", 0, 0, -45, u"", u"", u"", u""}}),
             scene, tables, c.viewScale);
    ASSERT_EQ(tables.markerCount, 2);
    ASSERT_EQ(scene.iconSprites.ChildCount(), kUnitSprites + 2);
    const SceneObject& marker = *tables.markerSprites[0];
    // The table holds a pointer to the scene's own child and not to a copy, so it is usable only
    // as long as that child exists.
    EXPECT_EQ(&marker, &scene.iconSprites.Child(1001));
    EXPECT_EQ(marker.IndexInParent(), 1001);
    EXPECT_EQ(marker.Kind(), ObjectKind::Sprite);
    EXPECT_EQ(marker.Name(), "metki0");
    EXPECT_EQ(marker.Position(), c.position);
    EXPECT_EQ(marker.Rotation(), 90);
    EXPECT_EQ(marker.Width(), 25);
    EXPECT_EQ(marker.Height(), 25);
    EXPECT_EQ(marker.Material(), telemetry::FindMaterial("airfield"));
    EXPECT_TRUE(marker.Visible());
    EXPECT_TRUE(marker.Pickable());
    const SceneObject& second = *tables.markerSprites[1];
    EXPECT_EQ(second.Name(), "metki1");
    // An unknown material name does not drop the marker: it is placed and counted like the others,
    // with -1 as its material.
    EXPECT_EQ(second.Material(), -1);
    EXPECT_EQ(second.Rotation(), -45);
    EXPECT_EQ(tables.markerSprites[2], nullptr);
  }
}

TEST(MarkerSprites, KeepsBothDescriptionLinesPerLanguage) {
  Scene scene;
  MarkerTables tables;
  LoadFile(Terrain::Caucasus, EncodeMarkerFile({Airfield(1, 2, 0, u"Кобулети")}), scene, tables);
  ASSERT_EQ(tables.markerCount, 1);
  // Pair k belongs to section 1000 + k; the element is the interface language.
  EXPECT_EQ(tables.markerTitles[1][0], u"EN Кобулети");
  EXPECT_EQ(tables.markerTitles[1][1], u"RU Кобулети");
  EXPECT_EQ(tables.markerDetails[1][0], u"EN line 2 Кобулети");
  EXPECT_EQ(tables.markerDetails[1][1], u"RU line 2 Кобулети");
  // Text pairs are numbered from 1 and sprites from 0, so sprite 0 goes with pair 1 and pair 0
  // stays empty.
  EXPECT_EQ(tables.markerTitles[0][0], u"");

  // A section without text keys (EncodeMarkerFile always writes them).
  Scene bare;
  MarkerTables bareTables;
  LoadFile(Terrain::Caucasus, "[SETUP]\nN=1\n[1001]\ntex=airfield\nx=1\ny=2\n", bare, bareTables);
  ASSERT_EQ(bareTables.markerCount, 1);
  // A missing text key is read as "0" and not as an empty string, for both lines and both
  // languages.
  for (const auto* lines : {&bareTables.markerTitles, &bareTables.markerDetails})
    EXPECT_EQ((*lines)[1], (std::array<std::u16string, 2>{u"0", u"0"}));
}

TEST(MarkerSprites, CountComesFromSetupKeptInOneByteAndAtMostAHundred) {
  for (const auto& c : maps::test::kMarkerCountCases) {
    SCOPED_TRACE(c.setup);
    Scene scene;
    MarkerTables tables;
    LoadMarkersFromBytes(c.setup, scene, tables, 0, 0, 1);
    EXPECT_EQ(tables.markerCount, c.count);
    EXPECT_EQ(scene.iconSprites.ChildCount(), c.count);
    // Walks the whole array and not just the counted part, so a pointer left beyond the count
    // would be noticed.
    for (std::size_t i = 0; i < tables.markerSprites.size(); ++i)
      EXPECT_EQ(tables.markerSprites[i] != nullptr, i < c.count) << "slot " << i;
  }
}

TEST(MarkerSprites, MoreThanAHundredMarkersGiveTheFirstHundred) {
  std::vector<MarkerEntry> entries;
  // Entry k has its own x, y, angle and text, so the checks can tell which entry ended up in a
  // slot.
  for (int k = 1; k <= 120; ++k) entries.push_back(Airfield(k, -k, k, base::Utf8ToUtf16(std::to_string(k))));
  Scene scene;
  MarkerTables tables;
  LoadFile(Terrain::Nttr, EncodeMarkerFile(entries), scene, tables);
  ASSERT_EQ(tables.markerCount, 100);
  ASSERT_EQ(scene.iconSprites.ChildCount(), 100u);
  EXPECT_EQ(tables.markerSprites[99]->Name(), "metki99");
  // Sprite 99 is entry 100, at x = 100 + 450 = 550 and y = -100 + 640 = 540.
  EXPECT_EQ(tables.markerSprites[99]->Position(), (Vec3{550, 540, 0.205f}));
  EXPECT_EQ(tables.markerTitles[100][0], u"EN 100");
  // The array has a slot beyond the hundredth marker, and it must stay null.
  EXPECT_EQ(tables.markerSprites[100], nullptr);
}

TEST(MarkerSprites, NoFileMeansNoMarkersAndClearsThePreviousTerrain) {
  TempFolder folder;  // no AFB.ini in it
  Scene scene;
  MarkerTables tables;
  // Fills the tables as a previous terrain would, so the checks below test clearing and not just
  // the initial state.
  LoadMarkersFromBytes(EncodeMarkerFile({Airfield(1, 2, 3, u"old")}), scene, tables, 0, 0, 1);
  ASSERT_EQ(tables.markerCount, 1);
  // From here until the next load the table still points at the deleted sprite and must not be
  // followed.
  scene.iconSprites.DeleteChildren();  // as the loading sequence does before the unit icons
  // Unlike the polygon, line and label readers, the marker loader accepts a missing file, but it
  // still has to clear the old count, sprites and texts.
  EXPECT_NO_THROW(LoadMarkers(Terrain::Caucasus, scene, tables, -155, 465, 1, folder.Path()));
  EXPECT_EQ(tables.markerCount, 0);
  EXPECT_EQ(tables.markerSprites[0], nullptr);
  EXPECT_EQ(tables.markerTitles[1][0], u"");
  EXPECT_EQ(scene.iconSprites.ChildCount(), 0u);
}

TEST(MarkerSprites, CoordinateThatIsNoNumberStopsTheLoadAfterTheMarkersBefore) {
  for (const auto& c : maps::test::kBadCoordinateCases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    const std::string bad = std::string(c.key) + "=" + c.value + "\n";
    // The bad coordinate is in the second of three sections, so there is one good marker before it
    // and one after it that must never be reached. The key is compared as a std::string because
    // comparing two char pointers would compare addresses.
    const std::string file = "[SETUP]\nN=3\n[1001]\nx=1\ny=2\nstr1EN=first\n[1002]\n" +
                             (c.key == std::string("x") ? bad + "y=4\n" : "x=3\n" + bad) +
                             "[1003]\nx=5\ny=6\n";
    Scene scene;
    MarkerTables tables;
    std::string message = "(no error)";
    try {
      LoadMarkersFromBytes(file, scene, tables, 0, 0, 1);
    } catch (const base::UserError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
    // The failing marker's sprite exists and is counted, so no counted slot is ever empty.
    EXPECT_EQ(scene.iconSprites.ChildCount(), 2u);
    // The count matches the two sprites made so far and not the 3 announced in [SETUP], so code
    // that loops up to it after the error finds a sprite in every slot.
    EXPECT_EQ(tables.markerCount, 2);
    EXPECT_EQ(tables.markerSprites[0]->Position(), (Vec3{1, 2, 0.205f}));
    EXPECT_EQ(tables.markerSprites[1]->Name(), "metki1");
    EXPECT_EQ(tables.markerTitles[1][0], u"");  // texts come after all sprites
  }
}

}  // namespace
}  // namespace vostrell::view
