// The scene as plain data: the fixed object tree of the map view, addressed by name, with
// positions, scales, rotation, visibility, pickability and the per-kind content (mesh vertices,
// line nodes, texts, sprite materials). Every change goes through a setter that bumps the
// object's version, so the renderer rebuilds GPU data only for objects that changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "maps/colour.h"

namespace vostrell::view {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

using maps::Colour;

enum class ObjectKind { Camera, Light, Mesh, Lines, FlatText, Sprite, DirectOpenGL };

enum class TextLayout { Top, Centre };

class SceneObject {
 public:
  SceneObject(ObjectKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  ObjectKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) {
    name_ = std::move(name);
    Touch();
  }

  // Transform, relative to the parent. Scale applies to the children's positions and sizes and to
  // the object's own geometry (mesh vertices, line nodes, text glyphs).
  const Vec3& Position() const { return position_; }
  void SetPosition(Vec3 p) {
    if (!(p == position_)) {
      position_ = p;
      Touch();
    }
  }
  void SetXY(float x, float y) { SetPosition({x, y, position_.z}); }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  void SetScale(float sx, float sy) {
    if (sx != scaleX_ || sy != scaleY_) {
      scaleX_ = sx;
      scaleY_ = sy;
      Touch();
    }
  }
  float Rotation() const { return rotation_; }  // degrees, counter-clockwise positive
  void SetRotation(float degrees) {
    if (degrees != rotation_) {
      rotation_ = degrees;
      Touch();
    }
  }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) {
    if (v != visible_) {
      visible_ = v;
      Touch();
    }
  }
  bool Pickable() const { return pickable_; }
  void SetPickable(bool p) {
    pickable_ = p;
    Touch();
  }

  // Tree.
  SceneObject* Parent() const { return parent_; }
  std::size_t ChildCount() const { return children_.size(); }
  SceneObject& Child(std::size_t i) const { return *children_[i]; }
  // Index among the parent's children, or -1 for the root.
  long IndexInParent() const;
  SceneObject& AddChild(ObjectKind kind, std::string name = {});
  void DeleteChildren();
  void DeleteChild(std::size_t index);
  void ReserveChildren(std::size_t n) { children_.reserve(n); }

  // Mesh: quads given by four vertices each, position only, one colour.
  const std::vector<Vec3>& Vertices() const { return vertices_; }
  void ClearVertices() {
    vertices_.clear();
    TouchGeometry();
  }
  void AddVertex(Vec3 v) {
    vertices_.push_back(v);
    TouchGeometry();
  }
  const Colour& MeshColour() const { return meshColour_; }
  void SetMeshColour(Colour c) {
    meshColour_ = c;
    Touch();
  }

  // Lines: nodes joined by straight segments.
  const std::vector<Vec3>& Nodes() const { return nodes_; }
  void AddNode(Vec3 v) {
    nodes_.push_back(v);
    TouchGeometry();
  }
  void SetNode(std::size_t i, Vec3 v) {
    if (!(nodes_[i] == v)) {
      nodes_[i] = v;
      TouchGeometry();
    }
  }
  void DeleteNode(std::size_t i) {
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
    TouchGeometry();
  }
  const Colour& LineColour() const { return lineColour_; }
  void SetLineColour(Colour c) {
    lineColour_ = c;
    Touch();
  }
  float LineWidth() const { return lineWidth_; }  // pixels
  void SetLineWidth(float w) {
    lineWidth_ = w;
    Touch();
  }
  bool Antialiased() const { return antialiased_; }
  void SetAntialiased(bool a) {
    antialiased_ = a;
    Touch();
  }
  // Depth given to nodes that the line adds (the map line readers keep it per line).
  float NodeDepth() const { return nodeDepth_; }
  void SetNodeDepth(float z) { nodeDepth_ = z; }

