/*
 * Reads a unit type list and converts its parsed rows to records, reporting both read and parse
 * failures as InputError.
 */
#include "unit_types.h"

#include "base/path_text.h"
#include "base/user_error.h"
#include "text_input.h"

namespace vostrell::mapc {

std::vector<UnitTypeRecord> UnitTypeRecords(const std::vector<telemetry::UnitTypeRow>& rows) {
  std::vector<UnitTypeRecord> records;
  records.reserve(rows.size());
  // One record per row with no sorting or merging, so record i belongs to row i.
  for (const telemetry::UnitTypeRow& row : rows)
    records.push_back({row.type.l2, row.type.l3, row.type.l4, row.material});
  return records;
}

std::vector<UnitTypeRecord> ReadUnitTypes(const std::filesystem::path& file) {
  // Outside the try because ReadInputFile already throws InputError.
  const std::string text = ReadInputFile(file);
  try {
    return UnitTypeRecords(telemetry::ParseUnitTypeList(text, base::PathText(file)));
  } catch (const base::UserError& e) {
    // The message already names the file and the line.
    throw InputError(e.what());
  }
}

}  // namespace vostrell::mapc
