#include "session/unit_list.h"

#include <array>
#include <cmath>

#include "telemetry/datagram.h"

namespace vostrell::session {
namespace {

static_assert(std::size(base::texts::kUnitListHeaders) == kUnitListColumns);

std::u16string CoalitionText(std::uint32_t colour, base::Language language) {
  if (colour == telemetry::kOwnColour) return std::u16string(base::texts::kOwnCoalition.Pick(language));
  if (colour == telemetry::kRedColour) return std::u16string(base::texts::kRedCoalition.Pick(language));
  if (colour == telemetry::kBlueColour) return std::u16string(base::texts::kBlueCoalition.Pick(language));
  return u"?";
}

// Case folding for the filter: ASCII and the Russian alphabet, which is what the cells hold.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + (u'a' - u'A'));
  if (c >= u'А' && c <= u'Я') return static_cast<char16_t>(c + (u'а' - u'А'));
  if (c == u'Ё') return u'ё';
  return c;
}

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

std::u16string UnitListCell(const UnitListRow& row, UnitListColumn column, base::Language language) {
  switch (column) {
    case UnitListColumn::Coalition: return CoalitionText(row.coalitionColour, language);
    case UnitListColumn::Type: return row.typeName;
    case UnitListColumn::Latitude: return geo::LatitudeText(row.position.lat);
    case UnitListColumn::Longitude: return geo::LongitudeText(row.position.lon);
    case UnitListColumn::Bearing: return row.fromOwn ? geo::BearingText(row.fromOwn->initialBearing) : u"";
    case UnitListColumn::Distance:
      return row.fromOwn ? geo::DistanceKmText(row.fromOwn->distanceKm, language) : u"";
  }
  return {};
}

UnitListSortKey UnitListSortKeyOf(const UnitListRow& row, UnitListColumn column, base::Language language) {
  switch (column) {
    case UnitListColumn::Latitude: return {row.position.lat, {}};
    case UnitListColumn::Longitude: return {row.position.lon, {}};
    case UnitListColumn::Bearing: return {row.fromOwn ? row.fromOwn->initialBearing : -1.0, {}};
    case UnitListColumn::Distance: return {row.fromOwn ? row.fromOwn->distanceKm : -1.0, {}};
    case UnitListColumn::Coalition:
    case UnitListColumn::Type: break;
  }
  return {std::nullopt, UnitListCell(row, column, language)};
}

bool UnitListRowMatches(const UnitListRow& row, std::u16string_view filter, base::Language language) {
  if (filter.empty()) return true;
  for (int c = 0; c < kUnitListColumns; ++c)
    if (ContainsFolded(UnitListCell(row, static_cast<UnitListColumn>(c), language), filter)) return true;
  return false;
}

}  // namespace vostrell::session
