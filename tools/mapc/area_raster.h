// Filled areas from a classified raster laid over the map frame: every cell gets one class
// (a polygon kind or nothing) from the land/water mask, the relief and the towns; equal cells
// along a row merge into one quad, and equal runs of consecutive rows into one taller quad.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "extracts.h"
#include "projection.h"
#include "recipe.h"

namespace vostrell::mapc {

// Class 0 is "draw nothing" (the viewer's background shows).
using CellClass = std::uint8_t;

struct CellGrid {
  double xMin = 0, yMin = 0;  // south-west corner of cell (0, 0), km
  double cell = 1;            // edge length, km
  int columns = 0, rows = 0;
  std::vector<CellClass> classes;  // row by row from the south

  CellClass At(int col, int row) const { return classes[static_cast<std::size_t>(row) * columns + col]; }
};

struct ClassRules {
  // Kinds of the mask classes (GSHHG levels: 0 ocean, 1 land, 2 lake, 3 island in a lake, 4 pond).
  std::optional<int> oceanKind, lakeKind;
  // Land below the first relief limit, then (limit in metres, kind) in rising order.
  std::optional<int> landKind;
  std::vector<std::pair<double, int>> reliefClasses;
  // Towns drawn as discs of their population at this density over land.
  std::optional<int> cityKind;
  std::int64_t cityMinPopulation = 0;
  double cityDensity = 2000;  // people per km²
};

struct Town {
  MapPoint position;
  std::int64_t population = 0;
};

// Classifies the cells of `box` (cells of `cell` km; a partial last cell is left out).
CellGrid ClassifyCells(const Box& box, double cell, const Projection& projection, const Grid& mask,
                       const Grid* relief, const ClassRules& rules, const std::vector<Town>& towns);

struct Quad {
  int kind = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 < x1, y0 < y1
};

// Quads covering the cells of every class. `stack` lists kinds from the bottom up: a cell of a
// stacked kind is also covered by the quads of every kind below it in the stack, so the lower
// kinds form large unbroken quads and the upper ones are drawn over them (their depth is larger).
std::vector<Quad> MergeCells(const CellGrid& grid, const std::vector<int>& stack);

}  // namespace vostrell::mapc
