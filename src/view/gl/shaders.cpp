#include "view/gl/shaders.h"

#include <QByteArray>
#include <QOpenGLShaderProgram>
#include <QtDebug>

#include <cmath>

#include "view/gl/draw_context.h"

namespace vostrell::view {
namespace {

// Every shader maps its layer's coordinates to window pixels (uOrigin + uScale * p) and then to
// clip space. A larger scene depth is nearer: depths 0..2 map onto the clip range 1..-1.
// Window positions lie on a grid of 1/256 pixel, the rasterizer's own precision: uOrigin comes
// snapped to it and every offset added to it is snapped, so the sums are exact (within 65536
// pixels of the window) and the rasterizer lands each corner on the same point of its grid
// whatever rounding the clip-space arithmetic adds. A picture drawn from a camera moved by whole
// pixels is therefore exactly the same picture moved, which the map layers' offscreen copy uses.
constexpr const char* kVertexPrelude = R"(#version 330 core
uniform vec2 uOrigin;
uniform vec2 uScale;
uniform vec2 uViewport;
uniform float uDepthBase;
uniform float uDepthScale;
vec2 Snap(vec2 v) { return floor(v * 256.0 + 0.5) / 256.0; }
vec2 ToWindow(vec2 p) { return uOrigin + Snap(uScale * p); }
vec4 ToClip(vec2 px, float depth) {
  return vec4(px.x / uViewport.x * 2.0 - 1.0, 1.0 - px.y / uViewport.y * 2.0,
              1.0 - (uDepthBase + uDepthScale * depth), 1.0);
}
)";

constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = ToClip(ToWindow(aPosition.xy), aPosition.z); }
)";

constexpr const char* kMeshFragment = R"(#version 330 core
uniform vec4 uColour;
out vec4 fragColour;
void main() { fragColour = uColour; }
)";

// Each segment is a quad stretched in window pixels, so the width stays the same at every zoom.
// Both ends carry both nodes; aCorner.x picks the side, aCorner.y the end. The square caps
// (half the width past each node) close the joints of a polyline.
constexpr const char* kLineVertex = R"(
layout(location = 0) in vec3 aFrom;
layout(location = 1) in vec3 aTo;
layout(location = 2) in vec2 aCorner;
layout(location = 3) in vec4 aColour;
layout(location = 4) in vec2 aStyle;
out vec4 vColour;
flat out vec2 vNode;
flat out vec2 vNormal;
flat out float vHalfWidth;
flat out float vSmooth;
void main() {
  vec2 a = ToWindow(aFrom.xy);
  vec2 b = ToWindow(aTo.xy);
  vec2 d = b - a;
  float len = length(d);
  vec2 dir = len > 1e-6 ? d / len : vec2(1.0, 0.0);
  vec2 normal = vec2(-dir.y, dir.x);
  float halfWidth = 0.5 * aStyle.x;
  float reach = halfWidth + (aStyle.y > 0.5 ? 1.0 : 0.0);
  vec2 node = aCorner.y < 0.5 ? a : b;
  vec2 cap = aCorner.y < 0.5 ? -dir * halfWidth : dir * halfWidth;
  vNode = a;
  vNormal = normal;
  vHalfWidth = halfWidth;
  vSmooth = aStyle.y;
  vColour = aColour;
  gl_Position = ToClip(node + Snap(cap + normal * aCorner.x * reach), mix(aFrom.z, aTo.z, aCorner.y));
}
)";

// Antialiased lines get a one-pixel feather on each side instead of a multisampled buffer. The
// distance from the line is measured from the pixel's own window position rather than
// interpolated, so it does not depend on where the window lies in the framebuffer.
constexpr const char* kLineFragment = R"(#version 330 core
uniform vec2 uViewport;
uniform float uPixelRatio;
in vec4 vColour;
flat in vec2 vNode;
flat in vec2 vNormal;
flat in float vHalfWidth;
flat in float vSmooth;
out vec4 fragColour;
void main() {
  vec2 window = vec2(gl_FragCoord.x / uPixelRatio, uViewport.y - gl_FragCoord.y / uPixelRatio);
  float across = dot(window - vNode, vNormal);
  float cover = vSmooth > 0.5 ? clamp(vHalfWidth + 0.5 - abs(across), 0.0, 1.0) : 1.0;
  if (cover <= 0.0) discard;
  fragColour = vec4(vColour.rgb, vColour.a * cover);
}
)";

