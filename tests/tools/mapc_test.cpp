/*
 * Tests the terrain compiler from its single steps up to the finished files. The first tests feed
 * small tables to the projection, cell merging, line, text, label, name and unit type functions.
 * The next group writes the extracts built by MiniTerrain into a TempFolder, runs CompileTerrain
 * on them and reads the output back through Plain and the map decoders, including runs that must
 * fail without touching earlier output. One test starts the command-line program and checks its
 * exit codes. The last tests read the terrain folders kept in the source tree and compile no
 * terrain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "airfields.h"
#include "area_raster.h"
#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "base/text_encoding.h"
#include "labels.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "maps/terrain_profile.h"
#include "polylines.h"
#include "projection.h"
#include "recipe.h"
#include "russian_names.h"
#include "terrain_compiler.h"
#include "text_input.h"
#include "unit_types.h"
#include "view/scene.h"
#include "view/terrain_scene.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

// A PROJ string: x_0 and y_0 are in metres, while the map points the tests expect from Projection
// are in km. Longitude 33 is the meridian along which grid north and true north agree; the heading
// test builds on it.
const std::string kCaucasusFrame =
    "+proj=tmerc +lat_0=0 +lon_0=33 +k_0=0.9996 +x_0=-99516.9999999732 +y_0=-4998114.999999984 +ellps=WGS84";
const std::string kNttrFrame =
    "+proj=tmerc +lat_0=0 +lon_0=-117 +k_0=0.9996 +x_0=-193996.80999964548 +y_0=-4410028.063999966 "
    "+ellps=WGS84";

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  // The counter separates folders made by one test, such as those of a case loop, and the test
  // name those of different tests. Outside a running test there is no test info, hence the
  // fallback name.
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        "vostrell-mapc-" + std::string(info ? info->name() : "test") + "-" + std::to_string(counter++);
    for (char& c : name) {
      // Names of parameterised tests contain slashes, which would turn the one folder name into
      // nested folders.
      if (c == '/') c = '_';
    }
    path_ = fs::temp_directory_path() / name;
    // The counter starts at 0 in each process, so a run that was cut short can have left a folder
    // of the same name; its files must not mix with the new ones.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error code overload keeps a failed removal, for example of a file still open, from
    // throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would name the same folder, and the first of the two destroyed would delete it under
  // the other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void WriteText(const fs::path& file, const std::string& text) { base::WriteFileAtomically(file, text); }

std::string Decimal(double v) {
  char buf[32];
  // to_chars gives the shortest text that reads back as the same double, with a point whatever the
  // locale; 32 characters are enough for that. It writes no terminating zero, so the string is cut
  // at res.ptr.
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// The three map .dat files are stored scrambled, and the decoders expect the bytes this returns.
// AFB.ini and techniks.dat are read directly with ReadWholeFile instead.
std::string Plain(const fs::path& file) {
  std::string bytes = base::ReadWholeFile(file);
  maps::UnscrambleBytes(bytes, maps::BuildShift());
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Projection

TEST(Projection, MatchesTheSimulationFramesAtTheirCheckPoints) {
  struct Case {
    const char* name;
    const std::string& frame;
    LonLat at;
    MapPoint expected;  // km, from cs2cs
  } cases[] = {
      {"Batumi", kCaucasusFrame, {41.5994, 41.6103}, {617.309, -355.740}},
      {"Nellis", kNttrFrame, {-115.0343, 36.2362}, {-17.352, -398.089}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Projection p(c.frame);
    const MapPoint m = p.Forward(c.at);
    EXPECT_NEAR(m.x, c.expected.x, 0.001);
    EXPECT_NEAR(m.y, c.expected.y, 0.001);
    const LonLat back = p.Inverse(m);
    EXPECT_NEAR(back.lon, c.at.lon, 1e-9);
    EXPECT_NEAR(back.lat, c.at.lat, 1e-9);
  }
}

TEST(Projection, RejectsTextThatIsNoOperation) {
  EXPECT_THROW(Projection("+proj=nonsense +lon_0=1"), std::runtime_error);
  EXPECT_THROW(Projection("+proj=longlat +ellps=WGS84 +type=crs"), std::runtime_error);
}

TEST(Projection, GridHeadingDiffersFromTrueHeadingByTheMeridianConvergence) {
  const Projection p(kCaucasusFrame);
  struct Case {
    LonLat at;
    double trueHeading;
  } cases[] = {
      {{33.0, 42.0}, 0}, {{33.0, 42.0}, 131}, {{41.6, 41.6}, 0}, {{41.6, 41.6}, 250}, {{45.0, 44.0}, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.lon) + " " + std::to_string(c.trueHeading));
    // Transverse Mercator turns grid north by atan(tan(lon - lon_0) sin(lat)) on the sphere; the
    // ellipsoid differs from that by hundredths of a degree here.
    const double rad = std::numbers::pi / 180.0;
    // Worked for 45 E, 44 N: the point is 12 degrees from the meridian, tan 12 x sin 44 is 0.1477,
    // and its atan is about 8.4 degrees, so a true heading of 90 becomes a grid heading near 81.6.
    const double convergence = std::atan(std::tan((c.at.lon - 33.0) * rad) * std::sin(c.at.lat * rad)) / rad;
    double expected = std::fmod(c.trueHeading - convergence + 360.0, 360.0);
    const double got = GridHeading(p, c.at, c.trueHeading);
    double diff = std::abs(got - expected);
    diff = std::min(diff, 360.0 - diff);
    EXPECT_LT(diff, 0.05) << "got " << got << ", expected " << expected;
  }
}

// ---------------------------------------------------------------------------------------------
// Pieces

TEST(AreaRaster, MergesEqualCellsIntoRowRunsAndRunsIntoTallerQuads) {
  struct Case {
    const char* name;
    int columns, rows;
    std::vector<CellClass> classes;  // row by row from the bottom
    // Kinds from the lowest up. A kind listed here also covers the cells of those listed after it:
    // with 1, 2 the bottom row 1 2 2 0 gives kind 1 from x = 0 to 3 and kind 2 from 1 to 3. With
    // an empty list a kind covers just its own cells.
    std::vector<int> stack;
    // A quad is kind, x0, y0, x1, y1, with the bounds on cell edges: 1, 1, 0, 3, 2 is columns 1
    // and 2 over both rows, joined because the runs of the two rows are equal.
    std::vector<Quad> expected;  // in cells (cell size 1, origin 0)
  } cases[] = {
      {"one block", 3, 2, {0, 1, 1, /**/ 0, 1, 1}, {}, {{1, 1, 0, 3, 2}}},
      {"stacked kinds cover the kinds above them",
       4,
       3,
       {1, 2, 2, 0, /**/ 1, 2, 2, 2, /**/ 1, 1, 0, 2},
       {1, 2},
       {{1, 0, 0, 3, 1},
        {1, 0, 1, 4, 2},
        {1, 0, 2, 2, 3},
        {1, 3, 2, 4, 3},
        {2, 1, 0, 3, 1},
        {2, 1, 1, 4, 2},
        {2, 3, 2, 4, 3}}},
      {"unstacked kinds stay apart",
       3,
       1,
       {1, 2, 1},
       {},
       {{1, 0, 0, 1, 1}, {1, 2, 0, 3, 1}, {2, 1, 0, 2, 1}}},
      {"nothing", 2, 2, {0, 0, 0, 0}, {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellGrid grid;
    grid.columns = c.columns;
    grid.rows = c.rows;
    grid.classes = c.classes;
    // Quads are compared as sorted tuples, since the order in which MergeCells returns them is not
    // part of what is tested.
    auto key = [](const Quad& q) { return std::make_tuple(q.kind, q.x0, q.y0, q.x1, q.y1); };
    auto got = MergeCells(grid, c.stack);
    std::vector<std::tuple<int, double, double, double, double>> gotKeys, expectedKeys;
    for (const auto& q : got) gotKeys.push_back(key(q));
    for (const auto& q : c.expected) expectedKeys.push_back(key(q));
    std::sort(gotKeys.begin(), gotKeys.end());
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(gotKeys, expectedKeys);
  }
}

