// Datagram handling: the input is a stream of datagrams separated by 0xFF bytes, handled as the
// window handles them (records into the frame, "*" ends it, "quit" resets).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telemetry/datagram.h"
#include "telemetry/udp_listener.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrell::telemetry;
  DatagramBatch batch;
  const char* p = reinterpret_cast<const char*>(data);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0xFF) {
      batch.Append(p + start, i - start);
      start = i + 1;
    }
  }
  FrameAssembly frame;
  const PositionContext contexts[] = {{0, 0, 1.0f}, {-155, 465, 1.2f}, {450, 640, 1e-30f}};
  for (std::size_t i = 0; i < batch.Count(); ++i) {
    const std::string_view text = batch.At(i);
    switch (ClassifyDatagram(text)) {
      case DatagramKind::Reset:
      case DatagramKind::EndOfFrame: frame.Clear(); break;
      case DatagramKind::UnitRecord:
        frame.AddUnitDatagram(text, contexts[i % 3]);
        break;
    }
    if (frame.FrameUnitCount != frame.FrameUnits.size()) std::abort();
    for (char c : text)
      if (static_cast<unsigned char>(c) > 0x7F) std::abort();
  }
  return 0;
}