// A ring's quads only have to cover its band: the shader keeps the pixels whose centres lie in
// the band (as the unsmoothed lines do), measuring each pixel's distance from the ring's centre
// from its own window position, as the lines measure theirs.
constexpr const char* kRingVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec2 aCentre;
layout(location = 2) in vec2 aRing;
layout(location = 3) in vec4 aColour;
flat out vec2 vCentre;
flat out vec2 vRing;
flat out vec4 vColour;
void main() {
  vCentre = ToWindow(aCentre);
  vRing = aRing;
  vColour = aColour;
  gl_Position = ToClip(ToWindow(aCorner), 0.0);
}
)";

constexpr const char* kRingFragment = R"(#version 330 core
uniform vec2 uViewport;
uniform float uPixelRatio;
flat in vec2 vCentre;
flat in vec2 vRing;
flat in vec4 vColour;
out vec4 fragColour;
void main() {
  vec2 window = vec2(gl_FragCoord.x / uPixelRatio, uViewport.y - gl_FragCoord.y / uPixelRatio);
  float across = length(window - vCentre) - vRing.x;
  if (across < -vRing.y || across >= vRing.y) discard;
  fragColour = vColour;
}
)";

// A dot is a point of its size in window pixels; the rasteriser covers the pixels whose centres lie
// in the square, as it covers them for a quad of the same square.
constexpr const char* kDotVertex = R"(
layout(location = 0) in vec2 aCentre;
layout(location = 1) in float aSize;
layout(location = 2) in vec4 aColour;
uniform float uPixelRatio;
flat out vec4 vColour;
void main() {
  vColour = aColour;
  gl_PointSize = aSize * uPixelRatio;
  gl_Position = ToClip(ToWindow(aCentre), 0.0);
}
)";

constexpr const char* kDotFragment = R"(#version 330 core
flat in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)";

// A text's glyphs hang off one anchor, rounded to a whole pixel, so at scale 1 every glyph
// texel lands on one screen pixel however the label's position falls.
constexpr const char* kTextVertex = R"(
layout(location = 0) in vec2 aAnchor;
layout(location = 1) in vec2 aOffset;
layout(location = 2) in vec2 aTexel;
layout(location = 3) in float aDepth;
layout(location = 4) in vec4 aColour;
layout(location = 5) in vec2 aScale;
uniform vec2 uGlyphScale;
flat out vec2 vCorner;
flat out vec2 vCornerTexel;
flat out vec2 vWindowPerTexel;
out vec4 vColour;
void main() {
  vec2 anchor = floor(ToWindow(aAnchor) + 0.5);
  vCorner = anchor + Snap(uGlyphScale * aOffset);
  vCornerTexel = aTexel;
  vWindowPerTexel = uGlyphScale * aScale;
  vColour = aColour;
  gl_Position = ToClip(vCorner, aDepth);
}
)";

// Transparent texels are discarded rather than blended so they do not hide, in the depth
// buffer, whatever is drawn later behind the text.
// The atlas position is found from the pixel's own window position and one corner of its glyph
// (glyph texels run with window pixels, scaled by the text's and its layer's scale), rather than
// interpolated, so it
// does not depend on where the window lies in the framebuffer.
constexpr const char* kTextFragment = R"(#version 330 core
uniform sampler2D uAtlas;
uniform vec2 uAtlasSize;
uniform vec2 uViewport;
uniform float uPixelRatio;
flat in vec2 vCorner;
flat in vec2 vCornerTexel;
flat in vec2 vWindowPerTexel;
in vec4 vColour;
out vec4 fragColour;
void main() {
  vec2 window = vec2(gl_FragCoord.x / uPixelRatio, uViewport.y - gl_FragCoord.y / uPixelRatio);
  vec2 texel = vCornerTexel + (window - vCorner) / vWindowPerTexel;
  float alpha = vColour.a * texture(uAtlas, texel / uAtlasSize).r;
  if (alpha < 0.5 / 255.0) discard;
  fragColour = vec4(vColour.rgb, alpha);
}
)";

