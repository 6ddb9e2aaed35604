// The unit icons for the page: every material's picture lit and shaded as the window shades it on
// the terrain, in one PNG sheet of square cells.
#pragma once

#include <QByteArray>

#include "maps/terrain_profile.h"

namespace vostrell::web {

// Cells per row; material m is in column m % kIconSheetColumns, row m / kIconSheetColumns. The page
// finds its icons by the same rule.
inline constexpr int kIconSheetColumns = 16;

QByteArray IconSheetPng(maps::Terrain terrain);

}  // namespace vostrell::web
