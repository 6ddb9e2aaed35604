// The frame message the browsers get: twelve bytes a unit and what each field carries.
#include "web/frame_message.h"

#include <gtest/gtest.h>

#include "telemetry/datagram.h"

namespace vostrell::web {
namespace {

// Checks the binary frame message in two halves: units must survive encoding and decoding
// unchanged, and a shown unit must turn into the expected wire values. This byte view copies
// nothing, so the string must outlive the call reading it.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(FrameMessage, TwelveBytesAUnitAndBackUnchanged) {
  const std::vector<WireUnit> units = {{123456, -98765, 0x4000, 17, Coalition::Own},
                                       {-2147483647, 2147483647, 0xFFFF, kNoMaterial, Coalition::Red},
                                       {0, 0, 0, 143, Coalition::Blue}};
  std::string encoded;
  EncodeFrame(77, units, encoded);
  EXPECT_EQ(encoded.size(), kFrameHeaderBytes + 3 * kFrameUnitBytes);
  EXPECT_EQ(kFrameUnitBytes, 12u);
  FrameMessage decoded;
  ASSERT_TRUE(DecodeFrame(Bytes(encoded), decoded));
  EXPECT_EQ(decoded.sequence, 77u);
  EXPECT_EQ(decoded.units, units);
  // Cut or lengthened messages are not frames.
  EXPECT_FALSE(DecodeFrame(Bytes(encoded.substr(0, encoded.size() - 1)), decoded));
  EXPECT_FALSE(DecodeFrame(Bytes(encoded + "x"), decoded));
  std::string otherType = encoded;
  // The length stays right, so only the first byte, the message type, can cause the refusal.
  otherType[0] = 'G';
  EXPECT_FALSE(DecodeFrame(Bytes(otherType), decoded));
  // Both outputs are reused: the encoder must replace the old bytes and the decoder must drop the
  // three earlier units.
  EncodeFrame(78, {}, encoded);
  ASSERT_TRUE(DecodeFrame(Bytes(encoded), decoded));
  EXPECT_TRUE(decoded.units.empty());
}

TEST(FrameMessage, ShownUnitToWire) {
  struct Case {
    double xKm, yKm;
    float rotation;
    int material;
    std::uint32_t colour;
    WireUnit wire;
  };
  // Kilometres become metres rounded to nearest: 462.3094 gives 462309, while 1e12 is held at
  // 2147483647. Degrees become 65536ths of a turn: 90 gives 0x4000, -90 wraps to 0xC000, and
  // 359.999 rounds up to 65536, which wraps to 0.
  const Case cases[] = {
      {462.3094, 109.2596, 90, 5, telemetry::kOwnColour, {462309, 109260, 0x4000, 5, Coalition::Own}},
      {-0.0004, 0.0006, -90, -1, telemetry::kRedColour, {0, 1, 0xC000, kNoMaterial, Coalition::Red}},
      {1e12,
       -1e12,
       360,
       300,
       telemetry::kBlueColour,
       {2147483647, -2147483647, 0, kNoMaterial, Coalition::Blue}},
      {1, 2, 359.999f, 0, 0x123456, {1000, 2000, 0, 0, Coalition::Other}},
  };
  for (const Case& c : cases) {
    session::ShownUnit unit;
    unit.xKm = c.xKm;
    unit.yKm = c.yKm;
    unit.rotation = c.rotation;
    unit.material = c.material;
    unit.coalitionColour = c.colour;
    EXPECT_EQ(ToWire(unit), c.wire) << c.xKm;
  }
}

}  // namespace
}  // namespace vostrell::web
