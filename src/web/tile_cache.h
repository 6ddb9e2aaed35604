// The web view's drawn map tiles, kept up to a number of bytes of PNG pictures; the tiles used
// least recently go first.
#pragma once

#include <QByteArray>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

namespace vostrell::web {

// One tile: of a map load (generation), of a scale (its fingerprint), in a language, on the grid of
// a camera phase, at column i and row j.
struct TileKey {
  std::uint32_t generation;
  std::uint64_t fingerprint;
  int language;
  std::uint32_t phaseX, phaseY;
  int i, j;
  auto operator<=>(const TileKey&) const = default;
};

class TileCache {
 public:
  explicit TileCache(std::size_t capacityBytes) : capacityBytes_(capacityBytes) {}

  // The tile's picture, which becomes the most recently used; null if it is not kept.
  const QByteArray* Find(const TileKey& key);
  // Keeps the picture (in place of one kept for the key), then lets the oldest go while over the
  // capacity.
  void Insert(const TileKey& key, const QByteArray& png);
  void Clear();
  std::size_t Bytes() const { return bytes_; }

 private:
  // Each tile's picture and its place in the order of use.
  using Tiles = std::map<TileKey, std::pair<QByteArray, std::list<TileKey>::iterator>>;
  void Erase(Tiles::iterator entry);

  std::size_t capacityBytes_;
  Tiles tiles_;
  std::list<TileKey> order_;  // newest use last
  std::size_t bytes_ = 0;
};

}  // namespace vostrell::web
