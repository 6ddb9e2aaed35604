/*
 * Keeps vertex data in GL buffers as quads and draws each quad as two triangles through shared
 * indices. Initialize must come first, since CreateBatch ties the shared index buffer into each
 * new vertex array; an upload then replaces the vertices and lengthens the shared indices when
 * they are too short. DrawVisible tests the batch's items against the view and draws the whole
 * batch, a few ranges of it, or one gathered index list. A draw leaves the batch's vertex array
 * bound, while an upload unbinds it.
 */
#include "view/gl/quad_batch.h"

#include <QOpenGLExtraFunctions>

#include <algorithm>

#include "view/gl/draw_context.h"

namespace vostrell::view {
namespace {

// Up to this many runs of visible items are drawn with a call each; scattered items (labels of
// a layer in file order) are gathered into one index list instead.
constexpr std::size_t kMaxRuns = 16;

}  // namespace

void QuadBuffers::Initialize(QOpenGLExtraFunctions& gl) {
  gl_ = &gl;
  gl_->glGenBuffers(1, &quadIndices_);
  quadIndexCapacity_ = 0;
}

void QuadBuffers::Release() {
  // Zero also means Initialize has not run and gl_ may still be null; it makes a second Release do
  // nothing.
  if (!quadIndices_) return;
  gl_->glDeleteBuffers(1, &quadIndices_);
  quadIndices_ = 0;
  quadIndexCapacity_ = 0;
}

QuadBatch QuadBuffers::CreateBatch(const VertexFormat& format) {
  QuadBatch batch;
  gl_->glGenVertexArrays(1, &batch.vao);
  gl_->glGenBuffers(1, &batch.vbo);
  gl_->glBindVertexArray(batch.vao);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, batch.vbo);
  // The vertex array records this binding, so it must be bound first; later draws then bind only
  // the vertex array to get the indices too.
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
  for (const VertexAttribute& a : format.attributes) {
    gl_->glEnableVertexAttribArray(a.location);
    gl_->glVertexAttribPointer(a.location, a.components, a.type, a.normalised ? GL_TRUE : GL_FALSE,
                               static_cast<GLsizei>(format.stride), reinterpret_cast<const void*>(a.offset));
  }
  gl_->glBindVertexArray(0);
  return batch;
}

void QuadBuffers::DeleteBatch(QuadBatch& batch) {
  if (batch.vao) gl_->glDeleteVertexArrays(1, &batch.vao);
  if (batch.vbo) gl_->glDeleteBuffers(1, &batch.vbo);
  if (batch.visibleIndices) gl_->glDeleteBuffers(1, &batch.visibleIndices);
  // Zeroed names make a second delete harmless, and the items go with the buffers.
  batch = QuadBatch{};
}

// Leaves batch.items alone, so a caller that culls must set them to match the new quads. Vertices
// uploaded as points arrive with quads 0, which makes DrawAll and DrawVisible skip them.
void QuadBuffers::UploadBytes(QuadBatch& batch, const void* data, std::size_t bytes, std::size_t quads,
                              bool streamed) {
  gl_->glBindVertexArray(batch.vao);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, batch.vbo);
  gl_->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr,
                    streamed ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  batch.quads = quads;
  if (quads > quadIndexCapacity_) GrowQuadIndices(quads);
  gl_->glBindVertexArray(0);
}

void QuadBuffers::GrowQuadIndices(std::size_t quads) {
  // One index buffer serves every batch: (0 1 2, 0 2 3) per four vertices. It only grows; all
  // vertex arrays refer to the same buffer object, so they all see the new contents.
  const std::size_t capacity = std::max({quads, quadIndexCapacity_ * 2, std::size_t{4096}});
  // Asking for 5000 quads at a capacity of 4096 makes 8192, so slowly growing batches do not
  // refill the buffer on every upload.
  std::vector<std::uint32_t> indices(capacity * 6);
  for (std::size_t q = 0; q < capacity; ++q) {
    const auto base = static_cast<std::uint32_t>(q * 4);
    std::uint32_t* i = &indices[q * 6];
    i[0] = base;
    i[1] = base + 1;
    i[2] = base + 2;
    i[3] = base;
    i[4] = base + 2;
    i[5] = base + 3;
  }
  // UploadBytes still has the batch's vertex array bound here, and this binding is recorded in it;
  // it must therefore be the shared buffer, which that array already holds.
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
  gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                    indices.data(), GL_STATIC_DRAW);
  quadIndexCapacity_ = capacity;
}

