#include "maps/markers.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/text_encoding.h"
#include "base/user_error.h"
#include "maps/map_test_support.h"
#include "maps/marker_file.h"
#include "telemetry/material_library.h"

namespace vostrell::maps {
namespace {

using test::TempFolder;
using test::TerrainName;
using view::Scene;
using view::SceneObject;
using view::Vec3;

constexpr std::size_t kUnitSprites = 1001;

// iconSprites as the loading sequence leaves it before the markers: the unit icon pool.
void AddUnitSprites(Scene& scene) {
  for (std::size_t i = 0; i < kUnitSprites; ++i) scene.iconSprites.AddChild(view::ObjectKind::Sprite);
}

MarkerEntry Airfield(double x, double y, int u, std::u16string name) {
  return {"airfield", x, y, u, u"RU " + name, u"RU line 2 " + name, u"EN " + name, u"EN line 2 " + name};
}

// Loads `file` as the terrain's AFB.ini.
void LoadFile(Terrain terrain, std::string_view file, Scene& scene, MarkerTables& tables, float viewScale = 1) {
  TempFolder folder;
  folder.WriteTextFile(terrain, kMarkerFileName, file);
  const auto& profile = ProfileOf(terrain);
  LoadMarkers(terrain, scene, tables, profile.offsetX, profile.offsetY, viewScale, folder.Path());
}

TEST(Markers, PlacesEachMarkerAsASpriteAfterTheUnitIcons) {
  struct Case {
    Terrain terrain;
    float viewScale;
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
    AddUnitSprites(scene);
    MarkerTables tables;
    LoadFile(c.terrain, EncodeMarkerFile({Airfield(10, 20, 90, u"Батуми"), {"no such material", 0, 0, -45, u"", u"", u"", u""}}),
             scene, tables, c.viewScale);
    ASSERT_EQ(tables.MarkerCount, 2);
    ASSERT_EQ(scene.iconSprites.ChildCount(), kUnitSprites + 2);
    const SceneObject& marker = *tables.MarkerSprites[0];
    EXPECT_EQ(&marker, &scene.iconSprites.Child(1001));
    EXPECT_EQ(marker.IndexInParent(), 1001);
    EXPECT_EQ(marker.Kind(), view::ObjectKind::Sprite);
    EXPECT_EQ(marker.Name(), "metki0");
    EXPECT_EQ(marker.Position(), c.position);
    EXPECT_EQ(marker.Rotation(), 90);
    EXPECT_EQ(marker.Width(), 25);
    EXPECT_EQ(marker.Height(), 25);
    EXPECT_EQ(marker.Material(), telemetry::FindMaterial("airfield"));
    EXPECT_TRUE(marker.Visible());
    EXPECT_TRUE(marker.Pickable());
    const SceneObject& second = *tables.MarkerSprites[1];
    EXPECT_EQ(second.Name(), "metki1");
    EXPECT_EQ(second.Material(), -1);
    EXPECT_EQ(second.Rotation(), -45);
    EXPECT_EQ(tables.MarkerSprites[2], nullptr);
  }
}

TEST(Markers, KeepsBothDescriptionLinesPerLanguage) {
  Scene scene;
  MarkerTables tables;
  LoadFile(Terrain::Caucasus, EncodeMarkerFile({Airfield(1, 2, 0, u"Кобулети")}), scene, tables);
  ASSERT_EQ(tables.MarkerCount, 1);
  // Pair k belongs to section 1000 + k; the element is the interface language.
  EXPECT_EQ(tables.MarkerTextLine1[1][0], u"EN Кобулети");
  EXPECT_EQ(tables.MarkerTextLine1[1][1], u"RU Кобулети");
  EXPECT_EQ(tables.MarkerTextLine2[1][0], u"EN line 2 Кобулети");
  EXPECT_EQ(tables.MarkerTextLine2[1][1], u"RU line 2 Кобулети");
  EXPECT_EQ(tables.MarkerTextLine1[0][0], u"");

  // A section without text keys (EncodeMarkerFile always writes them).
  Scene bare;
  MarkerTables bareTables;
  LoadFile(Terrain::Caucasus, "[SETUP]\nN=1\n[1001]\ntex=airfield\nx=1\ny=2\n", bare, bareTables);
  ASSERT_EQ(bareTables.MarkerCount, 1);
  for (const auto* lines : {&bareTables.MarkerTextLine1, &bareTables.MarkerTextLine2})
    EXPECT_EQ((*lines)[1], (std::array<std::u16string, 2>{u"0", u"0"}));
}

TEST(Markers, CountComesFromSetupKeptInOneByteAndAtMostAHundred) {
  struct Case {
    const char* setup;
    std::uint8_t count;
  } cases[] = {
      {"[SETUP]\nN=3\n", 3},     {"[SETUP]\nN=0x3\n", 3},  {"[setup]\n n = 2 \n", 2}, {"[SETUP]\nN=0\n", 0},
      {"[SETUP]\nN=abc\n", 0},   {"[OTHER]\nN=3\n", 0},     {"", 0},                    {"[SETUP]\nN=258\n", 2},
      {"[SETUP]\nN=256\n", 0},   {"[SETUP]\nN=150\n", 100}, {"[SETUP]\nN=-1\n", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    Scene scene;
    MarkerTables tables;
    LoadMarkersFromBytes(c.setup, scene, tables, 0, 0, 1);
    EXPECT_EQ(tables.MarkerCount, c.count);
    EXPECT_EQ(scene.iconSprites.ChildCount(), c.count);
    for (std::size_t i = 0; i < tables.MarkerSprites.size(); ++i)
      EXPECT_EQ(tables.MarkerSprites[i] != nullptr, i < c.count) << "slot " << i;
  }
}

TEST(Markers, MoreThanAHundredMarkersGiveTheFirstHundred) {
  std::vector<MarkerEntry> entries;
  for (int k = 1; k <= 120; ++k) entries.push_back(Airfield(k, -k, k, base::Utf8ToUtf16(std::to_string(k))));
  Scene scene;
  MarkerTables tables;
  LoadFile(Terrain::Nttr, EncodeMarkerFile(entries), scene, tables);
  ASSERT_EQ(tables.MarkerCount, 100);
  ASSERT_EQ(scene.iconSprites.ChildCount(), 100u);
  EXPECT_EQ(tables.MarkerSprites[99]->Name(), "metki99");
  EXPECT_EQ(tables.MarkerSprites[99]->Position(), (Vec3{550, 540, 0.205f}));
  EXPECT_EQ(tables.MarkerTextLine1[100][0], u"EN 100");
  EXPECT_EQ(tables.MarkerSprites[100], nullptr);
}

TEST(Markers, NoFileMeansNoMarkersAndClearsThePreviousTerrain) {
  TempFolder folder;  // no AFB.ini in it
  Scene scene;
  MarkerTables tables;
  LoadMarkersFromBytes(EncodeMarkerFile({Airfield(1, 2, 3, u"old")}), scene, tables, 0, 0, 1);
  ASSERT_EQ(tables.MarkerCount, 1);
  scene.iconSprites.DeleteChildren();  // as the loading sequence does before the unit icons
  EXPECT_NO_THROW(LoadMarkers(Terrain::Caucasus, scene, tables, -155, 465, 1, folder.Path()));
  EXPECT_EQ(tables.MarkerCount, 0);
  EXPECT_EQ(tables.MarkerSprites[0], nullptr);
  EXPECT_EQ(tables.MarkerTextLine1[1][0], u"");
  EXPECT_EQ(scene.iconSprites.ChildCount(), 0u);
}

TEST(Markers, CoordinateThatIsNoNumberStopsTheLoadAfterTheMarkersBefore) {
  struct Case {
    const char* key;
    const char* value;
    std::string message;
  } cases[] = {
      {"x", "12,5", "'12,5' is not a valid floating point value"},
      {"y", "", "'' is not a valid floating point value"},
      {"x", "1e", "'1e' is not a valid floating point value"},
      {"y", "inf", "'inf' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    const std::string bad = std::string(c.key) + "=" + c.value + "\n";
    const std::string file = "[SETUP]\nN=3\n[1001]\nx=1\ny=2\nstr1EN=first\n[1002]\n" +
                             (c.key == std::string("x") ? bad + "y=4\n" : "x=3\n" + bad) + "[1003]\nx=5\ny=6\n";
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
    EXPECT_EQ(tables.MarkerCount, 2);
    EXPECT_EQ(tables.MarkerSprites[0]->Position(), (Vec3{1, 2, 0.205f}));
    EXPECT_EQ(tables.MarkerSprites[1]->Name(), "metki1");
    EXPECT_EQ(tables.MarkerTextLine1[1][0], u"");  // texts come after all sprites
  }
}

TEST(Markers, ReadsRussianTextsInEveryEncodingOfTheFile) {
  const std::u16string kRussian = u"Батуми UGSB";
  const std::string utf8 = "[SETUP]\r\nN=1\r\n[1001]\r\nx=1.5\r\ny=-2\r\nstr1=Батуми UGSB\r\n";
  auto utf16 = [&](bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : base::Utf8ToUtf16(utf8)) {
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16LE", utf16(false)},
      {"UTF-16BE", utf16(true)},
      {"Windows-1251", "[SETUP]\nN=1\n[1001]\nx=1.5\ny=-2\nstr1=\xC1\xE0\xF2\xF3\xEC\xE8 UGSB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    MarkerTables tables;
    LoadFile(Terrain::Caucasus, c.file, scene, tables);
    ASSERT_EQ(tables.MarkerCount, 1);
    EXPECT_EQ(tables.MarkerSprites[0]->Position(), (Vec3{-153.5f, 463, 0.205f}));
    EXPECT_EQ(tables.MarkerTextLine1[1][1], kRussian);
  }
}

TEST(MarkerFile, TextsAndPositionsSurviveARoundTrip) {
  const std::vector<MarkerEntry> entries = {
      {"airfield", 617.309, -355.74, -130, u"Батуми UGSB", u"Превышение 10 м, ВПП 13/31 2500 м", u"Batumi UGSB",
       u"Elev 10 m, RWY 13/31 2500 m"},
      {"heli1", -17.352, -398.089, 0x7FFFFFFF, u"  blanks around  ", u"\"quoted\"", u"'single'", u""},
      {"", 1e-7, 123456789.125, -1, u"a=b;c [d]", u"\t", u"✈ 🛫", u"x"},
  };
  const std::string file = EncodeMarkerFile(entries);
  Scene scene;
  MarkerTables tables;
  LoadMarkersFromBytes(file, scene, tables, 0, 0, 1);
  ASSERT_EQ(tables.MarkerCount, entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const MarkerEntry& e = entries[i];
    const SceneObject& sprite = *tables.MarkerSprites[i];
    EXPECT_EQ(sprite.Material(), telemetry::FindMaterial(e.tex));
    EXPECT_EQ(sprite.Position(), (Vec3{static_cast<float>(e.x), static_cast<float>(e.y), 0.205f}));
    EXPECT_EQ(sprite.Rotation(), static_cast<float>(e.u));
    EXPECT_EQ(tables.MarkerTextLine1[i + 1][0], e.str1EN);
    EXPECT_EQ(tables.MarkerTextLine1[i + 1][1], e.str1);
    EXPECT_EQ(tables.MarkerTextLine2[i + 1][0], e.str2EN);
    EXPECT_EQ(tables.MarkerTextLine2[i + 1][1], e.str2);
  }
  EXPECT_EQ(file.substr(0, 16), "[SETUP]\r\nN=3\r\n\r\n");
  EXPECT_NE(file.find("[1001]\r\ntex=airfield\r\nx=617.309\r\ny=-355.74\r\nu=-130\r\n"), std::string::npos);
}

TEST(MarkerFile, RefusesWhatTheFileCannotCarry) {
  const MarkerEntry ok = Airfield(1, 2, 3, u"ok");
  std::vector<std::function<void(MarkerEntry&)>> spoilers = {
      [](MarkerEntry& e) { e.x = std::numeric_limits<double>::quiet_NaN(); },
      [](MarkerEntry& e) { e.y = std::numeric_limits<double>::infinity(); },
      [](MarkerEntry& e) { e.str2 = u"two\nlines"; },
      [](MarkerEntry& e) { e.str1EN = u"carriage\rreturn"; },
      [](MarkerEntry& e) { e.tex = "air\nfield"; },
  };
  EXPECT_NO_THROW(EncodeMarkerFile({ok}));
  for (std::size_t i = 0; i < spoilers.size(); ++i) {
    MarkerEntry bad = ok;
    spoilers[i](bad);
    EXPECT_THROW(EncodeMarkerFile({ok, bad}), std::invalid_argument) << "case " << i;
  }
}

}  // namespace
}  // namespace vostrell::maps
