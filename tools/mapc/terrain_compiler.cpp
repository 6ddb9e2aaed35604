/*
 * Turns a recipe into the byte strings of a terrain folder and writes them out. CompileTerrain
 * loads the recipe, sets up the projection, clip box and extracts folder, and hands them to the
 * Build functions in a Context. Places are read once and shared by the town areas and the labels;
 * markers come before the labels, which have to keep clear of them. Each Build function returns
 * its file content in memory and adds its counts to the shared summary, which FormatSummary later
 * prints. Bad input ends the run through Fail or FailAt, and the code after those calls relies on
 * their not returning.
 */
#include "terrain_compiler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "airfields.h"
#include "area_raster.h"
#include "base/atomic_file.h"
#include "base/path_text.h"
#include "extracts.h"
#include "labels.h"
#include "maps/map_format.h"
#include "polylines.h"
#include "projection.h"
#include "recipe.h"
#include "russian_names.h"
#include "text_input.h"
#include "unit_types.h"

namespace vostrell::mapc {
namespace {

// The viewer's window shows this many kilometres at the default zoom, from the layer origin.
constexpr double kDefaultViewWidth = 813;
constexpr double kDefaultViewHeight = 590;
// AFB.ini holds at most this many markers.
constexpr std::size_t kMaxMarkers = 100;

// Holds references to objects that live in CompileTerrain, so a Context must not outlive that
// call. The summary can be changed through a const Context, because constness does not reach
// through a reference member; the Build functions use this to record their counts.
struct Context {
  const Recipe& recipe;
  const Projection& projection;
  Box clip;
  std::filesystem::path extracts;
  CompileSummary& summary;

