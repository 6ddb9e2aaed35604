// The unit type list as the viewer reads it: any bytes give either the names and ranges of the rows
// or none with one message line, which is UTF-8 text without NUL bytes whatever the bytes were; every
// range read lies in 0..kMaxUnitRangeKm and every name is UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text_encoding.h"
#include "telemetry/unit_type_list.h"
#include "telemetry/unit_type_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vostrell::telemetry::UnitTypeNames;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string message;
  const UnitTypeNames names = UnitTypeNames::FromText(text, "unit_types.txt", message);
  if (!names.Empty() && !message.empty()) std::abort();
  if (message.find('\n') != std::string::npos) std::abort();
  if (message.find('\0') != std::string::npos || !vostrell::base::IsValidUtf8(message)) std::abort();
  // Every code the table can hold: ranges in bounds, a name for every listed code.
  for (int l2 = 1; l2 <= 17; ++l2)
    for (int l3 = 1; l3 <= 12; ++l3)
      for (int l4 = 1; l4 <= 12; ++l4) {
        const vostrell::telemetry::TypeCode code{static_cast<std::int16_t>(l2), static_cast<std::int16_t>(l3),
                                                 static_cast<std::int16_t>(l4)};
        const double range = names.RangeKm(code);
        if (!(range >= 0 && range <= vostrell::telemetry::kMaxUnitRangeKm)) std::abort();
        if (names.Find(code) && names.Name(code).empty()) std::abort();
        if (!vostrell::base::IsValidUtf8(names.Name(code))) std::abort();
      }
  return 0;
}
