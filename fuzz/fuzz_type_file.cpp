// The unit type file: any bytes apply without writing outside the table, and every entry names
// three existing materials afterwards.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telemetry/material_library.h"
#include "telemetry/unit_type_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrell::telemetry;
  static UnitTypeTable table;
  table.SetDefaults();
  table.ApplyRecords(std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    const int l2 = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
    const int l3 = static_cast<std::int16_t>(data[at + 2] | (data[at + 3] << 8));
    const int l4 = static_cast<std::int16_t>(data[at + 4] | (data[at + 5] << 8));
    if (!table.InRange(l2, l3, l4)) continue;
    const UnitTypeEntry& e = table.At(l2, l3, l4);
    for (int m : {e.own, e.red, e.blue})
      if (m < 0 || m >= kMaterialCount) std::abort();
  }
  return 0;
}