TEST(Polylines, ClipSplitsALineWhereItLeavesTheBox) {
  const Box box{0, 0, 10, 10};
  // Stands for a point the projection could not place. The expected parts stop before it and start
  // again after it, so no segment is drawn across the gap.
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Polyline line;
    // One entry for each stretch inside the box, in the direction of travel: the leg from (5, 5)
    // to (5, 15) is cut at (5, 10). A line wholly outside gives an empty list, not an empty part.
    std::vector<Polyline> expected;
  } cases[] = {
      {"inside", {{1, 1}, {2, 2}, {3, 1}}, {{{1, 1}, {2, 2}, {3, 1}}}},
      {"crossing", {{-5, 5}, {15, 5}}, {{{0, 5}, {10, 5}}}},
      {"out and back in", {{5, 5}, {5, 15}, {6, 15}, {6, 5}}, {{{5, 5}, {5, 10}}, {{6, 10}, {6, 5}}}},
      {"outside", {{-5, -5}, {-1, -1}}, {}},
      {"a point that cannot be projected breaks the line",
       {{1, 1}, {2, 1}, {nan, nan}, {3, 1}, {4, 1}},
       {{{1, 1}, {2, 1}}, {{3, 1}, {4, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = ClipPolyline(c.line, box);
    ASSERT_EQ(parts.size(), c.expected.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      ASSERT_EQ(parts[i].size(), c.expected[i].size());
      for (std::size_t k = 0; k < parts[i].size(); ++k) {
        EXPECT_NEAR(parts[i][k].x, c.expected[i][k].x, 1e-12);
        EXPECT_NEAR(parts[i][k].y, c.expected[i][k].y, 1e-12);
      }
    }
  }
}

TEST(Polylines, SimplifyDropsOnlyPointsWithinTheTolerance) {
  const Polyline line{{0, 0}, {1, 0.01}, {2, 0}, {3, 1}, {4, 0}};
  const Polyline thinned = Simplify(line, 0.05);
  ASSERT_EQ(thinned.size(), 4u);
  EXPECT_EQ(thinned[1].x, 2);
  EXPECT_EQ(Simplify(line, 0).size(), line.size());
  EXPECT_EQ(Simplify(line, 5).size(), 2u);
}

TEST(TextInput, Utf8ToUtf16AcceptsOnlyWellFormedText) {
  struct Case {
    // Malformed text gives nullopt, not a shortened or patched string. U+1F600 does not fit in 16
    // bits, so its expected text is a surrogate pair of two units; a surrogate written directly in
    // UTF-8 is refused.
    std::string utf8;
    std::optional<std::u16string> expected;
  } cases[] = {
      {"Batumi", u"Batumi"},          {"Батуми", u"Батуми"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\xAF", std::nullopt},      // overlong
      {"\xD0", std::nullopt},          // cut off
      {"\x80", std::nullopt},          // lone continuation byte
      {"\xED\xA0\x80", std::nullopt},  // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
}

TEST(Labels, PlacementMovesOrDropsLabelsThatWouldOverlap) {
  LabelRules rules;
  rules.scale = 0.1;
  rules.offset = 2;
  // A size-10 label is 11 km high at the default zoom; "Abc" is about 20 km wide.
  auto request = [](double x, double y, double rank) {
    LabelRequest r;
    r.at = {x, y};
    r.size = 10;
    r.english = u"Abc";
    // Requests are placed from the highest rank down, whatever their order in the list, so a
    // better-ranked label takes its place first.
    r.rank = rank;
    return r;
  };
  struct Case {
    const char* name;
    std::vector<LabelRequest> requests;
    // A marker makes a free side preferred but cannot drop a label. At (20, 0) it lies in the
    // right-hand span 2 to 22.46 and the label goes left; the big one at the place itself leaves
    // no better side, and the label stays on the right.
    std::vector<SoftObstacle> obstacles;
    // Starts are left ends. The width is 0.62 x 11 x 3 letters = 20.46 km, so in the second case
    // rank 2 takes 12 to 32.46. The other label would span 2 to 22.46 on the right and overlap, so
    // it goes left, from -22.46 to -2.
    std::vector<MapPoint> expectedStarts;  // in rank order
  } cases[] = {
      {"apart", {request(0, 0, 2), request(0, 100, 1)}, {}, {{2, 0}, {2, 100}}},
      {"the lower rank moves to the left",
       {request(0, 0, 1), request(10, 0, 2)},
       {},
       {{12, 0}, {-2 - 0.62 * 11 * 3, 0}}},
      {"no free place: dropped",
       {request(0, 0, 5), request(-30, 0, 4), request(0, 13, 3), request(0, -13, 2), request(1, 0, 1)},
       {},
       {{2, 0}, {-28, 0}, {2, 13}, {2, -13}}},
      {"a marker is avoided when a free side exists",
       {request(0, 0, 1)},
       {{{20, 0}, 12.5}},
       {{-2 - 0.62 * 11 * 3, 0}}},
      {"a marker never costs a label", {request(0, 0, 1)}, {{{0, 0}, 40}}, {{2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t dropped = 0;
    const auto records = PlaceLabels(c.requests, rules, c.obstacles, &dropped);
    ASSERT_EQ(records.size(), c.expectedStarts.size());
    // A request ends up either as a placed label or in the dropped count. In the crowded case the
    // last one would span 3 to 23.46 or -21.46 to -1, and both meet labels already there: four
    // records, one dropped.
    EXPECT_EQ(dropped, c.requests.size() - c.expectedStarts.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_NEAR(records[i].x, c.expectedStarts[i].x, 1e-9) << i;
      EXPECT_NEAR(records[i].y, c.expectedStarts[i].y, 1e-9) << i;
    }
  }
}

TEST(RussianNames, YoIsWrittenAsYe) {
  struct Case {
    std::u16string text, expected;
  } cases[] = {
      {u"Будённовск", u"Буденновск"},
      {u"Кущёвская", u"Кущевская"},
      {u"Ёлкино", u"Елкино"},
      {u"ЁЖИКИ-ЁЛКИ", u"ЕЖИКИ-ЕЛКИ"},
      {u"Сочи", u"Сочи"},
      {u"Sochi ё", u"Sochi е"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.text));
    // Compared as UTF-8, so that a failure prints readable text instead of a list of code units.
    EXPECT_EQ(base::Utf16ToUtf8(WithoutYo(c.text)), base::Utf16ToUtf8(c.expected));
  }
}

TEST(RussianNames, DrawableCyrillicHasNoLatinLetterAndNothingBeyondTheFont) {
  struct Case {
    // The rows ask for at least one Cyrillic letter and, beside Cyrillic, just ASCII characters
    // that are no letters, such as digits, spaces, hyphens and brackets. One Latin letter is
    // enough to refuse the text.
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"Сочи", true},
      {u"Ростов-на-Дону", true},
      {u"Минеральные Воды 2", true},
      {u"Старый Малгобек (пос.)", true},
      {u"Sochi", false},
      {u"Сочи (Sochi)", false},
      {u"Будённовск", false},  // ё lies beyond я, the font's last glyph
      {u"ГӀалгӀай", false},    // palochka
      {u"Çayeli", false},
      {u"Сочи\u00A02", false},  // no-break space: not ASCII
      {u"- 2", false},          // no Cyrillic letter
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDrawableCyrillic(c.text), c.expected) << base::Utf16ToUtf8(c.text);
}

TEST(RussianNames, TurkishPlacesAndNamesWithTurkicLettersAreReadAsTurkic) {
  struct Case {
    // TR decides on its own, even for plain ASCII such as Alaca. For the other countries the
    // letters decide: Ağdam and Gəncə contain Turkic ones, while Shamkhor from AZ has none and is
    // read as an English romanisation.
    const char* country;
    std::u16string name;
    LatinSpelling expected;
  } cases[] = {
      {"TR", u"Alaca", LatinSpelling::Turkic},     {"TR", u"Çayeli", LatinSpelling::Turkic},
      {"AZ", u"Ağdam", LatinSpelling::Turkic},     {"AZ", u"Shamkhor", LatinSpelling::Romanised},
      {"GE", u"Batumi", LatinSpelling::Romanised}, {"RU", u"Budyonnovsk", LatinSpelling::Romanised},
      {"GE", u"Gəncə", LatinSpelling::Turkic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpellingOf(c.country, c.name), c.expected) << c.country << " " << base::Utf16ToUtf8(c.name);
  }
}

TEST(RussianNames, LatinNamesAreSpeltInCyrillic) {
  constexpr LatinSpelling kTurkic = LatinSpelling::Turkic;
  constexpr LatinSpelling kRomanised = LatinSpelling::Romanised;
  struct Case {
    std::u16string name;
    // The same letters are read differently: kh is one sound in the romanised Akhaltsikhe (х) but
    // two letters in the Turkic Akhisar (кх), and a Turkic c is дж, as in Alaca.
    LatinSpelling spelling;
    std::u16string expected;
  } cases[] = {
      // Turkish and Azerbaijani letters.
      {u"Beşikdüzü", kTurkic, u"Бешикдюзю"},
      {u"Çayeli", kTurkic, u"Чайели"},  // y before e after a vowel: йе
      {u"Alaca", kTurkic, u"Аладжа"},   // c
      {u"Pasinler", kTurkic, u"Пасинлер"},
      {u"Iğdır", kTurkic, u"Игдыр"},
      {u"İsmayıllı", kTurkic, u"Исмайыллы"},
      {u"Vezirköprü", kTurkic, u"Везиркепрю"},  // ö after a consonant: ё, written е
      {u"Ödemiş", kTurkic, u"Эдемиш"},
      {u"Erzurum", kTurkic, u"Эрзурум"},    // e at the start: э
      {u"Kocaeli", kTurkic, u"Коджаэли"},   // e after a vowel: э
      {u"Konya", kTurkic, u"Конья"},        // y after a consonant: soft sign
      {u"Ünye", kTurkic, u"Юнье"},
      {u"Yenice", kTurkic, u"Енидже"},
      {u"Yozgat", kTurkic, u"Йозгат"},
      {u"Göyçay", kTurkic, u"Гейчай"},
      {u"Cəlilabad", kTurkic, u"Джалилабад"},  // ə
      {u"Zaqatala", kTurkic, u"Загатала"},     // Azerbaijani q
      {u"Xaçmaz", kTurkic, u"Хачмаз"},
      {u"Akhisar", kTurkic, u"Акхисар"},  // no English digraphs in Turkish
      {u"ŞEBİNKARAHİSAR", kTurkic, u"ШЕБИНКАРАХИСАР"},
      {u"Şebin Karahisar", kTurkic, u"Шебин Карахисар"},
      // English romanisations.
      {u"Tovuz", kRomanised, u"Товуз"},
      {u"Budyonnovsk", kRomanised, u"Буденновск"},  // yo after a consonant: ё, written е
      {u"Timashyovsk", kRomanised, u"Тимашевск"},
      {u"Kushchyovskaya", kRomanised, u"Кущевская"},  // shch, ya
      {u"Zheleznovodsk", kRomanised, u"Железноводск"},
      {u"Akhaltsikhe", kRomanised, u"Ахалцихе"},  // kh, ts
      {u"Vagharshapat", kRomanised, u"Вагаршапат"},  // gh
      {u"Nakhchivan", kRomanised, u"Нахчиван"},  // ch
      {u"Yerevan", kRomanised, u"Ереван"},
      {u"Georgiyevsk", kRomanised, u"Георгиевск"},
      {u"Yoshkar-Ola", kRomanised, u"Йошкар-Ола"},
      {u"Yuzhno-Sukhokumsk", kRomanised, u"Южно-Сухокумск"},
      {u"Gyumri", kRomanised, u"Гюмри"},
      {u"Groznyy", kRomanised, u"Грозный"},
      {u"Stantsiya Novyy Afon", kRomanised, u"Станция Новый Афон"},
      {u"Jalilabad", kRomanised, u"Джалилабад"},
      {u"Xankandi", kRomanised, u"Ханканди"},
      {u"Ts\u2019khinvali", kRomanised, u"Цхинвали"},  // apostrophes mark ejectives: left out
      {u"Tq'ibuli", kRomanised, u"Ткибули"},
      {u"Pārsābād", kRomanised, u"Парсабад"},  // accents
      {u"Ozurgeti 2", kRomanised, u"Озургети 2"},
      {u"Sukhumi\u2013Gulripshi", kRomanised, u"Сухуми-Гулрипши"},  // en dash
      {u"Batumi\u2122", kRomanised, u"Батуми"},  // beyond the font: left out
      {u"Ёлки-Sochi", kRomanised, u"Елки-Сочи"},  // Cyrillic stays, ё written е
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.name));
    const std::u16string cyrillic = TransliterateToCyrillic(c.name, c.spelling);
    EXPECT_EQ(base::Utf16ToUtf8(cyrillic), base::Utf16ToUtf8(c.expected));
    // The compiler uses this spelling where it has no usable Russian name, so the result itself
    // has to pass the check for drawable text.
    EXPECT_TRUE(IsDrawableCyrillic(cyrillic));
  }
}

TEST(UnitTypes, RecordsNameTheOwnMaterialOfTheirStem) {
  TempFolder folder;
  const fs::path table = folder.Path() / "types.txt";
  // Comment and blank lines give no record, fields may be separated by runs of spaces or a tab,
  // and the last field may contain spaces, so these six lines give four records.
  WriteText(table,
            "# comment\n"
            "1 1 1 aviaA air  Fighter\n"
            "\n"
            "2 2 2 heli heli\tTransport\n"
            "10 1 1 dbrm beacon  Radio beacon\n"
            "17 105 300 pnzC aaa Gun\n");
  const auto records = ReadUnitTypes(table);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].material, 19);   // aviaA0
  EXPECT_EQ(records[1].material, 4);    // heli0
  EXPECT_EQ(records[2].material, 139);  // dbrm, then majak2 and majak3 for red and blue
  EXPECT_EQ(records[3].material, 136);  // pnzC0
  const std::string bytes = telemetry::EncodeUnitTypeRecords(records);
  ASSERT_EQ(bytes.size(), 32u);
  // Four 16-bit numbers, low byte first: the three code numbers and the material. The last record,
  // 17 105 300 with material 136, is 11 00, 69 00, 2C 01, 88 00; 300 needs both bytes. The
  // explicit length keeps the zero bytes in the expected string.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\x00\x01\x00\x01\x00\x13\x00", 8));
  EXPECT_EQ(bytes.substr(24, 8), std::string("\x11\x00\x69\x00\x2C\x01\x88\x00", 8));
}

// ---------------------------------------------------------------------------------------------
// A tiny terrain around Batumi, compiled from hand-made extracts.

// Land east of 41.55 E with a lake cell; relief rises 8 m per 0.001 degree eastward from the
// coast, so lowland, mountain and high-mountain bands run north-south.
constexpr double kCoastLon = 41.55;
// 41.60 E gives 400, 41.70 E 1200 and 41.85 E 2400, one probe in each relief band: the recipe's
// limits 600 and 2000 are reached at 41.625 E and 41.80 E. West of the coast the value is
// negative.
double ReliefAt(double lon) { return (lon - kCoastLon) * 8000.0; }

// A point on the runway axis of Batumi, `km` along grid heading 131 degrees.
LonLat RunwayEnd(const Projection& p, double km) {
  const double h = 131.0 * std::numbers::pi / 180.0;
  // Headings run clockwise from grid north, so the sine gives the step east (x) and the cosine the
  // step north (y). For km = 1.25 that is 0.94 east and 0.82 south of the airfield point.
  return p.Inverse({617.309 + km * std::sin(h), -355.740 + km * std::cos(h)});
}

// Returns file name to file text, by value, so a test can replace or extend single inputs before
// WriteAll. The line counts matter: the error tests expect the first line added to the recipe to
// be 27 and to the mask 151.
std::map<std::string, std::string> MiniTerrain() {
  std::map<std::string, std::string> files;
  // File names are relative to the recipe, which lets the whole set go into a fresh folder.
  // labels.class reads as least population, size, English kind and Russian kind: Kobuleti with
  // 20000 falls in the second class, size 10, kinds 3 and 2.
  files["mini.recipe"] =
      "# a tiny terrain around Batumi\n"
      "name = Mini\n"
      "projection = " +
      kCaucasusFrame +
      "\n"
      "clip = 595 -375 640 -330\n"
      "area.cell = 1\n"
      "area.mask = mask.xyz\n"
      "area.relief = relief.xyz\n"
      "area.ocean = none\n"
      "area.lake = none\n"
      "area.land = 1\n"
      "area.relief_class = 600 2\n"
      "area.relief_class = 2000 3\n"
      "area.stack = 1 2 3\n"
      "line.rivers = rivers.txt 0 10\n"
      "line.borders = borders.txt 12 7.5\n"
      "labels.places = places.tsv\n"
      "labels.translations = names_ru.tsv\n"
      "labels.skip_codes = PPLX\n"
      "labels.class = 100000 12 0 1\n"
      "labels.class = 10000 10 3 2\n"
      "labels.offset = 2\n"
      "labels.declutter = no\n"
      "airfields.list = airfields.txt\n"
      "airfields.airports = airports.tsv\n"
      "airfields.runways = runways.tsv\n"
      "unit_types = types.txt\n";
  std::string mask, relief;
  // A grid of 15 by 10 points, 0.05 degrees apart, from 41.30 to 42.00 E and 41.40 to 41.85 N,
  // which makes 150 rows.
  for (int i = 0; i <= 14; ++i) {
    for (int j = 0; j <= 9; ++j) {
      const double lon = 41.30 + 0.05 * i, lat = 41.40 + 0.05 * j;
      // Compared with a tolerance because 41.30 + 0.05 * i need not be the exact double for 41.75;
      // the coast test below subtracts 1e-9 for the same reason.
      const bool lake = std::abs(lon - 41.75) < 1e-9 && std::abs(lat - 41.70) < 1e-9;
      // 0 is sea, 1 land and 2 lake, matching the recipe's area.ocean, area.land and area.lake;
      // the single lake point is i = 9, j = 6.
      const int level = lake ? 2 : lon >= kCoastLon - 1e-9 ? 1 : 0;
      mask += Decimal(lon) + "\t" + Decimal(lat) + "\t" + std::to_string(level) + "\n";
      relief += Decimal(lon) + " " + Decimal(lat) + " " + Decimal(ReliefAt(lon)) + "\n";
    }
  }
  files["mask.xyz"] = mask;
  files["relief.xyz"] = relief;
  // Longitude comes first here and > starts a new line. Of the three lines the second, at 45 N,
  // lies outside the box and vanishes, while the third leaves and returns and becomes two, so
  // three river lines reach the output.
  files["rivers.txt"] =
      "> crossing the box from west to east\n"
      "41.20\t41.62\n"
      "42.10\t41.62\n"
      "> outside\n"
      "41.5\t45.0\n"
      "41.6\t45.0\n"
      "> leaves the box to the north and comes back\n"
      "41.60\t41.70\n"
      "41.60\t42.50\n"
      "41.70\t42.50\n"
      "41.70\t41.70\n";
  files["borders.txt"] = "41.65 41.50\n41.75 41.55\n";
  // Latitude comes before longitude here. Two of the five rows give labels: Makhinjauri is below
  // the smallest class limit of 10000, Batumi Old Town has the skipped code PPLX, and Faraway at
  // 43 N lies north of the box.
  files["places.tsv"] =
      "615532\tBatumi\tBatumi\t41.64163\t41.63593\tPPLA\tGE\t152839\n"
      "613607\tKobuleti\tKobuleti\t41.82143\t41.77921\tPPL\tGE\t20000\n"
      "999001\tMakhinjauri\tMakhinjauri\t41.67\t41.68\tPPL\tGE\t5000\n"
      "999002\tBatumi Old Town\tBatumi Old Town\t41.65\t41.63\tPPLX\tGE\t50000\n"
      "999003\tFaraway\tFaraway\t43.0\t41.6\tPPL\tGE\t90000\n";
  files["names_ru.tsv"] = "615532\tБатуми\n613607\tKobuleti-Latin\n999003\tДалеко\n";
  files["airports.tsv"] = "UGSB\t41.6103\t41.5994\t105\tBatumi International Airport\n";
  const Projection p(kCaucasusFrame);
  // The ends lie 1.25 km on both sides of the airfield point, so the heading between them is 131
  // degrees in the map frame.
  const LonLat a = RunwayEnd(p, -1.25), b = RunwayEnd(p, 1.25);
  // The first runway is the shorter one and has empty threshold fields, yet still ten fields in
  // its row. The second has 8202 feet, which is 2500 m, and wins.
  files["runways.tsv"] =
      "UGSB\t4000\t04\t\t\t40\t22\t\t\t220\n"
      "UGSB\t8202\t13\t" +
      Decimal(a.lat) + "\t" + Decimal(a.lon) + "\t131\t31\t" + Decimal(b.lat) + "\t" + Decimal(b.lon) +
      "\t311\n";
  // Fields are separated by bars, and a hyphen means there is no code. The first row takes its
  // data from the extracts; HAND-1 is in neither extract, so it brings its own position, runway,
  // true heading and elevation.
  files["airfields.txt"] =
      "# test list\n"
      "UGSB | UGSB | Batumi | Батуми\n"
      "HAND-1 | - | Kobuleti | Кобулети | lat=41.9291 lon=41.8635 rwy=07/25 hdg=76 elev_m=18\n";
  files["types.txt"] = "1 1 1 aviaA air  Fighter\n10 1 1 dbrm beacon  Beacon\n";
  return files;
}

void WriteAll(const fs::path& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) WriteText(folder / name, text);
}

// Which kinds' quads cover a map point.
std::set<int> KindsAt(const std::vector<maps::PolygonRecord>& polygons, MapPoint p) {
  std::set<int> kinds;
  for (std::size_t i = 0; i + 3 < polygons.size(); i += 4) {
    double x0 = polygons[i].x, x1 = x0, y0 = polygons[i].y, y1 = y0;
    for (std::size_t k = 1; k < 4; ++k) {
      x0 = std::min(x0, polygons[i + k].x);
      x1 = std::max(x1, polygons[i + k].x);
      y0 = std::min(y0, polygons[i + k].y);
      y1 = std::max(y1, polygons[i + k].y);
    }
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) kinds.insert(static_cast<int>(polygons[i].kind));
  }
  return kinds;
}

class MiniTerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteAll(folder_.Path(), MiniTerrain());
    out_ = folder_.Path() / "QEL_MINI";
    summary_ = CompileTerrain(folder_.Path() / "mini.recipe", out_);
  }
  TempFolder folder_;
  fs::path out_;
  CompileSummary summary_;
  const Projection projection_{kCaucasusFrame};
};

TEST_F(MiniTerrainTest, AreasDecodeAsAxisAlignedQuadsOfTheReliefClasses) {
  const auto polygons = maps::DecodePolygonRecords(Plain(out_ / "allpolygons.dat"));
  ASSERT_FALSE(polygons.empty());
  ASSERT_EQ(polygons.size() % 4, 0u);
  EXPECT_EQ(polygons.size() / 4, summary_.quads);
  const Box clip{595, -375, 640, -330};
  for (std::size_t i = 0; i < polygons.size(); i += 4) {
    const auto& c = polygons;
    // Counter-clockwise rectangle corners, one kind.
    EXPECT_TRUE(c[i].kind == c[i + 1].kind && c[i].kind == c[i + 2].kind && c[i].kind == c[i + 3].kind);
    EXPECT_TRUE(c[i].y == c[i + 1].y && c[i + 1].x == c[i + 2].x && c[i + 2].y == c[i + 3].y &&
                c[i + 3].x == c[i].x && c[i].x < c[i + 1].x && c[i + 1].y < c[i + 2].y)
        << "quad " << i / 4;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(clip.Contains(c[i + k].x, c[i + k].y));
  }
  struct Probe {
    const char* name;
    LonLat at;
    std::set<int> kinds;
  } probes[] = {
      {"sea", {41.40, 41.62}, {}},           {"lowland", {41.60, 41.62}, {1}},
      {"mountains", {41.70, 41.62}, {1, 2}}, {"high mountains", {41.85, 41.55}, {1, 2, 3}},
      {"lake", {41.75, 41.70}, {}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    // Lowland at 41.60 E has relief 400 and gets kind 1 alone; the mountains at 1200 lie past the
    // 600 limit and get kind 2 on top of it. The lake probe sits on the one mask point of level 2,
    // which the recipe gives no kind.
    EXPECT_EQ(KindsAt(polygons, projection_.Forward(p.at)), p.kinds);
  }
}

TEST_F(MiniTerrainTest, LinesAreClippedToTheBoxWithTheirKindAndWidth) {
  const auto records = maps::DecodePolylineRecords(Plain(out_ / "allpolylines.dat"));
  struct Line {
    int kind;
    double width;
    std::vector<MapPoint> points;
  };
  std::vector<Line> lines;
  for (std::size_t i = 0; i < records.size();) {
    const auto count = static_cast<std::size_t>(records[i].count);
    ASSERT_GE(count, 2u);
    ASSERT_LE(i + count, records.size());
    Line line{static_cast<int>(records[i].kind), records[i].width, {}};
    for (std::size_t k = 0; k < count; ++k, ++i) {
      if (k > 0) {
        EXPECT_EQ(records[i].kind, 0);
        EXPECT_EQ(records[i].width, 0);
        EXPECT_EQ(records[i].count, 0);
      }
      line.points.push_back({records[i].x, records[i].y});
    }
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(summary_.lines, 4u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lines[k].kind, 0);
    EXPECT_EQ(lines[k].width, 10);
  }
  EXPECT_EQ(lines[3].kind, 12);
  EXPECT_EQ(lines[3].width, 7.5);
  // The crossing line runs from the west edge to the east edge.
  ASSERT_EQ(lines[0].points.size(), 2u);
  EXPECT_NEAR(lines[0].points[0].x, 595, 1e-6);
  EXPECT_NEAR(lines[0].points[1].x, 640, 1e-6);
  // The line that leaves the box ends at the north edge and its second part starts there.
  EXPECT_NEAR(lines[1].points.front().x, projection_.Forward({41.60, 41.70}).x, 1e-6);
  EXPECT_NEAR(lines[1].points.back().y, -330, 1e-6);
  EXPECT_NEAR(lines[2].points.front().y, -330, 1e-6);
  EXPECT_NEAR(lines[2].points.back().x, projection_.Forward({41.70, 41.70}).x, 1e-6);
  // The border lies wholly inside: its points are the projected source points (map frame, no
  // viewer offset).
  ASSERT_EQ(lines[3].points.size(), 2u);
  EXPECT_NEAR(lines[3].points[0].x, projection_.Forward({41.65, 41.50}).x, 1e-9);
  EXPECT_NEAR(lines[3].points[0].y, projection_.Forward({41.65, 41.50}).y, 1e-9);
}

TEST_F(MiniTerrainTest, LabelsComeInEnglishRussianPairsAtThePlaces) {
  std::string error;
  const auto labels = maps::DecodeLabelRecords(Plain(out_ / "alllabels.dat"), &error);
  EXPECT_EQ(error, "");
  const MapPoint batumi = projection_.Forward({41.63593, 41.64163});
  const MapPoint kobuleti = projection_.Forward({41.77921, 41.82143});
  struct Expected {
    double size, kind;
    std::u16string text;
    MapPoint place;
  } expected[] = {
      {12, 0, u"Batumi", batumi},
      {12, 1, u"Батуми", batumi},
      {10, 3, u"Kobuleti", kobuleti},
      {10, 2, u"Кобулети", kobuleti},  // a Latin translation: the name spelt in Cyrillic
  };
  ASSERT_EQ(labels.size(), std::size(expected));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(labels[i].size, expected[i].size);
    EXPECT_EQ(labels[i].kind, expected[i].kind);
    EXPECT_TRUE(labels[i].text == expected[i].text);
    EXPECT_NEAR(labels[i].x, expected[i].place.x + 2, 1e-9);
    EXPECT_NEAR(labels[i].y, expected[i].place.y, 1e-9);
  }
}

