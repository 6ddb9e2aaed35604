#include "session/unit_list.h"

#include <array>
#include <cmath>
#include <string>

#include "telemetry/datagram.h"

namespace vostrell::session {
namespace {

struct Texts {
  std::u16string_view english, russian;
  std::u16string_view In(int language) const { return language == 1 ? russian : english; }
};

constexpr std::array<Texts, kUnitListColumns> kHeaders = {{
    {u"COALITION", u"КОАЛИЦИЯ"},
    {u"TYPE", u"ТИП"},
    {u"LATITUDE", u"ШИРОТА"},
    {u"LONGITUDE", u"ДОЛГОТА"},
    {u"BEARING", u"ПЕЛЕНГ"},
    {u"DISTANCE", u"ДАЛЬНОСТЬ"},
}};

std::u16string CoalitionText(std::uint32_t colour, int language) {
  if (colour == telemetry::kOwnColour) return language == 1 ? u">Я<" : u">I<";
  if (colour == telemetry::kRedColour) return language == 1 ? u"КРАСНЫЙ" : u"RED";
  if (colour == telemetry::kBlueColour) return language == 1 ? u"СИНИЙ" : u"BLUE";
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

std::u16string UnitListTitle(int language) { return language == 1 ? u"СПИСОК ОБЪЕКТОВ" : u"UNIT LIST"; }

std::u16string UnitListFilterHint(int language) { return language == 1 ? u"ФИЛЬТР" : u"FILTER"; }

std::u16string UnitListHeader(UnitListColumn column, int language) {
  return std::u16string(kHeaders[static_cast<std::size_t>(column)].In(language));
}

std::u16string UnitListCaption(std::size_t shown, std::size_t total, int language) {
  std::u16string caption = UnitListTitle(language);
  if (shown >= total) return caption;
  const std::string counts[2] = {std::to_string(shown), std::to_string(total)};
  caption += u"  ";
  caption.append(counts[0].begin(), counts[0].end());
  caption += language == 1 ? u" из " : u" of ";
  caption.append(counts[1].begin(), counts[1].end());
  caption += language == 1 ? u" показано" : u" shown";
  return caption;
}

std::u16string UnitListCell(const UnitListRow& row, UnitListColumn column, int language) {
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

UnitListSortKey UnitListSortKeyOf(const UnitListRow& row, UnitListColumn column, int language) {
  // A cell without a value ("—") sorts by its text, after every number, and so keeps the order
  // strict where a number that is none would not.
  const auto number = [&](double value) -> UnitListSortKey {
    if (std::isnan(value)) return {std::nullopt, UnitListCell(row, column, language)};
    return {value, {}};
  };
  switch (column) {
    case UnitListColumn::Latitude: return number(row.position.lat);
    case UnitListColumn::Longitude: return number(row.position.lon);
    case UnitListColumn::Bearing:
      if (row.fromOwn && geo::ReadsAsZeroRange(row.fromOwn->distanceKm)) return {-1.0, {}};
      return number(row.fromOwn ? row.fromOwn->initialBearing : -1.0);
    case UnitListColumn::Distance: return number(row.fromOwn ? row.fromOwn->distanceKm : -1.0);
    case UnitListColumn::Coalition:
    case UnitListColumn::Type: break;
  }
  return {std::nullopt, UnitListCell(row, column, language)};
}

bool UnitListRowMatches(const UnitListRow& row, std::u16string_view filter, int language) {
  if (filter.empty()) return true;
  for (int c = 0; c < kUnitListColumns; ++c)
    if (ContainsFolded(UnitListCell(row, static_cast<UnitListColumn>(c), language), filter)) return true;
  return ContainsFolded(row.category, filter);
}

}  // namespace vostrell::session
