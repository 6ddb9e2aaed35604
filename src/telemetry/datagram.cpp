#include "telemetry/datagram.h"

#include <cmath>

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

bool RealField(std::string_view& rest, base::Extended& value) {
  std::string_view field;
  if (!NextField(rest, field)) return false;
  // "," stands for the decimal point too. The number is read at double precision; the offset
  // and scale arithmetic that follows runs at extended precision.
  std::optional<double> v;
  if (field.find(',') == std::string_view::npos) {
    v = base::ParseDouble(field);
  } else {
    std::string text(field);
    for (char& c : text)
      if (c == ',') c = '.';
    v = base::ParseDouble(text);
  }
  if (!v) return false;
  value = *v;
  return true;
}

bool IntegerField(std::string_view& rest, std::int16_t& value) {
  std::string_view field;
  if (!NextField(rest, field)) return false;
  const auto v = base::ParseDecimalInt32(field);
  if (!v) return false;
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(*v) & 0xFFFF));
  return true;
}

// Positions and headings are drawn in single precision. Rounding to nearest, a value below the
// midpoint between the largest float and 2^128 becomes a finite float; from the midpoint on (it
// rounds to even, upwards) it becomes infinity. Compared in double, so no conversion overflows.
constexpr double kSingleOverflow = 0x1.ffffffp127;

bool FiniteAsSingle(double value) { return std::fabs(value) < kSingleOverflow; }

}  // namespace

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
  base::Extended north = 0, heading = 0, east = 0;
  if (!RealField(rest, north)) return false;
  record.sceneY =
      static_cast<double>((north + context.MapOffsetY) * static_cast<base::Extended>(context.ViewScale));
  if (!RealField(rest, heading)) return false;
  record.heading = static_cast<double>(heading);
  if (!RealField(rest, east)) return false;
  record.sceneX =
      static_cast<double>((east + context.MapOffsetX) * static_cast<base::Extended>(context.ViewScale));
  return IntegerField(rest, record.l2) && IntegerField(rest, record.l3) && IntegerField(rest, record.l4);
}

bool FrameAssembly::AddUnitDatagram(std::string_view text, const PositionContext& context) {
  if (FrameUnits.size() >= kMaxRecords) return false;
  UnitRecord record;
  if (!ParseUnitRecord(text, context, record)) return false;
  // A position or heading that would be infinite where it is drawn, in single precision, is no
  // unit: the icon, a tracking camera and the route readout would all go to infinity.
  if (!FiniteAsSingle(record.sceneX) || !FiniteAsSingle(record.sceneY) || !FiniteAsSingle(record.heading))
    return false;
  FrameUnits.push_back(record);
  FrameUnitCount = static_cast<std::uint16_t>(FrameUnits.size());
  return true;
}

void FrameAssembly::Clear() {
  FrameUnits.clear();
  FrameUnitCount = 0;
}

}  // namespace vostrell::telemetry
