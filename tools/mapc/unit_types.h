// The unit type table text (terrain/unit_types.txt) turned into techniks.dat: one record of four
// little-endian int16 (l2, l3, l4, own material index) per type code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "telemetry/unit_type_table.h"

namespace vostrell::mapc {

// One techniks.dat record: the own material; red and blue follow at +1 and +2.
using telemetry::UnitTypeRecord;

// Throws InputError naming the file and line of the first bad row (range, unknown stem or
// category, a code listed twice).
std::vector<UnitTypeRecord> ReadUnitTypes(const std::filesystem::path& file);

}  // namespace vostrell::mapc