  // Flat text: drawn with the one bitmap font, left-justified from its position.
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string t) {
    if (t != text_) {
      text_ = std::move(t);
      TouchGeometry();
    }
  }
  const Colour& TextColour() const { return textColour_; }
  void SetTextColour(Colour c) {
    textColour_ = c;
    Touch();
  }
  TextLayout Layout() const { return layout_; }
  void SetLayout(TextLayout l) {
    layout_ = l;
    TouchGeometry();
  }
  bool HasFont() const { return hasFont_; }
  void SetHasFont(bool f) {
    hasFont_ = f;
    Touch();
  }

  // Sprite: a square of width x height scene units centred on its position, turned by Rotation.
  float Width() const { return width_; }
  float Height() const { return height_; }
  void SetSize(float w, float h) {
    if (w != width_ || h != height_) {
      width_ = w;
      height_ = h;
      Touch();
    }
  }
  int Material() const { return material_; }  // index into the icon materials, or -1 for none
  void SetMaterial(int index) {
    if (index != material_) {
      material_ = index;
      Touch();
    }
  }

  // Camera and lights.
  float LinearAttenuation() const { return linearAttenuation_; }
  void SetLinearAttenuation(float a) {
    linearAttenuation_ = a;
    Touch();
  }
  float ConstantAttenuation() const { return constantAttenuation_; }
  void SetConstantAttenuation(float a) {
    constantAttenuation_ = a;
    Touch();
  }

  // Any change of this object; geometry changes also bump GeometryVersion.
  std::uint64_t Version() const { return version_; }
  std::uint64_t GeometryVersion() const { return geometryVersion_; }
  // The largest version in this subtree, including children added or removed.
  std::uint64_t SubtreeVersion() const;

 private:
  void Touch();
  void TouchGeometry();

  ObjectKind kind_;
  std::string name_;
  Vec3 position_;
  float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
  bool visible_ = true, pickable_ = true;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::uint64_t version_ = 0, geometryVersion_ = 0, childrenVersion_ = 0;

  std::vector<Vec3> vertices_;
  Colour meshColour_;
  std::vector<Vec3> nodes_;
  Colour lineColour_;
  float lineWidth_ = 1;
  bool antialiased_ = false;
  float nodeDepth_ = 0;
  std::u16string text_;
  Colour textColour_;
  TextLayout layout_ = TextLayout::Top;
  bool hasFont_ = false;
  float width_ = 1, height_ = 1;
  int material_ = -1;
  float linearAttenuation_ = 0, constantAttenuation_ = 1;
};

// The depths the scene's objects are placed at (a larger depth is nearer; between equal depths the
// later object in scene order wins). Depths add up along the tree. The renderer's drawing order
// (gl/scene_renderer.cpp) relies on them: the tools' trails lie over the route line and below the
// icons, wherever their step falls.
namespace depth {
inline constexpr float kMapLine = 0.01f;     // each line object under the map lines
inline constexpr float kMapLabels = 0.15f;   // the map labels' layer
inline constexpr float kIconLayer = 0.205f;  // the icons' layer, and each airfield marker in it
inline constexpr float kUnitIcon = 0.21f;    // a unit's icon in the icons' layer
inline constexpr float kOwnIcon = 0.22f;     // the own unit's icon, over the others
inline constexpr float kWaypoint = 0.22f;    // a route node and its leg label
inline constexpr float kTrails = 0.1f;       // the tools' trails: over the route line, below the icons
}  // namespace depth

// The object tree of the map view, in scene (drawing) order.
class Scene {
  // Declared first: the named references below are bound to objects made under it.
  std::unique_ptr<SceneObject> root_;
  SceneObject& Make(ObjectKind kind, const char* name);

 public:
  Scene();

  SceneObject& camera;
  SceneObject& sceneLight;
  SceneObject& mapLight;
  SceneObject& lowlandMesh;
  SceneObject& uplandMesh;
  SceneObject& mountainMesh;
  SceneObject& waterMesh;
  SceneObject& cityMesh;
  SceneObject& mapLines;
  SceneObject& mapLabels;
  SceneObject& iconSprites;
  SceneObject& overlay;
  SceneObject& routeLine;
  SceneObject& hoverText;
  SceneObject& legLabels;

  SceneObject& Root() { return *root_; }
  const SceneObject& Root() const { return *root_; }
  SceneObject* Find(std::string_view name);

  // The viewer's background colour (0..255 components); the button face until a map load.
  maps::Rgb8 background{240, 240, 240};
  std::uint64_t backgroundVersion = 0;
  void SetBackground(maps::Rgb8 c) {
    background = c;
    ++backgroundVersion;
  }
};

// The scene position of an object's origin (parent transforms applied) and its depth
// (the sum of its own and its ancestors' z).
Vec3 WorldPosition(const SceneObject& object);
// The product of the ancestors' x and y scales (the object's own scale not included).
void ParentScale(const SceneObject& object, float& sx, float& sy);
// Visible and pickable along its whole ancestry.
bool EffectivelyVisible(const SceneObject& object);
bool EffectivelyPickable(const SceneObject& object);

}  // namespace vostrell::view
