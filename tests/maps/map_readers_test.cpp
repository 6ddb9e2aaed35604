#include "maps/map_readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "base/atomic_file.h"
#include "base/user_error.h"
#include "maps/map_format.h"
#include "maps/map_test_support.h"

namespace vostrell::maps {
namespace {

using test::TempFolder;
using test::TerrainName;
using view::Colour;
using view::Scene;
using view::SceneObject;
using view::Vec3;

constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kBlack{0, 0, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};

// The corners (0,0), (10,0), (10,10), (0,10) of one quad, all of one kind.
std::string SquareQuad(double kind) {
  std::string out;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
    AppendPolygonRecord(out, {kind, x, y});
  return out;
}

std::string Polylines(std::initializer_list<PolylineRecord> records) {
  std::string out;
  for (const auto& r : records) AppendPolylineRecord(out, r);
  return out;
}

std::string Labels(std::initializer_list<LabelRecord> records) {
  std::string out;
  for (const auto& r : records) AppendLabelRecord(out, r);
  return out;
}

std::vector<SceneObject*> Meshes(Scene& scene) {
  return {&scene.areaMesh1, &scene.areaMesh2, &scene.areaMesh3, &scene.waterMesh, &scene.cityMesh};
}

std::string UserErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::UserError& e) {
    return e.what();
  }
  return "(no error)";
}

// --- allpolygons.dat -------------------------------------------------------------------------

TEST(PolygonReader, RoutesEachKindToItsMeshWithDepthAndColour) {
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
    ReadPolygonFile(c.terrain, scene, state, BuildShift(), folder.Path());
    for (SceneObject* mesh : Meshes(scene)) {
      if (mesh->Name() != c.mesh) {
        EXPECT_TRUE(mesh->Vertices().empty()) << mesh->Name();
        continue;
      }
      const std::vector<Vec3> expected = {
          {c.x0, c.y0, c.z}, {c.x0 + 10, c.y0, c.z}, {c.x0 + 10, c.y0 + 10, c.z}, {c.x0, c.y0 + 10, c.z}};
      EXPECT_EQ(mesh->Vertices(), expected);
      EXPECT_EQ(mesh->MeshColour(), c.colour);
    }
  }
}

TEST(PolygonReader, SetsTheMeshesWithoutKindsAndTheBackgroundPerTerrain) {
  const Colour kMarked{0.25f, 0.5f, 0.75f, 1};
  const Scene::Rgb8 kUntouched{1, 2, 3};
  struct Case {
    Terrain terrain;
    Scene::Rgb8 background;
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
    ReadPolygonsFromBytes(c.terrain, {}, scene, state);
    EXPECT_EQ(scene.background, c.background);
    EXPECT_EQ(scene.cityMesh.MeshColour(), c.city);
    EXPECT_EQ(scene.waterMesh.MeshColour(), c.water);
  }
}

TEST(PolygonReader, EmptyFileEmptiesTheMeshesAndStillSetsTheOffsets) {
  struct Case {
    Terrain terrain;
    std::int16_t x, y;
  } cases[] = {{Terrain::Caucasus, -155, 465}, {Terrain::Nttr, 450, 640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TerrainName(c.terrain));
    TempFolder folder;
    folder.WriteMapFile(c.terrain, kPolygonFileName, "");
    Scene scene;
    for (SceneObject* mesh : Meshes(scene)) mesh->AddVertex({1, 2, 3});
    MapState state;
    ReadPolygonFile(c.terrain, scene, state, BuildShift(), folder.Path());
    for (SceneObject* mesh : Meshes(scene)) EXPECT_TRUE(mesh->Vertices().empty()) << mesh->Name();
    EXPECT_EQ(state.MapOffsetX, c.x);
    EXPECT_EQ(state.MapOffsetY, c.y);
  }
}

TEST(PolygonReader, DropsCornersOfUnknownKindsAndRoutesEachCornerByItsOwnKind) {
  std::string plain = SquareQuad(5);  // no row in either terrain
  for (double kind : {1.0, 5.0, 3.0, 3.5}) AppendPolygonRecord(plain, {kind, 1, 2});
  for (Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    Scene scene;
    MapState state;
    ReadPolygonsFromBytes(terrain, plain, scene, state);
    const float x = terrain == Terrain::Nttr ? 451 : -154;
    const float y = terrain == Terrain::Nttr ? 642 : 467;
    const float z1 = terrain == Terrain::Nttr ? 0.0012f : 0.005f;
    const float z3 = terrain == Terrain::Nttr ? 0.014f : 0.015f;
    EXPECT_EQ(scene.areaMesh1.Vertices(), (std::vector<Vec3>{{x, y, z1}}));
    EXPECT_EQ(scene.areaMesh3.Vertices(), (std::vector<Vec3>{{x, y, z3}}));
    EXPECT_TRUE(scene.areaMesh2.Vertices().empty());
    EXPECT_TRUE(scene.waterMesh.Vertices().empty());
    EXPECT_TRUE(scene.cityMesh.Vertices().empty());
  }
}

