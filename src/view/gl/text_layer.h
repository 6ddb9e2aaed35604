// Draws texts (map labels, the route's leg labels, the hover info, the overlay's texts) as quads
// of the one glyph atlas, each glyph hung off its text's anchor in window pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "view/gl/gpu_buffer_cache.h"
#include "view/text_layout.h"

class QOpenGLExtraFunctions;
class QOpenGLShaderProgram;

namespace vostrell::view {

class GlyphAtlas;

// One corner of a glyph quad: the text's anchor (layer units), the corner's offset from it
// (window pixels at scale 1) and its atlas texel.
#pragma pack(push, 1)
struct TextVertex {
  float anchor[2];
  float offset[2];
  float texel[2];
  float depth;
  std::uint8_t colour[4];
  float scale[2];  // the text's own scale, which offset already carries: window units per texel
};
#pragma pack(pop)

extern const VertexFormat kTextVertexFormat;

// Appends the glyph quads of a text anchored at (anchorX, anchorY), offsets scaled by (scaleX, scaleY).
void AppendText(std::vector<TextVertex>& out, std::u16string_view text, TextLayout layout,
                const GlyphMetrics& metrics, float anchorX, float anchorY, float scaleX, float scaleY,
                float depth, const Colour& colour);

class TextLayer {
 public:
  TextLayer();
  ~TextLayer();

  // Both need the GL context current. Initialize uploads the font and is false when the program
  // did not link.
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);
  void KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads);

  const GlyphMetrics& Metrics() const;

  // Draws a text object with every text shown under it, baked once per change of content or
  // colour. A text that is not depth tested lies over everything drawn before it.
  void Draw(const SceneObject& layer, bool depthTested, DrawContext& ctx);
  // Draws the parts of a batch of text vertices that reach into the view. exactFont: every
  // glyph lands 1:1 on the window's pixels, so texels are taken as they are, not filtered.
  void DrawBatch(QuadBatch& batch, const Placement& placement, bool exactFont, DrawContext& ctx);

 private:
  struct Baked {
    bool unitGlyphs = true;  // every glyph at its atlas size relative to the layer
  };

  using Cache = GpuBufferCache<LayerKey, Baked>;

  void UploadFont(QOpenGLExtraFunctions& gl);
  // Uploads the glyphs of every shown text under the layer in the layer's own coordinates, one
  // item per text with its bounds, and notes whether every glyph keeps its atlas size.
  void Bake(const SceneObject& layer, Cache::Entry& rebuilt, QuadBuffers& quads) const;

  std::unique_ptr<QOpenGLShaderProgram> program_;
  Cache cache_;
  const GlyphAtlas* atlas_ = nullptr;
  float atlasWidth_ = 1, atlasHeight_ = 1;
  unsigned fontTexture_ = 0;
  unsigned nearestSampler_ = 0, linearSampler_ = 0;  // the font at scale 1 and scaled
};

}  // namespace vostrell::view
