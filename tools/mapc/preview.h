// A quick picture of a compiled terrain folder, read by the viewer's map readers and drawn with its
// terrain profile (colours, widths, offsets), so the compiler's output can be checked by eye.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vostrell::mapc {

struct PreviewOptions {
  std::string terrain;                     // "caucasus" or "nttr"; empty: guessed from the folder name
  double zoom = 1;                         // pixels per km
  std::optional<double> centreX, centreY;  // map km; default: the centre of the default view
  bool russian = false;                    // show the Russian labels of a two-language terrain
  int width = 813, height = 590;
};

// Needs a QGuiApplication (for the fonts). Throws std::runtime_error when the folder cannot be
// read or the picture cannot be written.
void RenderPreview(const std::filesystem::path& folder, const std::filesystem::path& png,
                   const PreviewOptions& options);

}  // namespace vostrell::mapc
