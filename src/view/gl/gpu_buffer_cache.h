// GPU copies of scene layers: one quad batch per layer object, rebuilt only when the key of the
// state it was baked from has moved, and freed when its object leaves the scene.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "view/gl/draw_context.h"
#include "view/gl/quad_batch.h"
#include "view/scene.h"

namespace vostrell::view {

// The state of a layer that vertex data baked from its whole subtree depends on: its own
// content, its children (count and newest version, which also moves when one is replaced) and
// the style it bakes in, by value. The layer's own transform is left out on purpose: it goes to
// uniforms, so a zoom rebuilds nothing.
struct LayerKey {
  std::uint64_t ownGeometry = 0;
  std::size_t children = 0;
  std::uint64_t newestChild = 0;
  Colour colour;
  float width = 0;
  bool antialiased = false;
  bool operator==(const LayerKey&) const = default;

  // The content part; the caller adds the style its layer bakes in.
  static LayerKey ContentOf(const SceneObject& layer) {
    LayerKey key;
    key.ownGeometry = layer.GeometryVersion();
    key.children = layer.ChildCount();
    for (std::size_t i = 0; i < layer.ChildCount(); ++i)
      key.newestChild = std::max(key.newestChild, layer.Child(i).SubtreeVersion());
    return key;
  }
};

struct NothingBaked {};

// Key: what a batch was built from. Baked: what else a build learns that drawing needs later.
template <typename Key, typename Baked = NothingBaked>
class GpuBufferCache {
 public:
  struct Entry {
    QuadBatch batch;
    Key key{};
    bool built = false;
    Baked baked{};
  };

  // uploads: the counter that each rebuild adds one to.
  GpuBufferCache(VertexFormat format, std::uint64_t RenderCounters::*uploads)
      : format_(format), uploads_(uploads) {}

  // The layer's entry, after rebuild(entry) has refilled it if it was never built or was built
  // from another key. rebuild uploads the vertex data and sets the batch's items and baked.
  template <typename Rebuild>
  Entry& Refresh(const SceneObject& layer, const Key& key, DrawContext& ctx, Rebuild&& rebuild) {
    auto [it, added] = entries_.try_emplace(&layer);
    Entry& entry = it->second;
    if (added) entry.batch = ctx.quads.CreateBatch(format_);
    if (!entry.built || !(entry.key == key)) {
      rebuild(entry);
      entry.key = key;
      entry.built = true;
      ++(ctx.counters.*uploads_);
    }
    return entry;
  }

  // Frees the copies of objects that are no longer in the scene (another scene was drawn).
  void KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (present.count(it->first)) {
        ++it;
      } else {
        quads.DeleteBatch(it->second.batch);
        it = entries_.erase(it);
      }
    }
  }

  void Release(QuadBuffers& quads) {
    for (auto& [object, entry] : entries_) quads.DeleteBatch(entry.batch);
    entries_.clear();
  }

 private:
  VertexFormat format_;
  std::uint64_t RenderCounters::*uploads_;
  std::unordered_map<const SceneObject*, Entry> entries_;
};

}  // namespace vostrell::view
