// The telemetry datagram grammar: one unit record per datagram, "*" ends a frame, "quit" resets.
// Records are collected into the frame under assembly until its end marker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/coalition.h"
#include "telemetry/type_code.h"

namespace vostrell::telemetry {

// One unit of a frame. Scene positions are scene units: (map km + map offset) x viewScale at
// arrival; north and east are kept as sent, so the unit can be placed again at another scale.
struct UnitRecord {
  std::uint32_t coalitionColour = 0;  // kOwnColour, kRedColour, kBlueColour, or 0 for another value
  double sceneX = 0;                  // from the record's east
  double sceneY = 0;                  // from the record's north
  double heading = 0;                 // degrees, clockwise from north
  TypeCode type;                      // as the unit type file names it
  double north = 0;                   // map km, as sent
  double east = 0;
};

// What a record's position conversion reads at the moment the record arrives.
struct PositionContext {
  std::int16_t mapOffsetX = 0;
  std::int16_t mapOffsetY = 0;
  float viewScale = 1.0f;
};

// A scene coordinate from a map one: (map km + map offset) x viewScale, taken at extended precision.
double SceneCoordinate(double mapKm, std::int16_t mapOffset, float viewScale);

// Sets the record's scene position for `context` from its north and east, as a record arriving
// with that context gets it. False when the position would not stay finite in single precision:
// a frame arriving with that context would not keep the record.
bool PlaceRecordAt(UnitRecord& record, const PositionContext& context);

enum class DatagramKind { UnitRecord, EndOfFrame, Reset };

DatagramKind ClassifyDatagram(std::string_view text);

// Reads a unit record. Returns false when the text ends before the ";" of one of the six fields or
// a field does not convert; `record` then holds the fields read so far.
bool ParseUnitRecord(std::string_view text, const PositionContext& context, UnitRecord& record);

// The frame under assembly.
struct FrameAssembly {
  std::vector<UnitRecord> frameUnits;
  std::uint16_t frameUnitCount = 0;

  // At most this many records per frame: the count is 16 bits wide, and a sender that never
  // ends its frame must not grow the list without bound. Further records wait for the next frame.
  static constexpr std::size_t kMaxRecords = 65535;

  // Adds the record of a unit datagram. A record that does not parse whole is not kept: half a
  // record would put an icon at a wrong place or with a wrong type. Nor is a record whose north,
  // east (after offset and scale) or heading does not stay finite in single precision, the
  // precision it is drawn in. Returns whether it was kept.
  bool AddUnitDatagram(std::string_view text, const PositionContext& context);
  void Clear();
};

}  // namespace vostrell::telemetry
