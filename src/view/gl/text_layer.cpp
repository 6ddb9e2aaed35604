/*
 * Draws texts as glyph quads cut from one shared atlas texture. AppendText turns a string into
 * four vertices per glyph; Bake runs it over the texts shown under a layer and uploads them with
 * one bounded item per text; Draw refreshes that cached batch, places it and hands it to
 * DrawBatch. DrawBatch also serves batches that WindowBatches fills through AppendText. Initialize
 * must come first, since it sets the atlas that Metrics, and so Bake, reads.
 */
#include "view/gl/text_layer.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <cmath>
#include <cstddef>
#include <utility>

#include "view/gl/glyph_atlas.h"
#include "view/gl/layer_baking.h"
#include "view/gl/shaders.h"

namespace vostrell::view {
namespace {

constexpr VertexAttribute kTextAttributes[] = {{0, 2, GL_FLOAT, false, offsetof(TextVertex, anchor)},
                                               {1, 2, GL_FLOAT, false, offsetof(TextVertex, offset)},
                                               {2, 2, GL_FLOAT, false, offsetof(TextVertex, texel)},
                                               {3, 1, GL_FLOAT, false, offsetof(TextVertex, depth)},
                                               {4, 4, GL_UNSIGNED_BYTE, true, offsetof(TextVertex, colour)},
                                               {5, 2, GL_FLOAT, false, offsetof(TextVertex, scale)}};

}  // namespace

const VertexFormat kTextVertexFormat{sizeof(TextVertex), kTextAttributes};

// Fields common to the text are set once in v, and each corner then changes only offset and texel
// before v is copied out. Each glyph adds four vertices in a row, which Bake counts on when it
// divides by 4. A text without glyphs adds nothing.
void AppendText(std::vector<TextVertex>& out, std::u16string_view text, TextLayout layout,
                const GlyphMetrics& metrics, float anchorX, float anchorY, float scaleX, float scaleY,
                float depth, const Colour& colour) {
  TextVertex v{};
  v.anchor[0] = anchorX;
  v.anchor[1] = anchorY;
  v.depth = depth;
  v.scale[0] = scaleX;
  v.scale[1] = scaleY;
  PackColour(colour, v.colour);
  for (const GlyphQuad& q : LayoutText(text, metrics, layout)) {
    const float corners[4][4] = {{q.x0, q.y0, q.u0, q.v0},
                                 {q.x1, q.y0, q.u1, q.v0},
                                 {q.x1, q.y1, q.u1, q.v1},
                                 {q.x0, q.y1, q.u0, q.v1}};
    for (const auto& c : corners) {
      // Scaled before storing: a corner 8 pixels to the right at scaleX 2 gets offset 16, with the
      // 2 kept beside it in scale.
      v.offset[0] = c[0] * scaleX;
      v.offset[1] = c[1] * scaleY;
      v.texel[0] = c[2];
      v.texel[1] = c[3];
      out.push_back(v);
    }
  }
}

TextLayer::TextLayer() : cache_(kTextVertexFormat, &RenderCounters::textUploads) {}
TextLayer::~TextLayer() = default;

bool TextLayer::Initialize(LayerSetup& setup) {
  program_ = BuildProgram(ShaderKind::Text);
  UploadFont(setup.gl);
  return program_->isLinked();
}

void TextLayer::UploadFont(QOpenGLExtraFunctions& gl) {
  atlas_ = &GlyphAtlas::Shared();
  const QImage& image = atlas_->Image();
  atlasWidth_ = static_cast<float>(image.width());
  atlasHeight_ = static_cast<float>(image.height());
  gl.glGenTextures(1, &fontTexture_);
  gl.glBindTexture(GL_TEXTURE_2D, fontTexture_);
  // One byte per texel, so bytes per line is also the row length in texels: a width of 5 padded to
  // 8 gives 8. Both settings are context state and go back to GL's defaults, 0 and 4, after the
  // upload.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // QImage rows are padded to 4 bytes: the row length tells GL where each row starts.
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine()));
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, image.width(), image.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                  image.constBits());
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  // At scale 1 every pixel centre meets a texel centre: nearest is exact there and the cheaper
  // lookup for the software rasteriser. Scaled labels (zoom) are filtered.
  gl.glGenSamplers(1, &nearestSampler_);
  gl.glGenSamplers(1, &linearSampler_);
  // A sampler bound to a unit overrides the texture's own filter and wrap, so one font texture
  // serves both cases without changing its parameters.
  for (const auto& [sampler, filter] :
       {std::pair{nearestSampler_, GL_NEAREST}, std::pair{linearSampler_, GL_LINEAR}}) {
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

void TextLayer::Release(LayerSetup& setup) {
  QOpenGLExtraFunctions& gl = setup.gl;
  cache_.Release(setup.quads);
  gl.glDeleteTextures(1, &fontTexture_);
  fontTexture_ = 0;
  const unsigned samplers[] = {nearestSampler_, linearSampler_};
  gl.glDeleteSamplers(2, samplers);
  nearestSampler_ = linearSampler_ = 0;
  program_.reset();
}

void TextLayer::KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads) {
  cache_.KeepOnly(present, quads);
}