  // An absolute name is used as it stands, a relative one is joined to the extracts folder:
  // "relief.bin" under "data" becomes "data/relief.bin". An empty name is refused because the join
  // would yield the folder itself.
  std::filesystem::path Extract(const RecipeEntry& e) const {
    if (e.value.empty()) recipe.Fail(e, "empty file name");
    const auto p = PathFromUtf8(e.value);
    return p.is_absolute() ? p : extracts / p;
  }
};

int AreaKind(const Recipe& recipe, const RecipeEntry& e, std::string_view text) {
  const int k = recipe.Kind(text, e);
  // Class 0 of the area raster means "nothing drawn", so no area can use kind 0.
  if (k == 0) recipe.Fail(e, "areas cannot use kind 0");
  return k;
}

// A missing entry and the word "none" both give nullopt. Zero could not serve for this in the
// recipe, since AreaKind rejects it.
std::optional<int> AreaKindOrNone(const Recipe& recipe, const RecipeEntry* e) {
  if (!e || e->value == "none") return std::nullopt;
  return AreaKind(recipe, *e, e->value);
}

// Keeps every place, whatever its population; the threshold for towns travels separately in
// ClassRules::cityMinPopulation.
std::vector<Town> TownsOf(const std::vector<Place>& places, const Projection& projection) {
  std::vector<Town> towns;
  for (const auto& p : places) towns.push_back({projection.Forward(p.position), p.population});
  return towns;
}

// Checks all the rules first, then reads the rasters, classifies the cells and merges them into
// quads. Without area.mask the result is empty and the other area entries are not looked at;
// CompileTerrain still writes the polygon file, with no records. `places` may be null, which is an
// error only if area.city is present.
std::string BuildAreas(const Context& ctx, const std::vector<Place>* places) {
  const Recipe& r = ctx.recipe;
  std::string bytes;
  const RecipeEntry* maskEntry = r.Find("area.mask");
  if (!maskEntry) return bytes;

  ClassRules rules;
  rules.oceanKind = AreaKindOrNone(r, r.Find("area.ocean"));
  rules.lakeKind = AreaKindOrNone(r, r.Find("area.lake"));
  rules.landKind = AreaKindOrNone(r, r.Find("area.land"));
  // Starting below every finite number lets the first limit be negative. Limits of -10, 200 and
  // 500 pass; 200 followed by 200 fails, because equal limits would leave a class with no range of
  // its own.
  double lastLimit = -std::numeric_limits<double>::infinity();
  for (const RecipeEntry* e : r.All("area.relief_class")) {
    const auto f = SplitBlanks(e->value);
    if (f.size() != 2) r.Fail(*e, "expected 'limit_metres kind'");
    const double limit = NumberAt(r.Path(), e->line, f[0], e->key);
    if (limit <= lastLimit) r.Fail(*e, "limits must rise from one line to the next");
    lastLimit = limit;
    rules.reliefClasses.emplace_back(limit, AreaKind(r, *e, f[1]));
  }
  std::vector<int> stack;
  if (const RecipeEntry* e = r.Find("area.stack")) {
    for (const auto f : SplitBlanks(e->value)) stack.push_back(AreaKind(r, *e, f));
  }
  if (const RecipeEntry* e = r.Find("area.city")) {
    const auto f = SplitBlanks(e->value);
    if (f.size() != 3) r.Fail(*e, "expected 'kind min_population people_per_km2'");
    // The towns come from the same place list as the labels, so a recipe that draws cities has to
    // name labels.places even if it defines no label class.
    if (!places) r.Fail(*e, "needs labels.places for the towns");
    rules.cityKind = AreaKind(r, *e, f[0]);
    rules.cityMinPopulation = IntegerAt(r.Path(), e->line, f[1], e->key);
    rules.cityDensity = NumberAt(r.Path(), e->line, f[2], e->key);
    if (rules.cityDensity <= 0) r.Fail(*e, "density must be positive");
  }
  double cell = 1;
  if (const RecipeEntry* e = r.Find("area.cell")) {
    cell = r.Number(*e);
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // The lower bound also keeps the divisions below away from zero.
    if (!(cell >= 0.05 && cell <= 100)) r.Fail(*e, "cell size must be 0.05..100 km");
  }

  // A mistyped clip box or cell size should fail with a message, not exhaust the memory.
  const double cellCount =
      std::floor((ctx.clip.xMax - ctx.clip.xMin) / cell) * std::floor((ctx.clip.yMax - ctx.clip.yMin) / cell);
  // The product is kept in double, so a huge box cannot overflow an integer before the test. A
  // clip box of 1000 by 800 km has 800,000 cells at 1 km and passes; at 0.1 km it has 80 million
  // and fails.
  if (cellCount > 5e7) {
    // Blames the cell size if the recipe sets one; otherwise the default of 1 km applied and the
    // clip line is the one to change.
    r.Fail(r.Find("area.cell") ? *r.Find("area.cell") : r.Require("clip"),
           "the clip box holds " + std::to_string(static_cast<long long>(cellCount)) +
               " cells; at most 50 million");
  }
  const Grid mask = Grid::Read(ctx.Extract(*maskEntry));
  std::optional<Grid> relief;
  if (const RecipeEntry* e = r.Find("area.relief")) relief = Grid::Read(ctx.Extract(*e));
  const std::vector<Town> towns = places ? TownsOf(*places, ctx.projection) : std::vector<Town>{};

  // The relief grid is optional and goes in as a pointer, null when the recipe names none. The
  // pointer refers to a local, so it is good only for the duration of this call.
  const CellGrid grid =
      ClassifyCells(ctx.clip, cell, ctx.projection, mask, relief ? &*relief : nullptr, rules, towns);
  const std::vector<Quad> quads = MergeCells(grid, stack);
  for (const Quad& q : quads) {
    // Counter-clockwise corners, in the order the viewer joins them.
    const double k = q.kind;
    // A quad takes four records, each repeating the kind. One of kind 3 from (0, 0) to (10, 5)
    // gives {3, 0, 0}, {3, 10, 0}, {3, 10, 5} and {3, 0, 5}.
    maps::AppendPolygonRecord(bytes, {k, q.x0, q.y0});
    maps::AppendPolygonRecord(bytes, {k, q.x1, q.y0});
    maps::AppendPolygonRecord(bytes, {k, q.x1, q.y1});
    maps::AppendPolygonRecord(bytes, {k, q.x0, q.y1});
    ++ctx.summary.quadsByKind[q.kind];
  }
  ctx.summary.quads = quads.size();
  return bytes;
}

// Works through the "line." entries one by one, and each segment of their files goes through
// projection, clipping and simplification in that order. Clipping in projected coordinates lets
// one segment yield several separate lines, and it makes the tolerance a distance on the map
// rather than in degrees.
std::string BuildLines(const Context& ctx) {
  const Recipe& r = ctx.recipe;
  double tolerance = 0;
  if (const RecipeEntry* e = r.Find("lines.simplify")) {
    tolerance = r.Number(*e);
    if (tolerance < 0) r.Fail(*e, "tolerance cannot be negative");
  }
  std::string bytes;
  for (const RecipeEntry* e : r.WithPrefix("line.")) {
    const auto f = SplitBlanks(e->value);
    if (f.size() != 3) r.Fail(*e, "expected 'file kind width'");
    const int kind = r.Kind(f[1], *e);
    const double width = NumberAt(r.Path(), e->line, f[2], e->key);
    if (width <= 0) r.Fail(*e, "width must be positive");
    // Extract takes an entry whose whole value is a file name, while here the name is only the
    // first of three words. The stand-alone entry keeps the original key and line number, so an
    // error still points at the right recipe line.
    const RecipeEntry fileEntry{e->key, std::string(f[0]), e->line};
    for (const auto& segment : ReadSegments(ctx.Extract(fileEntry))) {
      Polyline projected;
      projected.reserve(segment.size());
      for (const LonLat& p : segment) projected.push_back(ctx.projection.Forward(p));
      for (const Polyline& part : ClipPolyline(projected, ctx.clip)) {
        const Polyline line = Simplify(part, tolerance);
        // A line needs two nodes to have any length; shorter remains are neither written nor
        // counted.
        if (line.size() < 2) continue;
        // The first record carries kind, width and node count beside the first node; the others
        // have zeros there. Three nodes of kind 5 and width 2 give {5, 2, 3, x0, y0}, {0, 0, 0,
        // x1, y1} and {0, 0, 0, x2, y2}. The count must be taken after Simplify, or it would not
        // match the records that follow.
        maps::AppendPolylineRecord(bytes, {static_cast<double>(kind), width, static_cast<double>(line.size()),
                                           line[0].x, line[0].y});
        for (std::size_t i = 1; i < line.size(); ++i) {
          maps::AppendPolylineRecord(bytes, {0, 0, 0, line[i].x, line[i].y});
        }
        ++ctx.summary.lines;
        ++ctx.summary.linesByKind[kind];
        ctx.summary.nodes += line.size();
      }
    }
  }
  return bytes;
}

// Text that is not valid UTF-8 becomes an empty string instead of an error. RussianName then moves
// on to its next source, because an empty string has no Cyrillic letter.
std::u16string Utf16(std::string_view text) { return Utf8ToUtf16(text).value_or(u""); }

// The Russian label of a place: its Russian name with ё written е; where there is none, or it is
// a Latin spelling or holds letters the font lacks, a Cyrillic spelling of the place's own name
// (of the ASCII name when the name gives none). The English label only if neither gives Cyrillic.
std::u16string RussianName(const Place& place, const std::u16string& english,
                           const std::unordered_map<std::int64_t, std::string>& translations) {
  // A translation is only accepted after ё has been replaced, so "Орёл" passes as "Орел". One in
  // Latin letters fails the test and falls through to the transliteration.
  if (const auto it = translations.find(place.id); it != translations.end()) {
    std::u16string russian = WithoutYo(Utf16(it->second));
    if (IsDrawableCyrillic(russian)) return russian;
  }
  // The spelling is chosen anew for each name: the ASCII form may have lost the very letters that
  // marked the native name as Turkic.
  for (const std::string* name : {&place.name, &place.asciiName}) {
    const std::u16string latin = Utf16(*name);
    std::u16string russian = TransliterateToCyrillic(latin, SpellingOf(place.country, latin));
    if (IsDrawableCyrillic(russian)) return russian;
  }
  return english;
}

// Reads hand-placed labels, one per line, skipping blank lines and those starting with '#'. Unlike
// the places in BuildLabels, which are skipped when unusable, any bad line here stops the run with
// its file and line number. `pairs` decides the format: seven fields with a Russian kind and text,
// otherwise five.
std::vector<LabelRequest> ExtraLabels(const Context& ctx, const RecipeEntry& e, bool pairs) {
  const std::filesystem::path file = ctx.recipe.LocalPath(e);
  std::vector<LabelRequest> out;
  ForEachLine(file, [&](std::size_t line, std::string_view text) {
    const std::string_view t = TrimBlanks(text);
    if (t.empty() || t.front() == '#') return;
    const auto f = SplitAt(t, '|');
    if (f.size() != (pairs ? 7u : 5u)) {
      FailAt(file, line,
             pairs ? "expected 'lat | lon | size | kind | English | kind | Russian'"
                   : "expected 'lat | lon | size | kind | text'");
    }
    LabelRequest req;
    // The file gives latitude first, but LonLat takes longitude first, hence f[1] before f[0].
    const LonLat p{NumberAt(file, line, f[1], "longitude"), NumberAt(file, line, f[0], "latitude")};
    req.at = ctx.projection.Forward(p);
    // A NaN x marks a position the projection cannot map; it has to be caught before the label
    // reaches placement.
    if (std::isnan(req.at.x)) FailAt(file, line, "position cannot be projected");
    req.size = NumberAt(file, line, f[2], "size");
    auto kindOf = [&](std::string_view s) {
      const auto k = IntegerAt(file, line, s, "kind");
      if (k < 0 || k > 255) FailAt(file, line, "kind out of range");
      return static_cast<int>(k);
    };
    req.kindEnglish = kindOf(f[3]);
    const auto english = Utf8ToUtf16(TrimBlanks(f[4]));
    if (!english || !Drawable(*english)) FailAt(file, line, "text is empty, not UTF-8 or not drawable");
    req.english = *english;
    if (pairs) {
      req.kindRussian = kindOf(f[5]);
      const auto russian = Utf8ToUtf16(TrimBlanks(f[6]));
      // The test runs on the text without ё, the same form that is stored, so a name is not
      // refused for a letter that gets replaced anyway.
      if (!russian || !Drawable(WithoutYo(*russian)))
        FailAt(file, line, "Russian text is empty, not UTF-8 or not drawable");
      req.russian = WithoutYo(*russian);
    }
    req.rank = std::numeric_limits<double>::infinity();  // hand-placed names go first
    out.push_back(std::move(req));
  });
  return out;
}

// Reads the label rules, collects requests from the places and the extra list, and leaves sizes,
// conflicts and final records to PlaceLabels. A null `places` leaves only the extra labels.
std::string BuildLabels(const Context& ctx, const std::vector<Place>* places,
                        const std::vector<Marker>& markers) {
  const Recipe& r = ctx.recipe;
  LabelRules rules;
  // Set from the label classes and then used for the translations, the places and the extra list.
  // With no label class it stays false, so labels.translations is refused and labels.extra must
  // use the five-field form.
  bool pairs = false;
  const auto classEntries = r.All("labels.class");
  for (const RecipeEntry* e : classEntries) {
    const auto f = SplitBlanks(e->value);
    if (f.size() != 3 && f.size() != 4) r.Fail(*e, "expected 'min_population size kind [russian_kind]'");
    LabelClass c;
    c.minPopulation = IntegerAt(r.Path(), e->line, f[0], e->key);
    c.size = NumberAt(r.Path(), e->line, f[1], e->key);
    if (c.size <= 0) r.Fail(*e, "size must be positive");
    c.kindEnglish = r.Kind(f[2], *e);
    if (f.size() == 4) c.kindRussian = r.Kind(f[3], *e);
    // The viewer switches languages by flipping every label, so a terrain with two languages
    // must hold nothing but English/Russian pairs.
    if (e != classEntries.front() && c.kindRussian.has_value() != pairs) {
      r.Fail(*e, "either every label class has a Russian kind or none has");
    }
    pairs = c.kindRussian.has_value();
    rules.classes.push_back(c);
  }
  if (const RecipeEntry* e = r.Find("labels.scale")) rules.scale = r.Number(*e);
  for (const RecipeEntry* e : r.All("labels.kind_scale")) {
    // Both words must read as numbers. The first is then passed to Kind as text, so it gets the
    // same check as other kinds; if a kind is listed twice, the later scale wins.
    const auto v = r.Numbers(*e, 2);
    rules.kindScale[r.Kind(SplitBlanks(e->value)[0], *e)] = v[1];
  }
  if (const RecipeEntry* e = r.Find("labels.offset")) rules.offset = r.Number(*e);
  if (const RecipeEntry* e = r.Find("labels.declutter")) rules.declutter = r.Flag(*e);
  std::set<std::string, std::less<>> skipCodes;
  if (const RecipeEntry* e = r.Find("labels.skip_codes")) {
    for (const auto f : SplitBlanks(e->value)) skipCodes.emplace(f);
  }
  std::unordered_map<std::int64_t, std::string> translations;
  if (const RecipeEntry* e = r.Find("labels.translations")) {
    if (!pairs) r.Fail(*e, "translations need label classes with a Russian kind");
    translations = ReadTranslations(ctx.Extract(*e));
  }

  std::vector<LabelRequest> requests;
  if (places) {
    for (const Place& p : *places) {
      if (skipCodes.count(p.featureCode) != 0) continue;
      const LabelClass* cls = nullptr;
      // Picks the class with the highest threshold the population reaches, whatever the order in
      // the recipe. With thresholds 0, 50000 and 500000, a town of 120000 gets the 50000 class and
      // one of exactly 500000 the top class. Of two equal thresholds the first listed is kept.
      for (const auto& c : rules.classes) {
        if (p.population >= c.minPopulation && (!cls || c.minPopulation > cls->minPopulation)) cls = &c;
      }
      if (!cls) continue;
      LabelRequest req;
      req.at = ctx.projection.Forward(p.position);
      // Places that do not project or lie outside the clip box are normal in an extract covering a
      // larger area, so they are passed over silently and do not count as dropped labels.
      if (std::isnan(req.at.x) || !ctx.clip.Contains(req.at.x, req.at.y)) continue;
      req.size = cls->size;
      req.kindEnglish = cls->kindEnglish;
      req.kindRussian = cls->kindRussian;
      req.english = Utf16(p.name);
      // The ASCII name is the fallback when the font cannot draw the native one. This must be
      // settled before the Russian label, for which the English text is the last resort.
      if (!Drawable(req.english)) req.english = Utf16(p.asciiName);
      if (!Drawable(req.english)) continue;
      if (pairs) req.russian = RussianName(p, req.english, translations);
      req.rank = static_cast<double>(p.population);
      requests.push_back(std::move(req));
    }
  }
  if (const RecipeEntry* e = r.Find("labels.extra")) {
    for (auto& req : ExtraLabels(ctx, *e, pairs)) requests.push_back(std::move(req));
  }

  std::vector<SoftObstacle> obstacles;
  // The markers become obstacles for the label placement, which is why they must be built before
  // this function runs.
  for (const Marker& m : markers) obstacles.push_back({m.at, 12.5});
  const auto records = PlaceLabels(std::move(requests), rules, obstacles, &ctx.summary.labelsDropped);
  std::string bytes;
  for (const auto& rec : records) maps::AppendLabelRecord(bytes, rec);
  ctx.summary.labels = records.size();
  return bytes;
}

// Returns the fallback if the recipe has no such entry. An entry that is present but empty is an
// error, not a request for the fallback. Both kinds of slash are refused on every platform, so
// "maps/a.dat" fails.
std::string FileName(const Recipe& r, std::string_view key, std::string_view fallback) {
  const RecipeEntry* e = r.Find(key);
  if (!e) return std::string(fallback);
  if (e->value.empty() || e->value.find_first_of("/\\") != std::string::npos) {
    r.Fail(*e, "expected a plain file name");
  }
  return e->value;
}

}  // namespace

// Prepares everything in memory in dependency order: recipe, projection and clip box, places,
// markers, unit types, then the map contents.
CompileSummary CompileTerrain(const std::filesystem::path& recipeFile, const std::filesystem::path& outFolder,
                              const CompileOptions& options) {
  CompileSummary summary;
  const Recipe recipe = Recipe::Load(recipeFile);
  summary.name = recipe.Find("name") ? recipe.Find("name")->value : base::PathText(recipeFile.stem());

  const RecipeEntry& projEntry = recipe.Require("projection");
  // Optional only so that it can be constructed inside the try block and still be used after it. A
  // projection error is reported again through Fail, which ties it to the recipe line.
  std::optional<Projection> projection;
  try {
    projection.emplace(projEntry.value);
  } catch (const std::runtime_error& e) {
    recipe.Fail(projEntry, e.what());
  }
  const Box clip = recipe.BoxValue(recipe.Require("clip"));
  // The extracts folder is the one from the options if given, else the recipe's "extracts" entry,
  // else the folder of the recipe itself.
  std::filesystem::path extracts = recipeFile.parent_path();
  if (options.extracts) {
    extracts = *options.extracts;
  } else if (const RecipeEntry* e = recipe.Find("extracts")) {
    extracts = recipe.LocalPath(*e);
  }
  Context ctx{recipe, *projection, clip, extracts, summary};

  if (const RecipeEntry* e = recipe.Find("offset")) {
    const auto o = recipe.Numbers(*e, 2);
    // The view starts at the negated offset: an offset of 100 50 gives a view from (-100, -50) to
    // (713, 540). Testing two opposite corners is enough since both boxes are parallel to the
    // axes. A view that is not covered only adds a note.
    const Box view{-o[0], -o[1], -o[0] + kDefaultViewWidth, -o[1] + kDefaultViewHeight};
    if (!(clip.Contains(view.xMin, view.yMin) && clip.Contains(view.xMax, view.yMax))) {
      summary.notes.push_back("the clip box does not cover the default view");
    }
  }

  std::optional<std::vector<Place>> places;
  if (const RecipeEntry* e = recipe.Find("labels.places")) places = ReadPlaces(ctx.Extract(*e));
  const std::vector<Place>* placesPtr = places ? &*places : nullptr;

  std::vector<Marker> markers;
  if (const RecipeEntry* e = recipe.Find("airfields.list")) {
    // Both tables are optional; BuildMarkers gets an empty list for one the recipe does not name.
    // The airfield list itself is found through LocalPath, not in the extracts folder.
    std::vector<Airport> airports;
    std::vector<Runway> runways;
    if (const RecipeEntry* a = recipe.Find("airfields.airports")) airports = ReadAirports(ctx.Extract(*a));
    if (const RecipeEntry* rw = recipe.Find("airfields.runways")) runways = ReadRunways(ctx.Extract(*rw));
    markers = BuildMarkers(recipe.LocalPath(*e), airports, runways, *projection);
    if (markers.size() > kMaxMarkers) {
      recipe.Fail(*e, "lists " + std::to_string(markers.size()) + " airfields; AFB.ini holds at most 100");
    }
    for (const Marker& m : markers) {
      if (!clip.Contains(m.at.x, m.at.y)) {
        summary.notes.push_back("marker '" + m.line1English + "' lies outside the clip box");
      }
    }
  }

  std::string unitTypeBytes, unitTypeList;
  const RecipeEntry* unitTypesEntry = recipe.Find("unit_types");
  if (unitTypesEntry) {
    // Parsing comes first, so a bad table stops the run before anything is written. The text is
    // then read as well, because the folder gets the table itself beside the encoded records.
    const auto records = ReadUnitTypes(recipe.LocalPath(*unitTypesEntry));
    unitTypeBytes = telemetry::EncodeUnitTypeRecords(records);
    unitTypeList = ReadInputFile(recipe.LocalPath(*unitTypesEntry));
    summary.unitTypes = records.size();
  }

  const std::string polygons = BuildAreas(ctx, placesPtr);
  const std::string polylines = BuildLines(ctx);
  const std::string labels = BuildLabels(ctx, placesPtr, markers);
  const std::string markerText = MarkerFileText(markers);
  summary.markers = markers.size();

  // All inputs were good: now write.
  std::filesystem::create_directories(outFolder);
  // One shift serves all three map files of a run. The marker and unit type files are written
  // without it.
  const std::uint8_t shift = maps::BuildShift();
  auto record = [&](const std::string& name, std::size_t bytes) { summary.files.emplace_back(name, bytes); };
  const std::string polygonsName = FileName(recipe, "output.polygons", "allpolygons.dat");
  const std::string polylinesName = FileName(recipe, "output.polylines", "allpolylines.dat");
  const std::string labelsName = FileName(recipe, "output.labels", "alllabels.dat");
  const std::string markersName = FileName(recipe, "output.markers", "AFB.ini");
  maps::WriteMapFile(outFolder / polygonsName, polygons, shift);
  record(polygonsName, polygons.size());
  maps::WriteMapFile(outFolder / polylinesName, polylines, shift);
  record(polylinesName, polylines.size());
  maps::WriteMapFile(outFolder / labelsName, labels, shift);
  record(labelsName, labels.size());
  base::WriteFileAtomically(outFolder / markersName, markerText);
  record(markersName, markerText.size());
  if (unitTypesEntry) {
    const std::string name = FileName(recipe, "output.unit_types", "techniks.dat");
    base::WriteFileAtomically(outFolder / name, unitTypeBytes);
    record(name, unitTypeBytes.size());
    // The list itself goes beside the type file: the viewer reads the names and ranges from it,
    // so the two come from one source.
    const std::string listName = FileName(recipe, "output.unit_type_list", kUnitTypeListName);
    base::WriteFileAtomically(outFolder / listName, unitTypeList);
    record(listName, unitTypeList.size());
  }
  return summary;
}

// Both the records and the text are in memory before the first write, so an unreadable or bad
// table leaves existing output alone. If `outFile` has no folder part, the copy goes to the
// current folder.
std::size_t CompileUnitTypes(const std::filesystem::path& unitTypesFile,
                             const std::filesystem::path& outFile) {
  const auto records = ReadUnitTypes(unitTypesFile);
  const std::string list = ReadInputFile(unitTypesFile);
  base::WriteFileAtomically(outFile, telemetry::EncodeUnitTypeRecords(records));
  base::WriteFileAtomically(outFile.parent_path() / kUnitTypeListName, list);
  return records.size();
}

std::string FormatSummary(const CompileSummary& s) {
  // Gives an empty string for an empty map, otherwise something like " (kind 3: 120, kind 7: 4)",
  // in rising order of kind because std::map is sorted.
  auto byKind = [](const std::map<int, std::size_t>& m) {
    std::string out;
    for (const auto& [kind, n] : m)
      out +=
          (out.empty() ? "" : ", ") + std::string("kind ") + std::to_string(kind) + ": " + std::to_string(n);
    return out.empty() ? std::string() : " (" + out + ")";
  };
  std::string out = s.name + ":\n";
  out += "  quads:   " + std::to_string(s.quads) + byKind(s.quadsByKind) + "\n";
  out += "  lines:   " + std::to_string(s.lines) + " with " + std::to_string(s.nodes) + " nodes" +
         byKind(s.linesByKind) + "\n";
  out += "  labels:  " + std::to_string(s.labels) + " records (" + std::to_string(s.labelsDropped) +
         " places left out to keep labels apart)\n";
  out += "  markers: " + std::to_string(s.markers) + "\n";
  // Left out when there are no records, as in a recipe without a unit type table.
  if (s.unitTypes > 0) out += "  unit types: " + std::to_string(s.unitTypes) + " records\n";
  std::uintmax_t total = 0;
  for (const auto& [name, bytes] : s.files) {
    out += "  wrote " + name + " (" + std::to_string(bytes) + " bytes)\n";
    total += bytes;
  }
  out += "  total " + std::to_string(total) + " bytes\n";
  for (const auto& n : s.notes) out += "  note: " + n + "\n";
  return out;
}

}  // namespace vostrell::mapc