TEST(PolygonReader, RereadingReplacesTheVertices) {
  Scene scene;
  MapState state;
  const std::string plain = SquareQuad(1) + SquareQuad(1);
  ReadPolygonsFromBytes(Terrain::Caucasus, plain, scene, state);
  ReadPolygonsFromBytes(Terrain::Caucasus, plain, scene, state);
  EXPECT_EQ(scene.areaMesh1.Vertices().size(), 8u);
}

TEST(PolygonReader, FileEndingInsideAQuadKeepsEarlierCornersAndFails) {
  // Each case: a first whole quad, then `extra` whole records of a second quad, then `tail`
  // stray bytes. The reader fails only when a quad has begun and cannot be finished.
  struct Case {
    std::size_t extraRecords, tailBytes;
    bool fails;
    std::size_t vertices;
  } cases[] = {
      {0, 0, false, 4}, {0, 23, false, 4},  // trailing bytes after whole quads are ignored
      {1, 0, true, 5},  {3, 0, true, 7},  {2, 23, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("extra " + std::to_string(c.extraRecords) + ", tail " + std::to_string(c.tailBytes));
    std::string plain = SquareQuad(3);
    plain += SquareQuad(3).substr(0, c.extraRecords * kPolygonRecordSize);
    plain += std::string(c.tailBytes, '\x01');
    TempFolder folder;
    folder.WriteMapFile(Terrain::Caucasus, kPolygonFileName, plain);
    Scene scene;
    MapState state;
    const std::string error =
        UserErrorText([&] { ReadPolygonFile(Terrain::Caucasus, scene, state, BuildShift(), folder.Path()); });
    EXPECT_EQ(error, c.fails ? "Read beyond end of file" : "(no error)");
    EXPECT_EQ(scene.areaMesh3.Vertices().size(), c.vertices);
    // Caucasus stores its offsets only after a whole read.
    EXPECT_EQ(state.MapOffsetX, c.fails ? 0 : -155);
  }
}

// --- allpolylines.dat ------------------------------------------------------------------------

TEST(PolylineReader, CountIsTruncatedTowardZero) {
  // A head of the given count at (1, 2), then a record at (7, 8) of count 1 that is either the
  // head's second point or a head of its own.
  struct Case {
    double count;
    std::vector<std::vector<Vec3>> lines;
  } cases[] = {
      {2.9, {{{11, 22, 0.01f}, {17, 28, 0.01f}}}},
      {2.0, {{{11, 22, 0.01f}, {17, 28, 0.01f}}}},
      {1.0, {{{11, 22, 0.01f}}, {{17, 28, 0.01f}}}},
      {0.4, {{{17, 28, 0.01f}}}},
      {-0.9, {{{17, 28, 0.01f}}}},
      {-3.0, {{{11, 22, 0.01f}}, {{17, 28, 0.01f}}}},
  };
  MapState state;
  state.MapOffsetX = 10;
  state.MapOffsetY = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    Scene scene;
    ReadPolylinesFromBytes(Terrain::Nttr, Polylines({{0, 10, c.count, 1, 2}, {0, 10, 1, 7, 8}}), scene, state);
    ASSERT_EQ(scene.mapLines.ChildCount(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(scene.mapLines.Child(i).Nodes(), c.lines[i]);
  }
}

TEST(PolylineReader, KindRowsSetColourDepthAntialiasingAndWidth) {
  struct Case {
    Terrain terrain;
    double kind;
    Colour colour;
    float nodeDepth;
    bool antialiased;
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
    state.MapOffsetX = -155;
    state.MapOffsetY = 465;
    // A line of another depth first, so a depth carried over from it would show.
    ReadPolylinesFromBytes(c.terrain, Polylines({{4, 20, 1, 0, 0}, {c.kind, 20, 2, 1, 2}, {0, 0, 0, 3, 4}}),
                           scene, state);
    ASSERT_EQ(scene.mapLines.ChildCount(), 2u);
    const SceneObject& line = scene.mapLines.Child(1);
    EXPECT_EQ(line.Kind(), view::ObjectKind::Lines);
    EXPECT_EQ(line.Position(), (Vec3{0, 0, 0.01f}));
    EXPECT_EQ(line.LineColour(), c.colour);
    EXPECT_EQ(line.NodeDepth(), c.nodeDepth);
    EXPECT_EQ(line.Antialiased(), c.antialiased);
    EXPECT_FLOAT_EQ(line.LineWidth(), c.lineWidth);
    EXPECT_EQ(line.Nodes(), (std::vector<Vec3>{{-154, 467, c.nodeDepth}, {-152, 469, c.nodeDepth}}));
  }
}

TEST(PolylineReader, AppendsToExistingLinesAndKeepsWhatWasReadBeforeACut) {
  struct Case {
    std::size_t pointRecords, tailBytes;
    bool fails;
  } cases[] = {{2, 0, false}, {2, 39, false}, {1, 0, true}, {1, 39, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("points " + std::to_string(c.pointRecords) + ", tail " + std::to_string(c.tailBytes));
    std::string plain = Polylines({{0, 10, 1, 0, 0}, {0, 10, 3, 1, 1}});
    for (std::size_t k = 0; k < c.pointRecords; ++k) plain += Polylines({{0, 0, 0, 2.0 + k, 2}});
    plain += std::string(c.tailBytes, '\x7F');
    TempFolder folder;
    folder.WriteMapFile(Terrain::Caucasus, kPolylineFileName, plain);
    Scene scene;
    scene.mapLines.AddChild(view::ObjectKind::Lines, "earlier");
    MapState state;
    const std::string error =
        UserErrorText([&] { ReadPolylineFile(Terrain::Caucasus, scene, state, BuildShift(), folder.Path()); });
    EXPECT_EQ(error, c.fails ? "Read beyond end of file" : "(no error)");
    ASSERT_EQ(scene.mapLines.ChildCount(), 3u);
    EXPECT_EQ(scene.mapLines.Child(0).Name(), "earlier");
    EXPECT_EQ(scene.mapLines.Child(1).Nodes().size(), 1u);
    EXPECT_EQ(scene.mapLines.Child(2).Nodes().size(), 1 + c.pointRecords);
  }
}

// --- alllabels.dat ---------------------------------------------------------------------------

TEST(LabelReader, CaucasusKindsShowOneLanguageVariant) {
  struct Case {
    double kind;
    Colour colour;
    bool visibleIn[3];  // interface language 0, 1 and 2
  } cases[] = {
      {0, kBlue, {true, false, true}},  {1, kBlue, {false, true, true}}, {3, kWhite, {true, false, true}},
      {2, kWhite, {false, true, true}}, {9, kWhite, {true, true, true}},
  };
  for (std::uint8_t language : {0, 1, 2}) {
    std::string plain;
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
      EXPECT_EQ(label.Visible(), cases[i].visibleIn[language]);
    }
    EXPECT_EQ(state.MapLabelCount, static_cast<std::int16_t>(std::size(cases)));
    EXPECT_EQ(diagnostics.str(), "");
  }
}

TEST(LabelReader, NttrKindsSetColourAndSizeInEveryLanguage) {
  struct Case {
    double kind;
    Colour colour;
    float scale;  // for size 10
  } cases[] = {{0, kBlack, 1.3f}, {1, kWhite, 1.3f}, {2, kBlue, 2.86f}, {4, kWhite, 1.3f}};
  for (std::uint8_t language : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + ", language " + std::to_string(language));
      Scene scene;
      MapState state;
      state.MapLabelCount = 7;
      std::ostringstream diagnostics;
      ReadLabelsFromBytes(Terrain::Nttr, Labels({{10, 0, 0, c.kind, u"x"}}), scene, state, language, diagnostics);
      ASSERT_EQ(scene.mapLabels.ChildCount(), 1u);
      const SceneObject& label = scene.mapLabels.Child(0);
      EXPECT_EQ(label.TextColour(), c.colour);
      EXPECT_TRUE(label.Visible());
      EXPECT_FLOAT_EQ(label.ScaleX(), c.scale);
      EXPECT_FLOAT_EQ(label.ScaleY(), c.scale);
      EXPECT_EQ(state.MapLabelCount, 7);  // only two-language labels are counted
    }
  }
}