// Which Russian text a place gets: its Russian name with ё written е, or a Cyrillic spelling of
// its own name where the Russian name is missing, Latin or beyond the font.
TEST(MiniTerrainRussianNames, EveryRussianLabelIsCyrillic) {
  struct Case {
    const char *id, *name, *asciiName, *country;
    const char* translation;  // the names_ru.tsv name, or null
    std::u16string russian;
  } cases[] = {
      {"999101", "Timashyovsk", "Timashyovsk", "RU", "Тимашёвск", u"Тимашевск"},
      {"999102", "Yolkino", "Yolkino", "RU", "Ёлкино", u"Елкино"},
      {"999103", "Çayeli", "Cayeli", "TR", nullptr, u"Чайели"},  // the name is spelt, not the ASCII name
      {"999104", "Alaca", "Alaca", "TR", nullptr, u"Аладжа"},
      {"999105", "Tovuz", "Tovuz", "AZ", "Tovuz", u"Товуз"},       // a Latin translation
      {"999106", "Magas", "Magas", "RU", "МагӀас", u"Магас"},      // a letter beyond the font
      {"999107", "Sochi", "Sochi", "RU", "Сочи", u"Сочи"},
  };
  std::string places, names;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Apart from each other inside the clip box, in rank order.
    const double lat = 41.55 + 0.03 * static_cast<double>(i);
    // Population sets the order of the labels, and the pairs are looked up by row below, so it has
    // to fall from row to row; 90000 to 84000 also stays inside one size class.
    const int population = 90000 - 1000 * static_cast<int>(i);
    places += std::string(c.id) + "\t" + c.name + "\t" + c.asciiName + "\t" + Decimal(lat) + "\t41.7\tPPL\t" +
              c.country + "\t" + std::to_string(population) + "\n";
    if (c.translation) names += std::string(c.id) + "\t" + c.translation + "\n";
  }
  TempFolder folder;
  auto files = MiniTerrain();
  files["places.tsv"] = places;
  files["names_ru.tsv"] = names;
  WriteAll(folder.Path(), files);
  CompileTerrain(folder.Path() / "mini.recipe", folder.Path() / "QEL_MINI");

  std::string error;
  const auto labels = maps::DecodeLabelRecords(Plain(folder.Path() / "QEL_MINI" / "alllabels.dat"), &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(labels.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(base::Utf16ToUtf8(labels[2 * i].text), cases[i].name);
    EXPECT_EQ(base::Utf16ToUtf8(labels[2 * i + 1].text), base::Utf16ToUtf8(cases[i].russian));
  }
}

