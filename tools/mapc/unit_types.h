// The unit type list text (terrain/unit_types.txt) turned into techniks.dat: one record of four
// little-endian int16 (l2, l3, l4, own material index) per type code.
#pragma once

#include <filesystem>
#include <vector>

#include "telemetry/unit_type_list.h"
#include "telemetry/unit_type_table.h"

namespace vostrell::mapc {

// One techniks.dat record: the own material; red and blue follow at +1 and +2.
using telemetry::UnitTypeRecord;

// The records of the list's rows, in the list's order.
std::vector<UnitTypeRecord> UnitTypeRecords(const std::vector<telemetry::UnitTypeRow>& rows);

// Reads the list file (telemetry::ParseUnitTypeList). Throws InputError naming the file and line
// of the first bad row (range, unknown stem or category, a code listed twice), or the file when it
// cannot be read.
std::vector<UnitTypeRecord> ReadUnitTypes(const std::filesystem::path& file);

}  // namespace vostrell::mapc
