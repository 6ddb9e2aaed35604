/*
 * Samples a land/water mask, optional heights and towns at the cell centres of a map box, then
 * turns the resulting classes into rectangles. ClassifyCells fills the grid in two passes, the
 * terrain first and the town discs over it, because the discs need to know which cells are land.
 * MergeCells then sweeps that finished grid once per kind and joins equal runs of cells into
 * quads, which come out grouped by kind.
 */
#include "area_raster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace vostrell::mapc {
namespace {

// An unset kind becomes class 0. A set kind has to fit the 8 bits of CellClass.
CellClass ToClass(const std::optional<int>& kind) { return kind ? static_cast<CellClass>(*kind) : 0; }

}  // namespace

CellGrid ClassifyCells(const Box& box, double cell, const Projection& projection, const Grid& mask,
                       const Grid* relief, const ClassRules& rules, const std::vector<Town>& towns) {
  CellGrid grid;
  grid.xMin = box.xMin;
  grid.yMin = box.yMin;
  grid.cell = cell;
  // The small epsilon keeps a box that is a whole number of cells from losing its last one to
  // rounding.
  grid.columns = static_cast<int>(std::floor((box.xMax - box.xMin) / cell + 1e-9));
  grid.rows = static_cast<int>(std::floor((box.yMax - box.yMin) / cell + 1e-9));
  const auto cells = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
  grid.classes.assign(cells, 0);
  std::vector<bool> land(cells, false);

  std::vector<double> lon(static_cast<std::size_t>(grid.columns));
  std::vector<double> lat(static_cast<std::size_t>(grid.columns));
  for (int row = 0; row < grid.rows; ++row) {
    for (int col = 0; col < grid.columns; ++col) {
      lon[col] = grid.xMin + (col + 0.5) * cell;
      lat[col] = grid.yMin + (row + 0.5) * cell;
    }
    // On entry the vectors hold the map x and y of one row's cell centres; the call replaces them
    // in place with longitudes and latitudes.
    projection.InverseMany(lon, lat);
    for (int col = 0; col < grid.columns; ++col) {
      const LonLat p{lon[col], lat[col]};
      const float level = std::isnan(p.lon) ? std::nanf("") : mask.Nearest(p);
      if (std::isnan(level)) continue;  // outside the mask: nothing is known, nothing is drawn
      const auto at = static_cast<std::size_t>(row) * grid.columns + col;
      const long lvl = std::lround(level);
      // Odd levels are land, including 3, an island in a lake; of the even ones 0 is ocean and the
      // rest take the lake kind.
      if (lvl % 2 == 1) {
        land[at] = true;
        std::optional<int> kind = rules.landKind;
        const float height = relief ? relief->Bilinear(p) : std::nanf("");
        // Each limit reached overwrites the kind, so the limits must rise: with 200, 500 and 1000,
        // a height of 600 ends with the kind of 500. A missing height keeps landKind.
        for (const auto& [limit, k] : rules.reliefClasses) {
          if (!std::isnan(height) && height >= limit) kind = k;
        }
        grid.classes[at] = ToClass(kind);
      } else {
        grid.classes[at] = ToClass(lvl == 0 ? rules.oceanKind : rules.lakeKind);
      }
    }
  }

  if (rules.cityKind) {
    for (const Town& t : towns) {
      if (t.population < rules.cityMinPopulation || rules.cityDensity <= 0) continue;
      // The disc's area holds the population at the given density: 500000 people at 2000 per km²
      // need 250 km², a radius of about 8.9 km.
      const double radius =
          std::sqrt(static_cast<double>(t.population) / rules.cityDensity / std::numbers::pi);
      // The disc's bounding square, clipped to the grid. A town wholly outside gives an empty
      // range, so the loops do not run.
      const int c0 = std::max(0, static_cast<int>(std::floor((t.position.x - radius - grid.xMin) / cell)));
      const int c1 = std::min(grid.columns - 1,
                              static_cast<int>(std::floor((t.position.x + radius - grid.xMin) / cell)));
      const int r0 = std::max(0, static_cast<int>(std::floor((t.position.y - radius - grid.yMin) / cell)));
      const int r1 =
          std::min(grid.rows - 1, static_cast<int>(std::floor((t.position.y + radius - grid.yMin) / cell)));
      for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
          const double dx = grid.xMin + (col + 0.5) * cell - t.position.x;
          const double dy = grid.yMin + (row + 0.5) * cell - t.position.y;
          const auto at = static_cast<std::size_t>(row) * grid.columns + col;
          // The cell's centre decides, so a disc smaller than a cell may paint nothing. Water
          // under a coastal town keeps its class.
          if (dx * dx + dy * dy <= radius * radius && land[at]) {
            grid.classes[at] = static_cast<CellClass>(*rules.cityKind);
          }
        }
      }
    }
  }
  return grid;
}

// A stacked kind without cells of its own still gets quads wherever a kind above it is present.
std::vector<Quad> MergeCells(const CellGrid& grid, const std::vector<int>& stack) {
  // Kinds in output order: the stack from the bottom, then the others by number.
  std::vector<int> kinds(stack.begin(), stack.end());
  std::set<int> present(grid.classes.begin(), grid.classes.end());
  present.erase(0);
  for (const int k : present) {
    if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
  }

  std::vector<Quad> quads;
  for (const int kind : kinds) {
    // Classes whose cells this kind covers: itself, and every kind above it in the stack.
    std::vector<bool> covers(256, false);
    covers[static_cast<std::size_t>(kind)] = true;
    const auto inStack = std::find(stack.begin(), stack.end(), kind);
    if (inStack != stack.end()) {
      // With a stack of 3, 5, 8, kind 5 covers the cells of 5 and 8 but not those of 3.
      for (auto it = inStack; it != stack.end(); ++it) covers[static_cast<std::size_t>(*it)] = true;
    }

    auto emit = [&](int c0, int c1, int r0, int r1) {
      quads.push_back({kind, grid.xMin + c0 * grid.cell, grid.yMin + r0 * grid.cell,
                       grid.xMin + c1 * grid.cell, grid.yMin + r1 * grid.cell});
    };
    // Runs (first column, end column) still growing upward, with the row they started in.
    std::map<std::pair<int, int>, int> open;
    for (int row = 0; row < grid.rows; ++row) {
      std::map<std::pair<int, int>, int> next;
      int col = 0;
      while (col < grid.columns) {
        if (!covers[grid.At(col, row)]) {
          ++col;
          continue;
        }
        const int start = col;
        while (col < grid.columns && covers[grid.At(col, row)]) ++col;
        const auto key = std::make_pair(start, col);
        const auto it = open.find(key);
        // A run with exactly the columns of one in the row below keeps that run's start row.
        // Erasing the match leaves in `open` just the runs that end here.
        next[key] = it == open.end() ? row : it->second;
        if (it != open.end()) open.erase(it);
      }
      // If columns 2 to 5 are covered in rows 3 and 4 but 2 to 6 in row 5, the narrow run is
      // emitted at row 5 and the wide one starts anew there.
      for (const auto& [run, startRow] : open) emit(run.first, run.second, startRow, row);
      open = std::move(next);
    }
    // Runs that reach the top row have no later row to close them.
    for (const auto& [run, startRow] : open) emit(run.first, run.second, startRow, grid.rows);
  }
  return quads;
}

}  // namespace vostrell::mapc
