/*
 * Draws square dots as GL points in one draw call. Each Draw filters the dots, packs the remaining
 * ones into vertices_, streams them to the batch and draws them in their given order. Initialize
 * must have succeeded before the first Draw.
 */
#include "view/gl/dot_layer.h"

#include <qopengl.h>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <cmath>
#include <cstddef>

#include "view/gl/layer_baking.h"
#include "view/gl/shaders.h"

namespace vostrell::view {
namespace {

constexpr VertexAttribute kDotAttributes[] = {{0, 2, GL_FLOAT, false, offsetof(DotVertex, centre)},
                                              {1, 1, GL_FLOAT, false, offsetof(DotVertex, size)},
                                              {2, 4, GL_UNSIGNED_BYTE, true, offsetof(DotVertex, colour)}};
constexpr VertexFormat kDotVertexFormat{sizeof(DotVertex), kDotAttributes};

// Points larger than this are not drawn by every driver; a dot is a few pixels.
constexpr float kLargestDot = 64;

}  // namespace

DotLayer::DotLayer() = default;
DotLayer::~DotLayer() = default;

bool DotLayer::Initialize(LayerSetup& setup) {
  batch_ = setup.quads.CreateBatch(kDotVertexFormat);
  program_ = BuildProgram(ShaderKind::Dot);
  return program_->isLinked();
}

void DotLayer::Release(LayerSetup& setup) {
  setup.quads.DeleteBatch(batch_);
  program_.reset();
}

void DotLayer::Draw(std::span<const ToolsPicture::Dot> dots, const Placement& placement, DrawContext& ctx) {
  // Clearing keeps the capacity, so later frames can refill the vector without allocating again.
  vertices_.clear();
  // A dot is centred on its point, so one of size 64 still shows with its centre up to 32 pixels
  // outside the view.
  const float reach = kLargestDot / 2;
  const auto width = static_cast<float>(ctx.viewWidth), height = static_cast<float>(ctx.viewHeight);
  for (const ToolsPicture::Dot& dot : dots) {
    // The tests are written as negated ranges so that a NaN size or position, for which every
    // comparison is false, is dropped too.
    if (!(dot.size > 0 && dot.size <= kLargestDot) || !(dot.x > -reach && dot.x < width + reach) ||
        !(dot.y > -reach && dot.y < height + reach))
      continue;
    DotVertex v{{dot.x, dot.y}, dot.size, {}};
    PackColour(dot.colour, v.colour);
    vertices_.push_back(v);
  }
  if (vertices_.empty()) return;
  ctx.quads.UploadVertices(batch_, vertices_, true);
  UseProgram(*program_, placement, ctx);
  // Lets the vertex shader set the size of each point; it is switched off again after the draw so
  // that the state does not carry over to later ones.
  ctx.gl.glEnable(GL_PROGRAM_POINT_SIZE);
  ctx.gl.glBindVertexArray(batch_.vao);
  ctx.gl.glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertices_.size()));
  ctx.gl.glDisable(GL_PROGRAM_POINT_SIZE);
  ++ctx.counters.drawCalls;
}

}  // namespace vostrell::view
