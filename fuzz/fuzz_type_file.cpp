// The unit type file: any bytes apply without writing outside the table, and every entry named by a
// record holds three existing materials afterwards.
//
// The table holds 535,500 entries; filling the defaults on every run would cost more than the records
// themselves. The table is filled once, and after a run every entry the input could have named is put
// back from a second, untouched default table, so each run still starts from the defaults.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telemetry/material_library.h"
#include "telemetry/unit_type_table.h"

namespace {

using vostrell::telemetry::TypeCode;
using vostrell::telemetry::UnitTypeEntry;
using vostrell::telemetry::UnitTypeTable;

const UnitTypeTable& Defaults() {
  static const UnitTypeTable defaults = [] {
    UnitTypeTable t;
    t.SetDefaults();
    return t;
  }();
  return defaults;
}

TypeCode CodeAt(const std::uint8_t* record) {
  auto int16At = [record](int at) { return static_cast<std::int16_t>(record[at] | (record[at + 1] << 8)); };
  return {int16At(0), int16At(2), int16At(4)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static UnitTypeTable table = Defaults();
  const std::size_t applied = table.ApplyRecords(std::string_view(reinterpret_cast<const char*>(data), size));
  if (applied > size / UnitTypeTable::kRecordSize) std::abort();
  for (std::size_t at = 0; at + UnitTypeTable::kRecordSize <= size; at += UnitTypeTable::kRecordSize) {
    const TypeCode c = CodeAt(data + at);
    if (!table.InRange(c)) continue;
    const UnitTypeEntry& e = table.At(c);
    for (int m : {e.own, e.red, e.blue})
      if (m < 0 || m >= vostrell::telemetry::kMaterialCount) std::abort();
  }
  // Back to the defaults for the next run.
  for (std::size_t at = 0; at + UnitTypeTable::kRecordSize <= size; at += UnitTypeTable::kRecordSize) {
    const TypeCode c = CodeAt(data + at);
    if (table.InRange(c)) table.Set(c, Defaults().At(c));
  }
  return 0;
}
