/*
 * Reads a recipe into a list of entries in file order, each with its line number, and answers
 * questions about it. Loading checks syntax, key names and repeats; a value is checked only when
 * one of the typed readers is called on its entry. Failures carry the recipe's path and the
 * entry's line. The lookups hand out pointers and references into the recipe's own list, so these
 * must not outlive it.
 */
#include "recipe.h"

#include <algorithm>
#include <iterator>

#include "base/numbers.h"
#include "text_input.h"

namespace vostrell::mapc {
namespace {

// Keys a recipe may hold; anything else is a typo that would otherwise silently drop a layer.
constexpr std::string_view kKnownKeys[] = {"name",
                                           "projection",
                                           "clip",
                                           "offset",
                                           "extracts",
                                           "output.polygons",
                                           "output.polylines",
                                           "output.labels",
                                           "output.markers",
                                           "output.unit_types",
                                           "output.unit_type_list",
                                           "area.cell",
                                           "area.mask",
                                           "area.relief",
                                           "area.ocean",
                                           "area.lake",
                                           "area.land",
                                           "area.relief_class",
                                           "area.stack",
                                           "area.city",
                                           "lines.simplify",
                                           "labels.places",
                                           "labels.translations",
                                           "labels.class",
                                           "labels.skip_codes",
                                           "labels.extra",
                                           "labels.scale",
                                           "labels.kind_scale",
                                           "labels.declutter",
                                           "airfields.list",
                                           "airfields.airports",
                                           "airfields.runways",
                                           "unit_types",
                                           "labels.offset"};
// A key listed here must be in kKnownKeys as well, because Load tests Known first.
constexpr std::string_view kRepeatableKeys[] = {"area.relief_class", "labels.class", "labels.kind_scale"};
constexpr std::string_view kLinePrefix = "line.";

bool Known(std::string_view key) {
  // Keys with this prefix may end in a name of the recipe's choosing: "line.road" passes, a bare
  // "line." does not. "lines.simplify" lacks the dot at that place and passes through the list
  // instead.
  if (key.substr(0, kLinePrefix.size()) == kLinePrefix && key.size() > kLinePrefix.size()) return true;
  return std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) != std::end(kKnownKeys);
}

bool Repeatable(std::string_view key) {
  return std::find(std::begin(kRepeatableKeys), std::end(kRepeatableKeys), key) != std::end(kRepeatableKeys);
}

}  // namespace

Recipe Recipe::Load(const std::filesystem::path& path) {
  Recipe recipe;
  recipe.path_ = path;
  ForEachLine(path, [&](std::size_t number, std::string_view text) {
    const std::string_view line = TrimBlanks(text);
    // A '#' opens a comment only as the first character after blanks; further on it belongs to the
    // key or value.
    if (line.empty() || line.front() == '#') return;
    // Splits at the first '=', so the value may hold more of them: "projection = +proj=tmerc
    // +lon_0=33" gives the value "+proj=tmerc +lon_0=33".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) FailAt(path, number, "expected 'key = value'");
    const std::string key(TrimBlanks(line.substr(0, eq)));
    const std::string value(TrimBlanks(line.substr(eq + 1)));
    if (key.empty()) FailAt(path, number, "missing key before '='");
    if (!Known(key)) FailAt(path, number, "unknown key '" + key + "'");
    // Has to come before the entry is added, or Find would report the entry itself. "line." keys
    // are not repeatable either, so a line name occurs once.
    if (!Repeatable(key) && recipe.Find(key)) {
      FailAt(path, number, "key '" + key + "' repeats line " + std::to_string(recipe.Find(key)->line));
    }
    recipe.entries_.push_back({key, value, number});
  });
  return recipe;
}

const RecipeEntry* Recipe::Find(std::string_view key) const {
  // Returns the first match in file order; for a repeatable key the later entries are reached
  // through All.
  for (const auto& e : entries_) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

const RecipeEntry& Recipe::Require(std::string_view key) const {
  const RecipeEntry* e = Find(key);
  // A missing key has no line to point to, so 0 is passed.
  if (!e) FailAt(path_, 0, "missing key '" + std::string(key) + "'");
  return *e;
}

std::vector<const RecipeEntry*> Recipe::All(std::string_view key) const {
  std::vector<const RecipeEntry*> out;
  for (const auto& e : entries_) {
    if (e.key == key) out.push_back(&e);
  }
  return out;
}

std::vector<const RecipeEntry*> Recipe::WithPrefix(std::string_view prefix) const {
  std::vector<const RecipeEntry*> out;
  for (const auto& e : entries_) {
    // A key shorter than the prefix compares as different, and an empty prefix matches all
    // entries.
    if (e.key.compare(0, prefix.size(), prefix) == 0) out.push_back(&e);
  }
  return out;
}

void Recipe::Fail(const RecipeEntry& entry, std::string_view what) const {
  FailAt(path_, entry.line, entry.key + ": " + std::string(what));
}

double Recipe::Number(const RecipeEntry& entry) const {
  return NumberAt(path_, entry.line, entry.value, entry.key);
}

std::vector<double> Recipe::Numbers(const RecipeEntry& entry, std::size_t count) const {
  const auto fields = SplitBlanks(entry.value);
  // The count must match exactly; surplus numbers are refused just like missing ones.
  if (fields.size() != count) {
    Fail(entry, "expected " + std::to_string(count) + " numbers, found " + std::to_string(fields.size()));
  }
  std::vector<double> out;
  for (const auto f : fields) out.push_back(NumberAt(path_, entry.line, f, entry.key));
  return out;
}

Box Recipe::BoxValue(const RecipeEntry& entry) const {
  const auto v = Numbers(entry, 4);
  // Written as a negated "less than" so that NaN fails too; equal borders are also refused. The
  // order of the four numbers is the member order of Box.
  if (!(v[0] < v[2] && v[1] < v[3])) Fail(entry, "expected x_min y_min x_max y_max with min < max");
  return {v[0], v[1], v[2], v[3]};
}

std::optional<int> Recipe::KindOrNone(const RecipeEntry& entry) const {
  // No value stands for "none", which keeps it apart from kind 0.
  if (entry.value == "none") return std::nullopt;
  return Kind(entry.value, entry);
}

// `text` is separate from the entry so that a caller can pass one word of a longer value and still
// have the error name the entry's line. 0 and 255 are accepted, -1 and 256 are not.
int Recipe::Kind(std::string_view text, const RecipeEntry& entry) const {
  const auto v = base::ParseDecimalInt32(text);
  if (!v || *v < 0 || *v > 255) Fail(entry, "kind '" + std::string(text) + "' is not a whole number 0..255");
  return *v;
}

bool Recipe::Flag(const RecipeEntry& entry) const {
  if (entry.value == "yes") return true;
  if (entry.value == "no") return false;
  // Other spellings such as "Yes" or "1" end here; Fail does not return, so no value is needed
  // after it.
  Fail(entry, "expected yes or no");
}

std::filesystem::path Recipe::LocalPath(const RecipeEntry& entry) const {
  if (entry.value.empty()) Fail(entry, "empty path");
  const std::filesystem::path p = PathFromUtf8(entry.value);
  // Relative paths start at the recipe's folder, not the working directory: "data/x" in
  // "maps/a.txt" becomes "maps/data/x".
  return p.is_absolute() ? p : path_.parent_path() / p;
}

}  // namespace vostrell::mapc