TEST_F(MiniTerrainTest, MarkersCarryPositionRunwayAndBothLanguages) {
  const auto ini = base::IniFile::Parse(base::ReadWholeFile(out_ / "AFB.ini"));
  // N counts the markers, whose sections start at 1001; section 1003 must be absent further down,
  // so the count and the sections agree.
  EXPECT_EQ(ini.GetInt("SETUP", "N", -1), 2);
  EXPECT_EQ(ini.GetString("1001", "tex", ""), "airfield");
  EXPECT_NEAR(base::ParseDouble(ini.GetString("1001", "x", "")).value_or(0), 617.309, 0.001);
  EXPECT_NEAR(base::ParseDouble(ini.GetString("1001", "y", "")).value_or(0), -355.740, 0.001);
  // The longest runway wins; its thresholds give the map-frame heading 131.
  EXPECT_EQ(ini.GetInt("1001", "u", 0), -131);
  EXPECT_EQ(ini.GetString("1001", "str1", ""), "Батуми UGSB");
  // 105 feet make 32 m and 8202 feet make 2500 m, both rounded to whole metres.
  EXPECT_EQ(ini.GetString("1001", "str2", ""), "Превышение 32 м, ВПП 13/31 2500 м");
  EXPECT_EQ(ini.GetString("1001", "str1EN", ""), "Batumi UGSB");
  EXPECT_EQ(ini.GetString("1001", "str2EN", ""), "Elev 32 m, RWY 13/31 2500 m");
  // The hand-made row: true heading 76 is about 70 in the map frame, 9 degrees east of the
  // frame's meridian.
  EXPECT_NEAR(ini.GetInt("1002", "u", 0), -70, 1);
  EXPECT_EQ(ini.GetString("1002", "str1", ""), "Кобулети");
  EXPECT_EQ(ini.GetString("1002", "str2EN", ""), "Elev 18 m, RWY 07/25");
  EXPECT_EQ(ini.GetString("1003", "tex", "none"), "none");
  // The hand row lies north of the tiny box: compiled, and said.
  ASSERT_EQ(summary_.notes.size(), 1u);
  EXPECT_NE(summary_.notes[0].find("Kobuleti"), std::string::npos);
}

