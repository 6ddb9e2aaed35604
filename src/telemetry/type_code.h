// A unit's type code: the three levels the telemetry sends and the unit type files name.
#pragma once

#include <cstdint>

namespace vostrell::telemetry {

// The levels as the type files name them: l2 1..17, l3 1..105, l4 1..300 where a file lists them.
struct TypeCode {
  std::int16_t l2 = 0;
  std::int16_t l3 = 0;
  std::int16_t l4 = 0;
  bool operator==(const TypeCode&) const = default;
};

}  // namespace vostrell::telemetry