const GlyphMetrics& TextLayer::Metrics() const { return atlas_->Metrics(); }

void TextLayer::Bake(const SceneObject& layer, Cache::Entry& rebuilt, QuadBuffers& quads) const {
  std::vector<TextVertex> vertices;
  // A rebuilt entry may still hold the last bake's items and flag, so both start afresh.
  rebuilt.batch.items.clear();
  rebuilt.baked.unitGlyphs = true;
  auto visit = [&](const SceneObject& object, const LocalFrame& frame) {
    if (object.Text().empty()) return;
    // Mirrored text (-1) still keeps its atlas size. One scaled text is enough to clear the flag
    // for the whole layer, as the batch is drawn with one sampler.
    if (std::abs(frame.scaleX) != 1.0f || std::abs(frame.scaleY) != 1.0f) rebuilt.baked.unitGlyphs = false;
    const std::size_t first = vertices.size();
    AppendText(vertices, object.Text(), object.Layout(), Metrics(), frame.x, frame.y, frame.scaleX,
               frame.scaleY, frame.z, object.TextColour());
    // Glyph offsets point down the window; in layer units (y up) they go the other way.
    Bounds bounds;
    for (std::size_t v = first; v < vertices.size(); ++v) {
      const TextVertex& corner = vertices[v];
      bounds.Add(corner.anchor[0] + corner.offset[0], corner.anchor[1] - corner.offset[1]);
    }
    if (bounds.empty) return;
    // Items count quads, not vertices: 12 vertices before this text and 8 from it give first quad
    // 3 and a count of 2.
    rebuilt.batch.items.push_back(QuadItem{static_cast<std::uint32_t>(first / 4),
                                           static_cast<std::uint32_t>((vertices.size() - first) / 4),
                                           bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, 1.0f});
  };
  // The walk starts from a fresh frame, so the layer's own placement stays out of the vertices and
  // Draw applies it through PlaceLayer. The layer's own text is baked too, unlike in
  // SpriteLayer::BakeIcons.
  ForEachShown(layer, LocalFrame{}, visit);
  quads.Upload(rebuilt.batch, vertices, false);
}

void TextLayer::Draw(const SceneObject& layer, bool depthTested, DrawContext& ctx) {
  LayerKey key = LayerKey::ContentOf(layer);
  // The colour is packed into the vertices, so a new one must rebuild them even when the content
  // is the same.
  key.colour = layer.TextColour();
  auto& entry = cache_.Refresh(layer, key, ctx, [&](auto& rebuilt) { Bake(layer, rebuilt, ctx.quads); });
  Placement placement = ctx.PlaceLayer(layer);
  if (!depthTested) {
    // Depth-clipping would still remove a text outside the depth range; pin it inside.
    placement.depthBase = 1;
    placement.depthScale = 0;
  }
  // Both the baked scales and the placement's must be 1 in size for nearest sampling: unit glyphs
  // drawn at a glyph scale of 1.5 take the linear sampler.
  const bool exact = entry.baked.unitGlyphs && std::abs(placement.glyphScaleX) == 1.0f &&
                     std::abs(placement.glyphScaleY) == 1.0f;
  DrawBatch(entry.batch, placement, exact, ctx);
}

void TextLayer::DrawBatch(QuadBatch& batch, const Placement& placement, bool exactFont, DrawContext& ctx) {
  if (batch.quads == 0) return;
  UseProgram(*program_, placement, ctx);
  program_->setUniformValue("uGlyphScale", placement.glyphScaleX, placement.glyphScaleY);
  program_->setUniformValue("uAtlasSize", atlasWidth_, atlasHeight_);
  program_->setUniformValue("uAtlas", 0);
  ctx.gl.glActiveTexture(GL_TEXTURE0);
  ctx.gl.glBindTexture(GL_TEXTURE_2D, fontTexture_);
  ctx.gl.glBindSampler(0, exactFont ? nearestSampler_ : linearSampler_);
  ctx.quads.DrawVisible(batch, placement, ctx);
  // A sampler left on unit 0 would override the filters of whatever texture is bound there next.
  ctx.gl.glBindSampler(0, 0);
}

}  // namespace vostrell::view
