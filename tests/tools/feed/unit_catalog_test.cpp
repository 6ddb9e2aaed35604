// The unit types the demo picks from: the bundled table, the built-in list and bad tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/user_error.h"
#include "feed/feed_test_support.h"
#include "feed/unit_catalog.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// OfCategory is checked against a direct count over Types(): the air list has to hold as many
// entries as the table has air rows, so a type that is dropped or listed twice while the stems are
// ordered shows up here.
TEST(UnitTypes, BundledTableHasEveryCategory) {
  const UnitCatalog& catalog = BundledCatalog();
  for (const Category c : kAllCategories) EXPECT_FALSE(catalog.OfCategory(c).empty()) << CategoryName(c);
  // Stems take turns: the first air types all show different pictures.
  const auto air = catalog.OfCategory(Category::Air);
  std::set<std::string> firstStems;
  // The second bound keeps the loop valid for a table with fewer than nine air types. The expected
  // number shrinks with it: with five types, five different stems are wanted.
  for (std::size_t i = 0; i < 9 && i < air.size(); ++i) firstStems.insert(air[i]->stem);
  EXPECT_EQ(firstStems.size(), std::min<std::size_t>(9, air.size()));
  EXPECT_EQ(air.size(), static_cast<std::size_t>(
                            std::count_if(catalog.Types().begin(), catalog.Types().end(),
                                          [](const UnitType& t) { return t.category == Category::Air; })));
}

// The built-in list, used without the table file, is a part of the table.
TEST(UnitTypes, BuiltInListMatchesTheTable) {
  const UnitCatalog builtIn = UnitCatalog::BuiltIn();
  for (const UnitType& t : builtIn.Types()) {
    // The lookup uses the full l2, l3, l4 code. The ASSERT below has to come before the
    // comparisons, which dereference the result. Descriptions are not compared, so they may differ
    // between the two lists.
    const UnitType* listed = BundledCatalog().Find(t.l2, t.l3, t.l4);
    ASSERT_NE(listed, nullptr) << t.stem;
    EXPECT_EQ(listed->stem, t.stem);
    EXPECT_EQ(listed->category, t.category);
  }
  for (const Category c : kAllCategories) EXPECT_FALSE(builtIn.OfCategory(c).empty()) << CategoryName(c);
}

TEST(UnitTypes, BadRowsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Messages are compared whole. The second row shows that comments and blank lines count as
  // lines, the CRLF row that a duplicate names the line that had the code first.
  const Case cases[] = {
      {"1 1\n", "types.txt:1: expected 'l2 l3 l4 stem category description'"},
      {"# comment\n\n0 1 1 aviaA air Fighter\n", "types.txt:3: l2 '0' is not in 1..17"},
      {"1 106 1 aviaA air\n", "types.txt:1: l3 '106' is not in 1..105"},
      {"1 1 301 aviaA air\n", "types.txt:1: l4 '301' is not in 1..300"},
      {"1 x 1 aviaA air\n", "types.txt:1: l3 'x' is not in 1..105"},
      {"1 1 1 aviaZ air\n", "types.txt:1: unknown icon stem 'aviaZ'"},
      {"10 2 4 majak4 beacon\n",
       "types.txt:1: stem 'majak4' cannot start a record: the three materials from it run past the end of "
       "the "
       "library"},
      {"1 1 1 aviaA plane\n", "types.txt:1: unknown category 'plane'"},
      {"1 1 1 aviaA air\r\n1 1 1 aviaB air\r\n", "types.txt:2: type code 1 1 1 already listed on line 1"},
      {"# nothing but comments\n", "types.txt: no unit types listed"},
  };
  for (const Case& c : cases) {
    try {
      UnitCatalog::Parse(c.text, "types.txt");
      // Reached when Parse returns without an error. It records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const base::UserError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
}

TEST(UnitTypes, MissingFileFallsBackWithAWarning) {
  TempFolder folder;
  std::vector<std::string> warnings;
  const UnitCatalog catalog = LoadUnitCatalog(folder.Path() / "missing.txt", warnings);
  EXPECT_EQ(catalog.Types().size(), UnitCatalog::BuiltIn().Types().size());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("missing.txt"), std::string::npos);
  EXPECT_NE(warnings[0].find("built-in"), std::string::npos);
  warnings.clear();
  // An empty path falls back like a missing file. The list was cleared before, so the single
  // warning belongs to this call.
  LoadUnitCatalog({}, warnings);
  EXPECT_EQ(warnings.size(), 1u);
  folder.WriteFile("bad.txt", "1 1 1 aviaA air\n2 1 x heli heli\n");
  // A file that exists but has a bad row throws and does not fall back to the built-in list.
  EXPECT_THROW(LoadUnitCatalog(folder.Path() / "bad.txt", warnings), base::UserError);
}

}  // namespace
}  // namespace vostrell::feed
