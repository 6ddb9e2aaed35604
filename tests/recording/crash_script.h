// The stream the crash helper records: frames of a few moving units, a "quit" now and then.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vostrell::testing {

inline constexpr std::uint64_t kScriptFrame = 9;  // eight records and "*"

inline std::string ScriptedText(std::uint64_t i) {
  const std::uint64_t frame = i / kScriptFrame, slot = i % kScriptFrame;
  if (slot == kScriptFrame - 1) return frame % 50 == 49 ? "quit" : "*";
  char text[96];
  std::snprintf(text, sizeof text, "%d;%.3f;%.1f;%.3f;1;2;%d;", static_cast<int>(slot % 3),
                100.0 + static_cast<double>(frame) * 0.01 * static_cast<double>(slot),
                static_cast<double>((frame + slot * 40) % 3600) / 10.0, 50.0 + static_cast<double>(slot),
                static_cast<int>(slot));
  return text;
}

}  // namespace vostrell::testing