void QuadBuffers::DrawAll(const QuadBatch& batch, DrawContext& ctx) {
  if (batch.quads == 0) return;
  gl_->glBindVertexArray(batch.vao);
  gl_->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quads * 6), GL_UNSIGNED_INT, nullptr);
  ++ctx.counters.drawCalls;
  ctx.counters.quadsDrawn += batch.quads;
}

void QuadBuffers::DrawVisible(QuadBatch& batch, const Placement& p, DrawContext& ctx) {
  if (batch.quads == 0) return;
  if (batch.items.empty()) {
    DrawAll(batch, ctx);
    return;
  }
  const auto w = static_cast<float>(ctx.viewWidth), h = static_cast<float>(ctx.viewHeight);
  runs_.clear();
  std::size_t visibleQuads = 0;
  for (const QuadItem& item : batch.items) {
    if (item.quadCount == 0) continue;
    const auto originX = static_cast<float>(p.originX), originY = static_cast<float>(p.originY);
    float x0 = originX + p.scaleX * item.minX, x1 = originX + p.scaleX * item.maxX;
    float y0 = originY + p.scaleY * item.minY, y1 = originY + p.scaleY * item.maxY;
    // A negative scale turns the interval round, and the test below needs the lower end first.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const float pad = item.padPixels;
    // Touching the view's edge counts as visible: with x1 = -3 and a pad of 4 the item is kept,
    // with a pad of 2 it is skipped. Written as a negated conjunction, so an item whose bounds are
    // not numbers is skipped too.
    if (!(x1 + pad >= 0 && x0 - pad <= w && y1 + pad >= 0 && y0 - pad <= h)) continue;
    visibleQuads += item.quadCount;
    // Items in buffer order that follow on from each other merge: quads 0 to 2 and 2 to 5 become
    // the run (0, 5), its end exclusive. A skipped item with quads leaves a gap that starts a new
    // run.
    if (!runs_.empty() && runs_.back().second == item.firstQuad)
      runs_.back().second += item.quadCount;
    else
      runs_.emplace_back(item.firstQuad, item.firstQuad + item.quadCount);
  }
  if (runs_.empty()) return;
  if (visibleQuads == batch.quads) {
    DrawAll(batch, ctx);
    return;
  }
  gl_->glBindVertexArray(batch.vao);
  ctx.counters.quadsDrawn += visibleQuads;
  if (runs_.size() <= kMaxRuns) {
    for (const auto& [first, end] : runs_) {
      // The last argument is a byte offset into the shared indices: the run (5, 8) draws 18
      // indices from byte 120.
      gl_->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((end - first) * 6), GL_UNSIGNED_INT,
                          reinterpret_cast<const void*>(std::uintptr_t{first} * 6 * sizeof(std::uint32_t)));
      ++ctx.counters.drawCalls;
    }
    return;
  }
  visibleIndices_.clear();
  visibleIndices_.reserve(visibleQuads * 6);
  for (const auto& [first, end] : runs_) {
    for (std::uint32_t q = first; q < end; ++q) {
      const std::uint32_t base = q * 4;
      visibleIndices_.insert(visibleIndices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }
  // Made on first need, so batches that never scatter over more than kMaxRuns runs have no index
  // buffer of their own.
  if (!batch.visibleIndices) gl_->glGenBuffers(1, &batch.visibleIndices);
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.visibleIndices);
  const auto indexBytes = static_cast<GLsizeiptr>(visibleIndices_.size() * sizeof(std::uint32_t));
  gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, visibleIndices_.data(), GL_STREAM_DRAW);
  gl_->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(visibleIndices_.size()), GL_UNSIGNED_INT, nullptr);
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);  // the vertex array keeps the shared one
  ++ctx.counters.drawCalls;
}

}  // namespace vostrell::view
