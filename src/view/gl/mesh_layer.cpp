#include "view/gl/mesh_layer.h"

#include <qopengl.h>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <vector>

#include "view/gl/layer_baking.h"
#include "view/gl/shaders.h"

namespace vostrell::view {
namespace {

static_assert(sizeof(Vec3) == 3 * sizeof(float), "mesh vertices are uploaded as they are stored");

constexpr VertexAttribute kMeshAttributes[] = {{0, 3, GL_FLOAT, false, 0}};

// A mesh is cut into cells of about this many quads.
constexpr std::size_t kCellQuads = 1024;

// Reorders a mesh's quads by cells of a grid over its bounds, one item per cell, so a view of
// part of the map draws few quads. Order within a mesh does not show: it has one colour.
void SortIntoCells(const std::vector<Vec3>& vertices, std::vector<Vec3>& sorted,
                   std::vector<QuadItem>& cells) {
  const std::size_t quads = vertices.size() / 4;
  std::vector<Bounds> quadBounds(quads);
  Bounds all;
  for (std::size_t q = 0; q < quads; ++q) {
    for (std::size_t k = 0; k < 4; ++k) quadBounds[q].Add(vertices[q * 4 + k].x, vertices[q * 4 + k].y);
    all.Add(quadBounds[q]);
  }
  const auto side = static_cast<std::size_t>(
      std::clamp(std::ceil(std::sqrt(static_cast<double>(quads) / kCellQuads)), 1.0, 64.0));
  const double spanX = std::max(static_cast<double>(all.maxX) - all.minX, 1e-9);
  const double spanY = std::max(static_cast<double>(all.maxY) - all.minY, 1e-9);
  auto cellOf = [&](const Bounds& b) -> std::size_t {
    if (b.empty) return 0;
    const double cx = (0.5 * (static_cast<double>(b.minX) + b.maxX) - all.minX) / spanX;
    const double cy = (0.5 * (static_cast<double>(b.minY) + b.maxY) - all.minY) / spanY;
    const auto ix = static_cast<std::size_t>(std::clamp(cx * static_cast<double>(side), 0.0, side - 1.0));
    const auto iy = static_cast<std::size_t>(std::clamp(cy * static_cast<double>(side), 0.0, side - 1.0));
    return iy * side + ix;  // rows: a view's cells form one run per row
  };
  std::vector<std::uint32_t> start(side * side + 1, 0);
  std::vector<std::uint32_t> cellOfQuad(quads);
  for (std::size_t q = 0; q < quads; ++q) {
    cellOfQuad[q] = static_cast<std::uint32_t>(cellOf(quadBounds[q]));
    ++start[cellOfQuad[q] + 1];
  }
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  sorted.resize(quads * 4);
  std::vector<Bounds> cellBounds(side * side);
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::size_t q = 0; q < quads; ++q) {
    const std::uint32_t c = cellOfQuad[q];
    std::copy_n(vertices.begin() + static_cast<std::ptrdiff_t>(q * 4), 4,
                sorted.begin() + std::ptrdiff_t{next[c]} * 4);
    ++next[c];
    cellBounds[c].Add(quadBounds[q]);
  }
  cells.clear();
  for (std::size_t c = 0; c + 1 < start.size(); ++c) {
    if (start[c + 1] == start[c] || cellBounds[c].empty) continue;
    const Bounds& b = cellBounds[c];
    cells.push_back(QuadItem{start[c], start[c + 1] - start[c], b.minX, b.minY, b.maxX, b.maxY, 1.0f});
  }
}

// Uploads a mesh's quads, a big one sorted into cells so a view of part of it draws few of them.
void BakeMesh(const SceneObject& mesh, QuadBatch& batch, QuadBuffers& quads) {
  const auto& vertices = mesh.Vertices();
  if (vertices.size() / 4 >= 2 * kCellQuads) {
    std::vector<Vec3> sorted;
    SortIntoCells(vertices, sorted, batch.items);
    quads.Upload(batch, sorted, false);
  } else {
    batch.items.clear();  // small: always drawn whole
    quads.Upload(batch, vertices, false);
  }
}

}  // namespace

MeshLayer::MeshLayer() : cache_({sizeof(Vec3), kMeshAttributes}, &RenderCounters::meshUploads) {}
MeshLayer::~MeshLayer() = default;

bool MeshLayer::Initialize(LayerSetup&) {
  program_ = BuildProgram(ShaderKind::Mesh);
  return program_->isLinked();
}

void MeshLayer::Release(LayerSetup& setup) {
  cache_.Release(setup.quads);
  program_.reset();
}

void MeshLayer::KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads) {
  cache_.KeepOnly(present, quads);
}

void MeshLayer::Draw(const SceneObject& mesh, DrawContext& ctx) {
  QuadBatch& batch = cache_
                         .Refresh(mesh, mesh.GeometryVersion(), ctx,
                                  [&](auto& entry) { BakeMesh(mesh, entry.batch, ctx.quads); })
                         .batch;
  if (batch.quads == 0) return;
  const Placement placement = ctx.PlaceLayer(mesh);
  UseProgram(*program_, placement, ctx);
  const Colour& c = mesh.MeshColour();
  program_->setUniformValue("uColour", c.r, c.g, c.b, c.a);
  ctx.quads.DrawVisible(batch, placement, ctx);
}

}  // namespace vostrell::view
