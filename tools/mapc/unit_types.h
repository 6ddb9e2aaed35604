// The unit type table text (terrain/unit_types.txt) turned into techniks.dat: one record of four
// little-endian int16 (l2, l3, l4, own material index) per type code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vostrell::mapc {

struct UnitTypeRecord {
  std::int16_t l2 = 0, l3 = 0, l4 = 0;
  std::int16_t material = 0;  // own material; red and blue follow at +1 and +2
};

// Throws InputError naming the file and line of the first bad row (range, unknown stem or
// category, a code listed twice).
std::vector<UnitTypeRecord> ReadUnitTypes(const std::filesystem::path& file);

std::string EncodeUnitTypes(const std::vector<UnitTypeRecord>& records);

}  // namespace vostrell::mapc