TEST(LabelReader, ReplacesTheLabelsWithPlacedCentredTexts) {
  struct Case {
    Terrain terrain;
    std::int16_t offsetX, offsetY;
    float scale, depth;
  } cases[] = {{Terrain::Caucasus, -155, 465, 0.5f, 0.03f}, {Terrain::Nttr, 450, 640, 0.65f, 0.02f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TerrainName(c.terrain));
    TempFolder folder;
    folder.WriteMapFile(c.terrain, kLabelFileName,
                        Labels({{5, 617.25, -355.5, 9, u"Батуми"}, {5, 1, 2, 9, u""}, {5, 0, 0, 9, u"Поти 🛬"}}));
    Scene scene;
    scene.mapLabels.AddChild(view::ObjectKind::FlatText, "old");
    MapState state;
    state.MapOffsetX = c.offsetX;
    state.MapOffsetY = c.offsetY;
    std::ostringstream diagnostics;
    ReadLabelFile(c.terrain, scene, state, BuildShift(), 0, diagnostics, folder.Path());
    ASSERT_EQ(scene.mapLabels.ChildCount(), 3u);
    const SceneObject& label = scene.mapLabels.Child(0);
    EXPECT_EQ(label.Kind(), view::ObjectKind::FlatText);
    EXPECT_EQ(label.Text(), u"Батуми");
    EXPECT_EQ(label.Position(), (Vec3{617.25f + c.offsetX, -355.5f + c.offsetY, c.depth}));
    EXPECT_FLOAT_EQ(label.ScaleX(), c.scale);
    EXPECT_FLOAT_EQ(label.ScaleY(), c.scale);
    EXPECT_EQ(label.Layout(), view::TextLayout::Centre);
    EXPECT_TRUE(label.HasFont());
    EXPECT_EQ(scene.mapLabels.Child(1).Text(), u"");
    EXPECT_EQ(scene.mapLabels.Child(2).Text(), u"Поти 🛬");
    EXPECT_EQ(diagnostics.str(), "");
  }
}

