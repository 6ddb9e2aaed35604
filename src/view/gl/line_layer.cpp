#include "view/gl/line_layer.h"

#include <qopengl.h>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "view/gl/layer_baking.h"
#include "view/gl/shaders.h"

namespace vostrell::view {
namespace {

constexpr VertexAttribute kLineAttributes[] = {{0, 3, GL_FLOAT, false, offsetof(LineVertex, from)},
                                               {1, 3, GL_FLOAT, false, offsetof(LineVertex, to)},
                                               {2, 2, GL_FLOAT, false, offsetof(LineVertex, corner)},
                                               {3, 4, GL_UNSIGNED_BYTE, true, offsetof(LineVertex, colour)},
                                               {4, 2, GL_FLOAT, false, offsetof(LineVertex, style)}};

// The width a line is drawn with, in window pixels. Without antialiasing a quad lights only the
// pixels whose centres it covers, so a line narrower than a pixel breaks into pieces that come and
// go while the view pans; such a line is drawn one pixel wide (the sign, which turns the caps
// inwards, is kept). Antialiased lines keep their width: their feather shows a thin line faintly
// but whole.
float DrawnLineWidth(float width, bool antialiased) {
  if (antialiased || !(std::abs(width) < 1.0f)) return width;
  return std::copysign(1.0f, width);
}

}  // namespace

const VertexFormat kLineVertexFormat{sizeof(LineVertex), kLineAttributes};

namespace {

// A vertex carrying a segment style; PushSegment fills in the ends and corners.
LineVertex StyledVertex(const Colour& colour, float width, bool antialiased) {
  LineVertex v{};
  PackColour(colour, v.colour);
  v.style[0] = DrawnLineWidth(width, antialiased);
  v.style[1] = antialiased ? 1.0f : 0.0f;
  return v;
}

void PushSegment(std::vector<LineVertex>& out, LineVertex v, const std::array<float, 3>& from,
                 const std::array<float, 3>& to) {
  static constexpr float kCorners[4][2] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 1}};
  std::copy(from.begin(), from.end(), v.from);
  std::copy(to.begin(), to.end(), v.to);
  for (const auto& corner : kCorners) {
    v.corner[0] = corner[0];
    v.corner[1] = corner[1];
    out.push_back(v);
  }
}

// Uploads the segments of every shown line object under the layer in the layer's own coordinates,
// one item per object with its bounds, so a view draws only the lines that reach into it.
void BakeLines(const SceneObject& layer, QuadBatch& batch, QuadBuffers& quads) {
  std::vector<LineVertex> vertices;
  std::vector<std::array<float, 3>> nodes;
  batch.items.clear();
  auto visit = [&](const SceneObject& object, const LocalFrame& frame) {
    if (object.Nodes().size() < 2) return;
    nodes.clear();
    Bounds bounds;
    for (const Vec3& n : object.Nodes()) {
      nodes.push_back({frame.x + frame.scaleX * n.x, frame.y + frame.scaleY * n.y, frame.z + n.z});
      bounds.Add(nodes.back()[0], nodes.back()[1]);
    }
    const auto first = static_cast<std::uint32_t>(vertices.size() / 4);
    AppendSegments(vertices, nodes, object.LineColour(), object.LineWidth(), object.Antialiased());
    if (bounds.empty) return;  // never reaches the view
    // Half the drawn width, the feather, rounding.
    const float reach = 0.5f * std::abs(DrawnLineWidth(object.LineWidth(), object.Antialiased())) + 2.0f;
    batch.items.push_back(QuadItem{first, static_cast<std::uint32_t>(vertices.size() / 4) - first,
                                   bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, reach});
  };
  ForEachShown(layer, LocalFrame{}, visit);
  quads.Upload(batch, vertices, false);
}

}  // namespace

void AppendSegments(std::vector<LineVertex>& out, const std::vector<std::array<float, 3>>& nodes,
                    const Colour& colour, float width, bool antialiased) {
  const LineVertex v = StyledVertex(colour, width, antialiased);
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) PushSegment(out, v, nodes[i], nodes[i + 1]);
}

void AppendSegment(std::vector<LineVertex>& out, const std::array<float, 3>& from,
                   const std::array<float, 3>& to, const Colour& colour, float width, bool antialiased) {
  PushSegment(out, StyledVertex(colour, width, antialiased), from, to);
}

LineLayer::LineLayer() : cache_(kLineVertexFormat, &RenderCounters::lineUploads) {}
LineLayer::~LineLayer() = default;

bool LineLayer::Initialize(LayerSetup&) {
  program_ = BuildProgram(ShaderKind::Line);
  return program_->isLinked();
}

void LineLayer::Release(LayerSetup& setup) {
  cache_.Release(setup.quads);
  program_.reset();
}

void LineLayer::KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads) {
  cache_.KeepOnly(present, quads);
}

void LineLayer::Draw(const SceneObject& layer, DrawContext& ctx) {
  LayerKey key = LayerKey::ContentOf(layer);
  key.colour = layer.LineColour();
  key.width = layer.LineWidth();
  key.antialiased = layer.Antialiased();
  QuadBatch& batch =
      cache_.Refresh(layer, key, ctx, [&](auto& entry) { BakeLines(layer, entry.batch, ctx.quads); }).batch;
  DrawBatch(batch, ctx.PlaceLayer(layer), ctx);
}

void LineLayer::DrawBatch(QuadBatch& batch, const Placement& placement, DrawContext& ctx) {
  if (batch.quads == 0) return;
  UseProgram(*program_, placement, ctx);
  ctx.quads.DrawVisible(batch, placement, ctx);
}

}  // namespace vostrell::view
