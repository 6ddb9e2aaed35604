/*
 * Turns the text of the unit type list into a hash table that answers lookups by type code. Load
 * reads the file and passes its text to FromText, which stores each parsed row under a packed
 * integer key; Name and RangeKm both go through Find, which builds the same key.
 */
#include "telemetry/unit_type_names.h"

#include <exception>

#include "base/atomic_file.h"
#include "base/path_text.h"
#include "base/user_error.h"
#include "telemetry/unit_type_list.h"

namespace vostrell::telemetry {
namespace {

constexpr std::string_view kMessageStart = "Vostrell: no unit type names or threat ranges: ";

}  // namespace

std::filesystem::path UnitTypeNames::FilePath() {
  return std::filesystem::path("QEL_NTTR") / "unit_types.txt";
}

std::uint64_t UnitTypeNames::Key(TypeCode code) {
  // Each level takes 16 bits of its own, so different listed codes get different keys: 3, 12, 45
  // gives 0x0003000C002D. The mask would turn -1 into 0xFFFF, which is why Find turns negative
  // levels away first.
  return (std::uint64_t{static_cast<std::uint32_t>(code.l2) & 0xFFFFu} << 32) |
         (std::uint64_t{static_cast<std::uint32_t>(code.l3) & 0xFFFFu} << 16) |
         std::uint64_t{static_cast<std::uint32_t>(code.l4) & 0xFFFFu};
}

UnitTypeNames UnitTypeNames::FromText(std::string_view text, std::string_view fileName,
                                      std::string& message) {
  UnitTypeNames names;
  try {
    for (UnitTypeRow& row : ParseUnitTypeList(text, fileName)) {
      UnitTypeInfo info;
      info.name =
          row.description.empty() ? std::string(UnitCategoryName(row.category)) : std::move(row.description);
      info.rangeKm = row.rangeKm;
      info.category = row.category;
      names.entries_.emplace(Key(row.type), std::move(info));
    }
  } catch (const base::UserError& e) {
    names.entries_.clear();
    message = std::string(kMessageStart) + e.what();
  }
  return names;
}

UnitTypeNames UnitTypeNames::Load(const std::filesystem::path& file, std::string& message) {
  std::string text;
  try {
    text = base::ReadWholeFile(file);
  } catch (const std::exception& e) {
    // The error's text names the file.
    message = std::string(kMessageStart) + e.what();
    return {};
  }
  return FromText(text, base::PathText(file), message);
}

const UnitTypeInfo* UnitTypeNames::Find(TypeCode code) const {
  // Negative levels cannot be in the list; they must not alias a listed code.
  for (int level : {code.l2, code.l3, code.l4})
    if (level < 0) return nullptr;
  const auto it = entries_.find(Key(code));
  return it == entries_.end() ? nullptr : &it->second;
}

std::string_view UnitTypeNames::Name(TypeCode code) const {
  const UnitTypeInfo* info = Find(code);
  // The view points into the table's own string, so it must not outlive the table. An unlisted
  // code gives an empty view.
  return info ? std::string_view(info->name) : std::string_view();
}

double UnitTypeNames::RangeKm(TypeCode code) const {
  const UnitTypeInfo* info = Find(code);
  // 0 stands both for an unlisted code and for a unit without weapons; Find tells the two apart.
  return info ? info->rangeKm : 0;
}

}  // namespace vostrell::telemetry
