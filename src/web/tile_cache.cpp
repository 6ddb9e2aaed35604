/*
 * Pairs a map for lookup with a list for the order of use; each map entry holds its list position,
 * so a hit or an eviction needs no search of the list.
 */
#include "web/tile_cache.h"

#include <iterator>

namespace vostrell::web {

const QByteArray* TileCache::Find(const TileKey& key) {
  const auto hit = tiles_.find(key);
  if (hit == tiles_.end()) return nullptr;
  // Splicing moves the node itself, so the stored iterator stays valid.
  order_.splice(order_.end(), order_, hit->second.second);
  return &hit->second.first;
}

void TileCache::Insert(const TileKey& key, const QByteArray& png) {
  if (const auto kept = tiles_.find(key); kept != tiles_.end()) Erase(kept);
  order_.push_back(key);
  tiles_.emplace(key, std::pair{png, std::prev(order_.end())});
  // A picture larger than the whole capacity is let go again at once, after all others.
  bytes_ += static_cast<std::size_t>(png.size());
  while (bytes_ > capacityBytes_ && !order_.empty()) Erase(tiles_.find(order_.front()));
}

void TileCache::Clear() {
  tiles_.clear();
  order_.clear();
  bytes_ = 0;
}

void TileCache::Erase(Tiles::iterator entry) {
  bytes_ -= static_cast<std::size_t>(entry->second.first.size());
  order_.erase(entry->second.second);
  tiles_.erase(entry);
}

}  // namespace vostrell::web