TEST_F(MiniTerrainTest, UnitTypeTableIsWrittenBesideTheMaps) {
  EXPECT_EQ(base::ReadWholeFile(out_ / "techniks.dat"),
            std::string("\x01\x00\x01\x00\x01\x00\x13\x00\x0A\x00\x01\x00\x01\x00\x8B\x00", 16));
  EXPECT_EQ(summary_.unitTypes, 2u);
  const std::string text = FormatSummary(summary_);
  EXPECT_NE(text.find("markers: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("labels:  4"), std::string::npos) << text;
}

// Each bad input names its file and line, and the terrain written before stays as it was.
TEST(MiniTerrainErrors, BadInputNamesFileAndLineAndWritesNothing) {
  struct Case {
    const char* file;
    std::string content;  // replaces the file; empty: append `append`
    std::string append;
    std::string expected;
  } cases[] = {
      {"mini.recipe", "", "area.colour = 5\n", "mini.recipe:27: unknown key 'area.colour'"},
      {"mini.recipe", "", "clip 1 2 3 4\n", "mini.recipe:27: expected 'key = value'"},
      {"mini.recipe", "", "name = again\n", "mini.recipe:27: key 'name' repeats line 2"},
      {"mini.recipe", "", "area.relief_class = 100 1\n",
       "mini.recipe:27: area.relief_class: limits must rise"},
      {"mini.recipe", "", "labels.class = 500 8 3\n",
       "mini.recipe:27: labels.class: either every label class"},
      {"places.tsv", "1\tA\tA\t41.6\t41.6\tPPL\tGE\t100\n2\tB\tB\t41.6\t41.6\tPPL\tGE\t15x\n", "",
       "places.tsv:2: population '15x' is not an integer"},
      {"rivers.txt", "> one\n41.2 41.62\n41.2a 41.62\n", "",
       "rivers.txt:3: longitude '41.2a' is not a number"},
      {"mask.xyz", "", "41.3 41.4 1\n", "mask.xyz:151: grid point repeats an earlier one"},
      {"airfields.txt", "UGSB | UGSB | Batumi | Батуми\nZZZZ | - | Nowhere | -\n", "",
       "airfields.txt:2: airport 'ZZZZ' is not in the extracts"},
      {"airfields.txt", "UGSB | UGSB | Batumi\n", "", "airfields.txt:1: expected 'ident | code"},
      {"names_ru.tsv", "615532\t\xFF\xFE\n", "", "names_ru.tsv:1: name is not UTF-8"},
      {"runways.tsv", "UGSB\t8202\t13\n", "", "runways.tsv:1: expected 10 tab-separated fields, found 3"},
      {"types.txt", "18 1 1 aviaA air  Fighter\n", "", "types.txt:1: l2 '18' is not in 1..17"},
      {"types.txt", "1 1 1 aviaA air  A\n1 1 1 aviaB air  B\n", "",
       "types.txt:2: type code 1 1 1 already listed on line 1"},
      {"types.txt", "10 2 4 majak4 beacon  Beacon\n", "", "types.txt:1: stem 'majak4' cannot start a record"},
      {"types.txt", "1 1 1 aviaZ air  Fighter\n", "", "types.txt:1: unknown icon stem 'aviaZ'"},
      {"types.txt", "1 1 1 aviaA boat  Fighter\n", "", "types.txt:1: unknown category 'boat'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TempFolder folder;
    auto files = MiniTerrain();
    WriteAll(folder.Path(), files);
    const fs::path out = folder.Path() / "QEL_MINI";
    CompileTerrain(folder.Path() / "mini.recipe", out);
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(out)) {
      before[entry.path().filename().string()] = base::ReadWholeFile(entry.path());
    }

    // An appended line follows the 26 lines of the recipe or the 150 of the mask, which gives 27
    // and 151 in the messages; a replacement is counted from its own first line.
    WriteText(folder.Path() / c.file, c.content.empty() ? files[c.file] + c.append : c.content);
    try {
      CompileTerrain(folder.Path() / "mini.recipe", out);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
      EXPECT_NE(message.find((folder.Path() / c.file).string()), std::string::npos) << message;
    }
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(out)) {
      after[entry.path().filename().string()] = base::ReadWholeFile(entry.path());
    }
    EXPECT_TRUE(before == after);
  }
}

// The command line: exit code 0 with a summary, 1 with the file and line of bad input.
TEST(MapcCommand, ExitCodeAndMessages) {
  TempFolder folder;
  auto files = MiniTerrain();
  WriteAll(folder.Path(), files);
  const fs::path log = folder.Path() / "log.txt";
  auto run = [&](const std::string& args) {
    // Each run overwrites the log with standard output and errors together, so afterwards the log
    // holds that run's messages alone. Paths are quoted because the temp folder may contain
    // spaces.
    const std::string command =
        std::string("\"") + VOSTRELL_MAPC_EXE + "\" " + args + " > \"" + log.string() + "\" 2>&1";
    int status = std::system(command.c_str());
#ifndef _WIN32
    // On POSIX, system returns a wait status with the exit code packed inside; a program ended by
    // a signal gives -1, which matches none of the expected codes.
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return status;
  };
  const std::string recipe = "\"" + (folder.Path() / "mini.recipe").string() + "\"";
  const std::string out = "\"" + (folder.Path() / "out").string() + "\"";
  EXPECT_EQ(run(recipe + " " + out), 0);
  EXPECT_NE(base::ReadWholeFile(log).find("quads:"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder.Path() / "out" / "allpolygons.dat"));

  // From here on the extracts stay broken, so later runs with this recipe would fail; the next
  // check uses --types, which is given no recipe.
  WriteText(folder.Path() / "places.tsv", "1\tA\tA\tnorth\t41.6\tPPL\tGE\t100\n");
  EXPECT_EQ(run(recipe + " " + out), 1);
  EXPECT_NE(base::ReadWholeFile(log).find("places.tsv:1: latitude 'north' is not a number"),
            std::string::npos)
      << base::ReadWholeFile(log);

  WriteText(folder.Path() / "types.txt", "1 1 x aviaA air  Fighter\n");
  EXPECT_EQ(run("--types \"" + (folder.Path() / "types.txt").string() + "\" \"" +
                (folder.Path() / "t.dat").string() + "\""),
            1);
  // The third code number, l4, must be in 1..300; an x is reported with the same words as a number
  // out of range.
  EXPECT_NE(base::ReadWholeFile(log).find("types.txt:1: l4 'x' is not in 1..300"), std::string::npos);
  // A bad table must leave no output file, not even an empty one.
  EXPECT_FALSE(fs::exists(folder.Path() / "t.dat"));

  // 2 is the code for wrong arguments, apart from 1 for bad input.
  EXPECT_EQ(run("only-one-argument"), 2);
}

// ---------------------------------------------------------------------------------------------
// The bundled terrain folders, as committed.

struct Bundled {
  maps::Terrain terrain;
  const char* folder;
  const char* recipe;
  const char* airfield;  // English name of a marker and its map position
  MapPoint at;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Bundled; without it a failing parameter is printed as raw bytes.
void PrintTo(const Bundled& b, std::ostream* os) { *os << b.folder; }

class BundledTerrain : public ::testing::TestWithParam<Bundled> {
 protected:
  // VOSTRELL_SOURCE_DIR comes from the build, so these tests read the source tree itself and do
  // not depend on the working directory.
  fs::path Folder() const { return fs::path(VOSTRELL_SOURCE_DIR) / "terrain" / GetParam().folder; }
};

TEST_P(BundledTerrain, MapFilesDecodeIntoTheTerrainsKinds) {
  const auto& profile = maps::ProfileOf(GetParam().terrain);
  const Recipe recipe =
      Recipe::Load(fs::path(VOSTRELL_SOURCE_DIR) / "terrain" / "recipes" / GetParam().recipe);
  const Box clip = recipe.BoxValue(recipe.Require("clip"));

  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(Folder())) total += entry.file_size();
  EXPECT_LT(total, 10u * 1024 * 1024);

  const std::string polygonBytes = Plain(Folder() / "allpolygons.dat");
  // A remainder would mean a cut-off file or a quad with missing corners.
  EXPECT_EQ(polygonBytes.size() % (4 * maps::kPolygonRecordSize), 0u);
  const auto polygons = maps::DecodePolygonRecords(polygonBytes);
  EXPECT_GT(polygons.size(), 1000u);
  std::set<double> kinds;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    kinds.insert(polygons[i].kind);
    // i - i % 4 is the first corner of the quad: for i = 6 it is 4, so records 4 to 7 must agree
    // in kind.
    EXPECT_EQ(polygons[i].kind, polygons[i - i % 4].kind);
    ASSERT_TRUE(clip.Contains(polygons[i].x, polygons[i].y)) << i;
  }
  // Each kind in the file needs a row in the terrain's profile, and a null here means it has none.
  for (const double k : kinds) EXPECT_NE(maps::FindPolygonKind(profile, k), nullptr) << "kind " << k;

  const std::string lineBytes = Plain(Folder() / "allpolylines.dat");
  const auto lines = maps::DecodePolylineRecords(lineBytes);
  EXPECT_EQ(lineBytes.size(), lines.size() * maps::kPolylineRecordSize);
  std::size_t heads = 0;
  // i jumps from head to head inside the body while heads counts the lines, so the step in the
  // loop head is the line count and not the index.
  for (std::size_t i = 0; i < lines.size(); ++heads) {
    const double count = lines[i].count;
    // Checked before the cast: a count below 2, a fraction or a NaN would give a wrong jump, and 0
    // would repeat the same record for good.
    ASSERT_TRUE(count >= 2 && count == std::floor(count)) << "record " << i;
    const bool known = std::any_of(profile.polylineKinds.begin(), profile.polylineKinds.end(),
                                   [&](const maps::PolylineKindRow& r) { return r.kind == lines[i].kind; });
    EXPECT_TRUE(known) << "line kind " << lines[i].kind;
    i += static_cast<std::size_t>(count);
    ASSERT_LE(i, lines.size()) << "the last line runs past the end of the file";
  }
  EXPECT_GT(heads, 100u);

  // The viewer's own label reader: no parse error, every label a drawable text.
  view::Scene scene;
  maps::MapState state;
  std::ostringstream diagnostics;
  const std::string labelBytes = Plain(Folder() / "alllabels.dat");
  view::ReadLabelsFromBytes(GetParam().terrain, labelBytes, scene, state, 0, diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  std::string error;
  const auto labels = maps::DecodeLabelRecords(labelBytes, &error);
  EXPECT_EQ(error, "");
  // One scene node for each decoded record, so the viewer skipped none.
  EXPECT_EQ(scene.mapLabels.ChildCount(), labels.size());
  EXPECT_GT(labels.size(), 50u);
  std::map<double, std::size_t> labelKinds;
  for (const auto& l : labels) {
    ++labelKinds[l.kind];
    EXPECT_TRUE(Drawable(l.text));
    EXPECT_NE(maps::FindLabelKind(profile, l.kind), nullptr) << "label kind " << l.kind;
  }
  if (profile.twoLanguageLabels) {
    // The language switch flips every label, so every place is one English and one Russian
    // record at the same spot.
    EXPECT_EQ(static_cast<std::size_t>(state.MapLabelCount), labels.size());
    ASSERT_EQ(labels.size() % 2, 0u);
    for (std::size_t i = 0; i < labels.size(); i += 2) {
      EXPECT_TRUE((labels[i].kind == 0 && labels[i + 1].kind == 1) ||
                  (labels[i].kind == 3 && labels[i + 1].kind == 2))
          << i;
      // Compared for exact equality: both records belong to one place, so even the last digit must
      // match.
      EXPECT_EQ(labels[i].x, labels[i + 1].x);
      EXPECT_EQ(labels[i].y, labels[i + 1].y);
    }
  }
}

TEST_P(BundledTerrain, MarkersListTheRegionsAirfields) {
  const auto ini = base::IniFile::Parse(base::ReadWholeFile(Folder() / "AFB.ini"));
  const int n = ini.GetInt("SETUP", "N", 0);
  EXPECT_GE(n, 10);
  EXPECT_LE(n, 100);
  bool found = false;
  for (int k = 1; k <= n; ++k) {
    const std::string s = std::to_string(1000 + k);
    SCOPED_TRACE(s);
    EXPECT_EQ(ini.GetString(s, "tex", ""), "airfield");
    const auto x = base::ParseDouble(ini.GetString(s, "x", ""));
    const auto y = base::ParseDouble(ini.GetString(s, "y", ""));
    // Stops here when a coordinate is missing, since x and y are dereferenced below.
    ASSERT_TRUE(x && y);
    // 999 lies outside the allowed range, so a missing u is reported too. -180 itself is refused
    // and 180 allowed, which leaves one way to write each direction.
    const int u = ini.GetInt(s, "u", 999);
    EXPECT_TRUE(u > -180 && u <= 180) << u;
    for (const char* key : {"str1", "str2", "str1EN", "str2EN"})
      EXPECT_NE(ini.GetString(s, key, ""), "") << key;
    // rfind with position 0 tests for a prefix, so the name matches whatever follows it, such as
    // an airfield code.
    if (ini.GetString(s, "str1EN", "").rfind(GetParam().airfield, 0) == 0) {
      found = true;
      EXPECT_NEAR(*x, GetParam().at.x, 1.0);
      EXPECT_NEAR(*y, GetParam().at.y, 1.0);
    }
  }
  EXPECT_TRUE(found) << GetParam().airfield;
}

// The last argument names the tests: dropping the first four characters, QEL_, leaves CAUCASUS and
// NTTR.
INSTANTIATE_TEST_SUITE_P(
    Terrains, BundledTerrain,
    ::testing::Values(
        Bundled{maps::Terrain::Caucasus, "QEL_CAUCASUS", "caucasus.recipe", "Batumi", {617.0, -356.0}},
        Bundled{maps::Terrain::Nttr, "QEL_NTTR", "nttr.recipe", "Nellis", {-17.4, -398.1}}),
    [](const auto& info) { return std::string(info.param.folder).substr(4); });

TEST(BundledUnitTypes, FileMatchesTheTable) {
  const fs::path root(VOSTRELL_SOURCE_DIR);
  // The stored file has to be byte for byte what the present table encodes to, so a change of
  // codes or icons in unit_types.txt also needs a new techniks.dat.
  EXPECT_EQ(base::ReadWholeFile(root / "terrain" / "QEL_NTTR" / "techniks.dat"),
            telemetry::EncodeUnitTypeRecords(ReadUnitTypes(root / "terrain" / "unit_types.txt")));
}

}  // namespace
}  // namespace vostrell::mapc
