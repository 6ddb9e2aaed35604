#include "telemetry/datagram.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "base/numbers.h"

namespace vostrell::telemetry {

DatagramKind ClassifyDatagram(std::string_view text) {
  if (text == "quit") return DatagramKind::Reset;
  if (!text.empty() && text.front() == '*') return DatagramKind::EndOfFrame;
  return DatagramKind::UnitRecord;
}

namespace {

// Takes the characters up to the next ";" and moves past it; false when there is no ";".
bool NextField(std::string_view& rest, std::string_view& field) {
  const auto semi = rest.find(';');
  if (semi == std::string_view::npos) return false;
  field = rest.substr(0, semi);
  rest.remove_prefix(semi + 1);
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The short form of a number field that nearly every sender writes: an optional sign and decimal
// digits, with at most one "." or "," between them, ending at the field's ";". Read in one pass,
// without searching for the ";" first.
struct PlainNumber {
  bool negative = false;
  std::uint64_t digits = 0;    // all digits as one integer, the point left out
  int digitCount = 0;          // how many digits; more than 19 may have wrapped `digits` round
  bool point = false;          // whether there is a "." or ","
  int fractionCount = 0;       // how many digits follow it
  const char* semi = nullptr;  // the field's ";", or null when the field is not of the short form
};

PlainNumber ScanPlainNumber(std::string_view rest) {
  PlainNumber n;
  const char* p = rest.data();
  const char* const end = p + rest.size();
  if (p != end && (*p == '-' || *p == '+')) n.negative = *p++ == '-';
  const char* const wholeStart = p;
  while (p != end && IsDigit(*p)) n.digits = n.digits * 10 + static_cast<unsigned>(*p++ - '0');
  n.digitCount = static_cast<int>(p - wholeStart);
  if (p != end && (*p == '.' || *p == ',')) {
    n.point = true;
    const char* const fractionStart = ++p;
    while (p != end && IsDigit(*p)) n.digits = n.digits * 10 + static_cast<unsigned>(*p++ - '0');
    n.fractionCount = static_cast<int>(p - fractionStart);
    n.digitCount += n.fractionCount;
  }
  if (p != end && *p == ';' && n.digitCount > 0) n.semi = p;
  return n;
}

// Exact powers of ten: every one up to 10^22 is a double without rounding.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether double arithmetic rounds each operation once, straight to double (no wider intermediate), which
// the exact short-form conversion relies on. Where that is unknown, every field takes the general form.
#if defined(FLT_EVAL_METHOD)
constexpr bool kDoubleRoundsOnce = FLT_EVAL_METHOD == 0;
#elif defined(_M_X64) || defined(_M_ARM64)
constexpr bool kDoubleRoundsOnce = true;  // SSE2 or NEON double arithmetic
#else
constexpr bool kDoubleRoundsOnce = false;
#endif

// The general form: the whole field through the locale-free conversion, "," read as ".".
bool ConvertRealField(std::string_view field, double& value) {
  std::optional<double> v;
  if (field.find(',') == std::string_view::npos) {
    v = base::ParseDouble(field);
  } else {
    char small[64];
    std::string large;
    char* text = small;
    if (field.size() > sizeof small) {
      large.assign(field);
      text = large.data();
    } else {
      std::memcpy(small, field.data(), field.size());
    }
    for (std::size_t i = 0; i < field.size(); ++i)
      if (text[i] == ',') text[i] = '.';
    v = base::ParseDouble(std::string_view(text, field.size()));
  }
  if (!v) return false;
  value = *v;
  return true;
}

// "," stands for the decimal point too. The number is read at double precision, correctly rounded;
// the offset and scale arithmetic that follows runs at extended precision.
bool RealField(std::string_view& rest, double& value) {
  const PlainNumber n = ScanPlainNumber(rest);
  // Up to 2^53 the digits are an exact double, and so is a power of ten up to 10^22: one division
  // then rounds the exact quotient once, to the nearest double, as the general conversion does.
  if (kDoubleRoundsOnce && n.semi != nullptr && n.digitCount <= 19 && n.digits <= (std::uint64_t{1} << 53) &&
      n.fractionCount <= 22) {
    const double magnitude = static_cast<double>(n.digits) / kExactPowersOfTen[n.fractionCount];
    value = n.negative ? -magnitude : magnitude;
    rest.remove_prefix(static_cast<std::size_t>(n.semi - rest.data()) + 1);
    return true;
  }
  std::string_view field;
  if (!NextField(rest, field)) return false;
  return ConvertRealField(field, value);
}

bool IntegerField(std::string_view& rest, std::int16_t& value) {
  std::int32_t v = 0;
  const PlainNumber n = ScanPlainNumber(rest);
  // Up to nine digits and no point always fit 32 bits.
  if (n.semi != nullptr && !n.point && n.digitCount <= 9) {
    v = static_cast<std::int32_t>(n.digits);
    if (n.negative) v = -v;
    rest.remove_prefix(static_cast<std::size_t>(n.semi - rest.data()) + 1);
  } else {
    std::string_view field;
    if (!NextField(rest, field)) return false;
    const auto parsed = base::ParseDecimalInt32(field);
    if (!parsed) return false;
    v = *parsed;
  }
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF));
  return true;
}

// Positions and headings are drawn in single precision. Rounding to nearest, a value below the
// midpoint between the largest float and 2^128 becomes a finite float; from the midpoint on (it
// rounds to even, upwards) it becomes infinity. Compared in double, so no conversion overflows.
constexpr double kSingleOverflow = 0x1.ffffffp127;

bool FiniteAsSingle(double value) { return std::fabs(value) < kSingleOverflow; }

}  // namespace

