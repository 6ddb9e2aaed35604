#include "view/gl/ring_layer.h"

#include <qopengl.h>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

#include "view/gl/layer_baking.h"
#include "view/gl/shaders.h"
#include "view/ring_keeping.h"

namespace vostrell::view {
namespace {

constexpr VertexAttribute kRingAttributes[] = {{0, 2, GL_FLOAT, false, offsetof(RingVertex, corner)},
                                               {1, 2, GL_FLOAT, false, offsetof(RingVertex, centre)},
                                               {2, 2, GL_FLOAT, false, offsetof(RingVertex, ring)},
                                               {3, 4, GL_UNSIGNED_BYTE, true, offsetof(RingVertex, colour)}};
constexpr VertexFormat kRingVertexFormat{sizeof(RingVertex), kRingAttributes};

// How far the quads reach past the band, so the pixels on its edges are surely covered: the
// rasteriser keeps the pixels whose centres lie in a quad, so half a pixel is ample.
constexpr float kBandPad = 0.5f;
// A ring reaching no farther than this from its centre is one square quad.
constexpr float kOneQuadReach = 16;
// How far the arc of a quad may bulge out of a straight band, in pixels: each quad spans an angle
// whose arc strays at most this much from its chord, so the quads stay a few pixels thick. Every
// pixel a quad covers costs a run of the shader, the band's own ones and the rest alike.
constexpr float kMostBulge = 1;
constexpr int kFewestQuads = 8, kMostQuads = 64;

}  // namespace

void AppendRing(std::vector<RingVertex>& out, const ToolsPicture::Ring& given, float viewWidth,
                float viewHeight) {
  const ToolsPicture::Ring ring = SnappedRing(given);
  // As the lines draw them unsmoothed, a ring is at least one pixel wide.
  const float half = 0.5f * std::max(ring.width, 1.0f);
  const float outer = ring.radius + half + kBandPad;
  if (!(ring.radius >= 0) || !(outer < 1e6f)) return;
  const float inner = std::max(ring.radius - half - kBandPad, 0.0f);
  RingVertex v{};
  v.centre[0] = ring.cx;
  v.centre[1] = ring.cy;
  v.ring[0] = ring.radius;
  v.ring[1] = half;
  PackColour(ring.colour, v.colour);
  auto push = [&](const float(&xs)[4], const float(&ys)[4]) {
    const auto [x0, x1] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
    const auto [y0, y1] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
    if (x1 < 0 || y1 < 0 || x0 > viewWidth || y0 > viewHeight) return;  // wholly outside the view
    for (int i = 0; i < 4; ++i) {
      v.corner[0] = xs[i];
      v.corner[1] = ys[i];
      out.push_back(v);
    }
  };
  if (outer <= kOneQuadReach) {
    push({ring.cx - outer, ring.cx + outer, ring.cx + outer, ring.cx - outer},
         {ring.cy - outer, ring.cy - outer, ring.cy + outer, ring.cy + outer});
    return;
  }
  // Each quad lies between two rays from the centre: its inner edge is the chord of the inner
  // circle, which stays inside the band, its outer edge the tangent of the outer circle at the
  // middle ray, which stays outside it. Neighbours share the corners on their common ray.
  const int quads =
      std::clamp(static_cast<int>(
                     std::ceil(std::numbers::pi / std::acos(1.0 - static_cast<double>(kMostBulge) / outer))),
                 kFewestQuads, kMostQuads);
  const double step = 2 * std::numbers::pi / quads;
  const double tangent = outer / std::cos(step / 2);
  const auto at = [&](int k, double r) {
    return std::pair{static_cast<float>(ring.cx + r * std::cos(k * step)),
                     static_cast<float>(ring.cy + r * std::sin(k * step))};
  };
  for (int k = 0; k < quads; ++k) {
    const auto [ix0, iy0] = at(k, inner);
    const auto [ox0, oy0] = at(k, tangent);
    const auto [ox1, oy1] = at(k + 1, tangent);
    const auto [ix1, iy1] = at(k + 1, inner);
    push({ix0, ox0, ox1, ix1}, {iy0, oy0, oy1, iy1});
  }
}

RingLayer::RingLayer() = default;
RingLayer::~RingLayer() = default;

bool RingLayer::Initialize(LayerSetup& setup) {
  batch_ = setup.quads.CreateBatch(kRingVertexFormat);
  program_ = BuildProgram(ShaderKind::Ring);
  return program_->isLinked();
}

void RingLayer::Release(LayerSetup& setup) {
  setup.quads.DeleteBatch(batch_);
  program_.reset();
}

void RingLayer::Draw(std::span<const ToolsPicture::Ring> rings, const Placement& placement,
                     DrawContext& ctx) {
  vertices_.clear();
  runs_.clear();
  // Rings in runs of one kind, opaque or translucent, in their order: opaque rings replace the
  // pixels they cover, as blending them would, and unblended the pixels below need not be read.
  for (const ToolsPicture::Ring& ring : rings) {
    const std::size_t before = vertices_.size();
    AppendRing(vertices_, ring, static_cast<float>(ctx.viewWidth), static_cast<float>(ctx.viewHeight));
    if (vertices_.size() == before) continue;
    const bool opaque = ring.colour.a >= 1;
    if (runs_.empty() || runs_.back().opaque != opaque) runs_.push_back({before / 4, 0, opaque});
    runs_.back().quads += (vertices_.size() - before) / 4;
  }
  if (vertices_.empty()) return;
  ctx.quads.Upload(batch_, vertices_, true);
  UseProgram(*program_, placement, ctx);
  if (runs_.size() == 1 && !runs_.front().opaque) {
    ctx.quads.DrawAll(batch_, ctx);
    return;
  }
  ctx.gl.glBindVertexArray(batch_.vao);
  for (const Run& run : runs_) {
    if (run.opaque) ctx.gl.glDisable(GL_BLEND);
    ctx.gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quads * 6), GL_UNSIGNED_INT,
                          reinterpret_cast<const void*>(run.firstQuad * 6 * sizeof(std::uint32_t)));
    if (run.opaque) ctx.gl.glEnable(GL_BLEND);
    ++ctx.counters.drawCalls;
    ctx.counters.quadsDrawn += run.quads;
  }
}

}  // namespace vostrell::view
