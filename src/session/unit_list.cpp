/*
 * Turns a unit list row into cell texts, sort keys and filter matches, and builds the panel's
 * captions, in the language passed in. UnitListCell is the centre: text sort keys and the filter
 * both go through it, so a change to a cell's wording also changes sorting and searching. Numeric
 * sort keys read the row's values directly instead. No state is kept between calls.
 */
#include "session/unit_list.h"

#include <array>
#include <cmath>
#include <string>

#include "telemetry/datagram.h"

namespace vostrell::session {
namespace {

// UnitListHeader indexes the header table by column without a bounds check, so the table and the
// column count must change together.
static_assert(std::size(base::texts::kUnitListHeaders) == kUnitListColumns);

std::u16string CoalitionText(std::uint32_t colour, base::Language language) {
  const std::optional<telemetry::Coalition> coalition = telemetry::CoalitionOf(colour);
  if (!coalition) return u"?";
  switch (*coalition) {
    case telemetry::Coalition::Own: return std::u16string(base::texts::kOwnCoalition.Pick(language));
    case telemetry::Coalition::Red: return std::u16string(base::texts::kRedCoalition.Pick(language));
    case telemetry::Coalition::Blue: return std::u16string(base::texts::kBlueCoalition.Pick(language));
  }
  // Reached only for a coalition value that matches none of the cases.
  return u"?";
}

// Case folding for the filter: ASCII and the Russian alphabet, which is what the cells hold.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + (u'a' - u'A'));
  // The capitals А to Я are contiguous and lie 0x20 below their small letters: Ж, U+0416, becomes
  // ж, U+0436.
  if (c >= u'А' && c <= u'Я') return static_cast<char16_t>(c + (u'а' - u'А'));
  // Ё, U+0401, lies outside that range, so the fixed offset would miss it.
  if (c == u'Ё') return u'ё';
  return c;
}

// Tries each start at which part still fits, so text[at + i] stays in bounds: 2 characters in a
// text of 5 are tried at 0 to 3. An empty part matches at once.
bool ContainsFolded(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < part.size() && Fold(text[at + i]) == Fold(part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

}  // namespace

std::u16string UnitListTitle(base::Language language) {
  return std::u16string(base::texts::kUnitListTitle.Pick(language));
}

std::u16string UnitListFilterHint(base::Language language) {
  return std::u16string(base::texts::kUnitListFilterHint.Pick(language));
}

std::u16string UnitListHeader(UnitListColumn column, base::Language language) {
  return std::u16string(base::texts::kUnitListHeaders[static_cast<std::size_t>(column)].Pick(language));
}

std::u16string UnitListCaption(std::size_t shown, std::size_t total, base::Language language) {
  std::u16string caption = UnitListTitle(language);
  if (shown >= total) return caption;
  const std::string counts[2] = {std::to_string(shown), std::to_string(total)};
  caption += u"  ";
  // The digits are ASCII, so each char widens unchanged to char16_t.
  caption.append(counts[0].begin(), counts[0].end());
  caption += base::texts::kUnitListCountOf.Pick(language);
  caption.append(counts[1].begin(), counts[1].end());
  caption += base::texts::kUnitListCountShown.Pick(language);
  return caption;
}

std::u16string UnitListCell(const UnitListRow& row, UnitListColumn column, base::Language language) {
  switch (column) {
    case UnitListColumn::Coalition: return CoalitionText(row.coalitionColour, language);
    case UnitListColumn::Type: return row.typeName;
    case UnitListColumn::Latitude: return geo::LatitudeText(row.position.lat);
    case UnitListColumn::Longitude: return geo::LongitudeText(row.position.lon);
    case UnitListColumn::Bearing:
      if (!row.fromOwn || geo::ReadsAsZeroRange(row.fromOwn->distanceKm)) return u"";
      return geo::BearingText(row.fromOwn->initialBearing);
    case UnitListColumn::Distance:
      return row.fromOwn ? geo::DistanceKmText(row.fromOwn->distanceKm, language) : u"";
  }
  return {};
}

UnitListSortKey UnitListSortKeyOf(const UnitListRow& row, UnitListColumn column, base::Language language) {
  // A cell without a value ("—") sorts by its text, after every number, and so keeps the order
  // strict where a number that is none would not.
  const auto number = [&](double value) -> UnitListSortKey {
    // NaN compares false with everything, itself included, which would break a sort's ordering.
    if (std::isnan(value)) return {std::nullopt, UnitListCell(row, column, language)};
    return {value, {}};
  };
  switch (column) {
    case UnitListColumn::Latitude: return number(row.position.lat);
    case UnitListColumn::Longitude: return number(row.position.lon);
    case UnitListColumn::Bearing:
      // The bearing cell is blank at zero range, so the key is -1 as for a row without fromOwn;
      // the blank cells then sort together, ahead of a bearing of 0.
      if (row.fromOwn && geo::ReadsAsZeroRange(row.fromOwn->distanceKm)) return {-1.0, {}};
      return number(row.fromOwn ? row.fromOwn->initialBearing : -1.0);
    case UnitListColumn::Distance: return number(row.fromOwn ? row.fromOwn->distanceKm : -1.0);
    case UnitListColumn::Coalition:
    case UnitListColumn::Type: break;
  }
  return {std::nullopt, UnitListCell(row, column, language)};
}

bool UnitListRowMatches(const UnitListRow& row, std::u16string_view filter, base::Language language) {
  if (filter.empty()) return true;
  // Cells are searched one at a time, so a filter cannot match across two columns. The cast relies
  // on the enumerators running from 0 without gaps.
  for (int c = 0; c < kUnitListColumns; ++c)
    if (ContainsFolded(UnitListCell(row, static_cast<UnitListColumn>(c), language), filter)) return true;
  return ContainsFolded(row.category, filter);
}

}  // namespace vostrell::session