double SceneCoordinate(double mapKm, std::int16_t mapOffset, float viewScale) {
  return static_cast<double>((static_cast<base::Extended>(mapKm) + mapOffset) *
                             static_cast<base::Extended>(viewScale));
}

bool PlaceRecordAt(UnitRecord& record, const PositionContext& context) {
  record.sceneX = SceneCoordinate(record.east, context.mapOffsetX, context.viewScale);
  record.sceneY = SceneCoordinate(record.north, context.mapOffsetY, context.viewScale);
  return FiniteAsSingle(record.sceneX) && FiniteAsSingle(record.sceneY);
}

bool ParseUnitRecord(std::string_view text, const PositionContext& context, UnitRecord& record) {
  record = UnitRecord{};
  if (text.empty()) return false;
  switch (text.front()) {
    case '0': record.coalitionColour = kOwnColour; break;
    case '1': record.coalitionColour = kRedColour; break;
    case '2': record.coalitionColour = kBlueColour; break;
    default: break;
  }
  if (text.size() < 2) return false;
  std::string_view rest = text.substr(2);
  if (!RealField(rest, record.north)) return false;
  record.sceneY = SceneCoordinate(record.north, context.mapOffsetY, context.viewScale);
  if (!RealField(rest, record.heading)) return false;
  if (!RealField(rest, record.east)) return false;
  record.sceneX = SceneCoordinate(record.east, context.mapOffsetX, context.viewScale);
  return IntegerField(rest, record.type.l2) && IntegerField(rest, record.type.l3) &&
         IntegerField(rest, record.type.l4);
}

bool FrameAssembly::AddUnitDatagram(std::string_view text, const PositionContext& context) {
  if (frameUnits.size() >= kMaxRecords) return false;
  UnitRecord record;
  if (!ParseUnitRecord(text, context, record)) return false;
  // A position or heading that would be infinite where it is drawn, in single precision, is no
  // unit: the icon, a tracking camera and the route readout would all go to infinity.
  if (!FiniteAsSingle(record.sceneX) || !FiniteAsSingle(record.sceneY) || !FiniteAsSingle(record.heading))
    return false;
  frameUnits.push_back(record);
  frameUnitCount = static_cast<std::uint16_t>(frameUnits.size());
  return true;
}

void FrameAssembly::Clear() {
  frameUnits.clear();
  frameUnitCount = 0;
}

}  // namespace vostrell::telemetry