// The icon material model of a sprite facing the viewer and both lights: emission, ambient
// under the global ambient light, diffuse under the attenuated lights (uLight is their sum).
// Materials come from a 3 x 144 table: diffuse, emission, ambient per row.
constexpr const char* kSpriteVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec2 aMaterial;
uniform sampler2D uMaterials;
uniform float uLight;
uniform float uAmbient;
out vec3 vTexCoord;
flat out vec4 vLit;
flat out float vTextured;
void main() {
  int m = int(floor(aMaterial.x + 0.5));
  if (m < 0) {
    vLit = vec4(0.8, 0.8, 0.8, 1.0);
    vTextured = 0.0;
  } else {
    vec4 diffuse = texelFetch(uMaterials, ivec2(0, m), 0);
    vec4 emission = texelFetch(uMaterials, ivec2(1, m), 0);
    vec4 ambient = texelFetch(uMaterials, ivec2(2, m), 0);
    vLit = vec4(clamp(emission.rgb + ambient.rgb * uAmbient + diffuse.rgb * uLight, 0.0, 1.0), diffuse.a);
    vTextured = 1.0;
  }
  vTexCoord = vec3(aTexCoord, aMaterial.y);
  gl_Position = ToClip(ToWindow(aPosition.xy), aPosition.z);
}
)";

// Modulate scales the lit colour by the texel; Blend picks between the lit colour and a black
// environment colour. Texels of the picture's background colour have alpha 0 in the texture.
constexpr const char* kSpriteFragment = R"(#version 330 core
uniform sampler2DArray uPictures;
uniform int uBlend;
in vec3 vTexCoord;
flat in vec4 vLit;
flat in float vTextured;
out vec4 fragColour;
void main() {
  if (vTextured < 0.5) {
    fragColour = vLit;
    return;
  }
  vec4 texel = texture(uPictures, vTexCoord);
  if (texel.a < 0.5) discard;
  vec3 rgb = uBlend != 0 ? vLit.rgb * (1.0 - texel.rgb) : vLit.rgb * texel.rgb;
  fragColour = vec4(rgb, vLit.a);
}
)";

struct ShaderSource {
  const char* vertexBody;
  const char* fragment;
  const char* name;
};

ShaderSource SourceOf(ShaderKind kind) {
  switch (kind) {
    case ShaderKind::Mesh: return {kMeshVertex, kMeshFragment, "mesh"};
    case ShaderKind::Line: return {kLineVertex, kLineFragment, "line"};
    case ShaderKind::Text: return {kTextVertex, kTextFragment, "text"};
    case ShaderKind::Sprite: return {kSpriteVertex, kSpriteFragment, "sprite"};
    case ShaderKind::Ring: return {kRingVertex, kRingFragment, "ring"};
    case ShaderKind::Dot: return {kDotVertex, kDotFragment, "dot"};
  }
  return {kMeshVertex, kMeshFragment, "mesh"};
}

}  // namespace

std::unique_ptr<QOpenGLShaderProgram> BuildProgram(ShaderKind kind) {
  const ShaderSource source = SourceOf(kind);
  auto program = std::make_unique<QOpenGLShaderProgram>();
  const QByteArray vertex = QByteArray(kVertexPrelude) + source.vertexBody;
  if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
      !program->addShaderFromSourceCode(QOpenGLShader::Fragment, source.fragment) || !program->link()) {
    qWarning("SceneRenderer: the %s shader failed: %s", source.name, qPrintable(program->log()));
  }
  return program;
}

void UseProgram(QOpenGLShaderProgram& program, const Placement& placement, const DrawContext& ctx) {
  program.bind();
  // Snapped to the grid of window positions (see the vertex prelude).
  const auto snap = [](double v) { return static_cast<float>(std::round(v * 256.0) / 256.0); };
  program.setUniformValue("uOrigin", snap(placement.originX), snap(placement.originY));
  program.setUniformValue("uScale", placement.scaleX, placement.scaleY);
  program.setUniformValue("uViewport", static_cast<float>(ctx.viewWidth), static_cast<float>(ctx.viewHeight));
  program.setUniformValue("uPixelRatio", static_cast<float>(ctx.devicePixelRatio));
  program.setUniformValue("uDepthBase", placement.depthBase);
  program.setUniformValue("uDepthScale", placement.depthScale);
}

}  // namespace vostrell::view