TEST(LabelReader, MalformedDataEndsTheLabelsWithOneDiagnosticLine) {
  const std::string whole = Labels({{10, 1, 2, 0, u"ab"}});
  const std::string numbers = whole.substr(0, 32);  // size, x, y, kind of a second label
  struct Case {
    const char* name;
    std::string secondLabel;
    std::string diagnostic;
    Vec3 position;  // of the unfinished label: fields are kept up to the failing one
    bool hasFont;
  } cases[] = {
      {"cut inside x", numbers.substr(0, 12), "EReadError: Read beyond end of file\n", {0, 0, 0}, false},
      {"cut inside y", numbers.substr(0, 20), "EReadError: Read beyond end of file\n", {-154, 0, 0}, false},
      {"cut before the length", numbers, "EReadError: Read beyond end of file\n", {-154, 467, 0.03f}, true},
      {"cut inside the text", numbers + "\x04" + "a", "EReadError: Read beyond end of file\n", {-154, 467, 0.03f},
       true},
      {"cut inside the length", numbers + "\x84", "EReadError: Read beyond end of file\n", {-154, 467, 0.03f},
       true},
      {"length prefix of six bytes", numbers + "\x80\x80\x80\x80\x80\x01",
       "EFormatError: Text length of label 2 is longer than 5 bytes\n", {-154, 467, 0.03f}, true},
      {"negative length", numbers + "\xFE\xFF\xFF\xFF\x0F",
       "EFormatError: Negative text length -2 of label 2\n", {-154, 467, 0.03f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.WriteMapFile(Terrain::Caucasus, kLabelFileName, whole + c.secondLabel);
    Scene scene;
    MapState state;
    state.MapOffsetX = -155;
    state.MapOffsetY = 465;
    std::ostringstream diagnostics;
    ReadLabelFile(Terrain::Caucasus, scene, state, BuildShift(), 0, diagnostics, folder.Path());
    EXPECT_EQ(diagnostics.str(), c.diagnostic);
    ASSERT_EQ(scene.mapLabels.ChildCount(), 2u);
    EXPECT_EQ(state.MapLabelCount, 2);  // the unfinished label is counted too
    EXPECT_EQ(scene.mapLabels.Child(0).Text(), u"ab");
    const SceneObject& unfinished = scene.mapLabels.Child(1);
    EXPECT_EQ(unfinished.Position(), c.position);
    EXPECT_FLOAT_EQ(unfinished.ScaleX(), 1);
    EXPECT_EQ(unfinished.HasFont(), c.hasFont);
    EXPECT_EQ(unfinished.Text(), u"");
  }
}

TEST(LabelReader, LongestLengthPrefixAndOddLengthsAreRead) {
  struct Case {
    const char* name;
    std::string lengthAndText;
    std::u16string text;
  } cases[] = {
      {"five-byte zero", std::string("\x80\x80\x80\x80\x00", 5), u""},
      {"two-byte length", std::string("\x82\x01", 2) + std::string(130, 'a'), std::u16string(65, u'\x6161')},
      {"odd byte after the last character", std::string("\x03" "a\0b", 4), u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = Labels({{10, 0, 0, 0, u""}}).substr(0, 32) + c.lengthAndText + Labels({{10, 0, 0, 0, u"z"}});
    Scene scene;
    MapState state;
    std::ostringstream diagnostics;
    ReadLabelsFromBytes(Terrain::Nttr, plain, scene, state, 0, diagnostics);
    EXPECT_EQ(diagnostics.str(), "");
    ASSERT_EQ(scene.mapLabels.ChildCount(), 2u);
    EXPECT_EQ(scene.mapLabels.Child(0).Text(), c.text);
    EXPECT_EQ(scene.mapLabels.Child(1).Text(), u"z");
  }
}

TEST(LabelReader, EmptyFileLeavesNoLabelsAndCountsNone) {
  Scene scene;
  scene.mapLabels.AddChild(view::ObjectKind::FlatText);
  MapState state;
  state.MapLabelCount = 5;
  std::ostringstream diagnostics;
  ReadLabelsFromBytes(Terrain::Caucasus, {}, scene, state, 0, diagnostics);
  EXPECT_EQ(scene.mapLabels.ChildCount(), 0u);
  EXPECT_EQ(state.MapLabelCount, 0);
  EXPECT_EQ(diagnostics.str(), "");
}

// --- files -----------------------------------------------------------------------------------

TEST(MapFiles, LoadingNeverChangesTheScrambledFiles) {
  TempFolder folder;
  const std::string polygons = SquareQuad(1) + SquareQuad(3);
  const auto files = {
      folder.WriteMapFile(Terrain::Caucasus, kPolygonFileName, polygons),
      folder.WriteMapFile(Terrain::Caucasus, kPolylineFileName, Polylines({{0, 10, 2, 1, 2}, {0, 0, 0, 3, 4}})),
      folder.WriteMapFile(Terrain::Caucasus, kLabelFileName, Labels({{10, 1, 2, 0, u"Сухум"}})),
  };
  std::vector<std::string> before;
  for (const auto& file : files) before.push_back(base::ReadWholeFile(file));
  ASSERT_NE(before[0], polygons);  // stored scrambled

  EXPECT_EQ(UnscrambleMapFile(files.begin()[0], BuildShift()), polygons);
  for (int load = 0; load < 3; ++load) {
    Scene scene;
    MapState state;
    std::ostringstream diagnostics;
    ReadPolygonFile(Terrain::Caucasus, scene, state, BuildShift(), folder.Path());
    ReadPolylineFile(Terrain::Caucasus, scene, state, BuildShift(), folder.Path());
    ReadLabelFile(Terrain::Caucasus, scene, state, BuildShift(), 1, diagnostics, folder.Path());
    EXPECT_EQ(scene.areaMesh3.Vertices().size(), 4u);
    EXPECT_EQ(scene.mapLines.ChildCount(), 1u);
    EXPECT_EQ(scene.mapLabels.Child(0).Text(), u"Сухум");
  }
  std::size_t i = 0;
  for (const auto& file : files) EXPECT_EQ(base::ReadWholeFile(file), before[i++]) << file;
}

TEST(MapFiles, MissingFileNamesItsAbsolutePathAndLeavesTheSceneAlone) {
  using Reader = std::function<void(Scene&, MapState&)>;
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
  TempFolder folder;
  // Relative paths resolve against the current directory, which the message shows in full.
  test::ScopedCurrentPath inFolder(folder.Path());
  const auto base = std::filesystem::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scene scene;
    scene.areaMesh1.AddVertex({1, 1, 1});
    scene.mapLabels.AddChild(view::ObjectKind::FlatText);
    MapState state;
    const std::string expected = "Cannot open file \"" + (base / "QEL_NTTR" / c.file).string() +
                                 "\". No such file or directory";
    EXPECT_EQ(UserErrorText([&] { c.read(scene, state); }), expected);
    EXPECT_EQ(scene.areaMesh1.Vertices().size(), 1u);
    EXPECT_EQ(scene.mapLabels.ChildCount(), 1u);
    EXPECT_EQ(diagnostics.str(), "");
  }
}

TEST(MapFiles, NttrPolygonReaderSetsTheOffsetsEvenWhenItsFileIsMissing) {
  TempFolder folder;
  for (Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    Scene scene;
    MapState state;
    EXPECT_THROW(ReadPolygonFile(terrain, scene, state, BuildShift(), folder.Path()), base::UserError);
    EXPECT_EQ(state.MapOffsetX, terrain == Terrain::Nttr ? 450 : 0);
    EXPECT_EQ(state.MapOffsetY, terrain == Terrain::Nttr ? 640 : 0);
  }
}

}  // namespace
}  // namespace vostrell::maps
