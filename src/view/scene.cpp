/*
 * Builds the fixed object tree and answers questions that depend on an object's ancestors or
 * descendants. Each parent owns its children, and child objects point back to it, so transforms,
 * visibility and pickability are found by walking up, and change detection by walking down.
 * Version numbers come from one rising counter, which lets a single maximum stand for the state of
 * a whole subtree.
 */
#include "view/scene.h"

#include <atomic>

namespace vostrell::view {
namespace {
// One counter for the whole process: versions only ever need to differ, and a shared counter
// lets a parent's subtree version move when a child is replaced by a fresh one.
std::uint64_t NextVersion() {
  static std::atomic<std::uint64_t> counter{0};
  // The first number handed out is 1, so a version of 0 means no change yet.
  return ++counter;
}
}  // namespace

void SceneObject::Touch() { version_ = NextVersion(); }
// Both versions get the same new number, while Touch leaves the geometry version alone.
void SceneObject::TouchGeometry() { version_ = geometryVersion_ = NextVersion(); }

long SceneObject::IndexInParent() const {
  if (!parent_) return -1;
  const auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<long>(i);
  return -1;
}

SceneObject& SceneObject::AddChild(ObjectKind kind, std::string name) {
  auto child = std::make_unique<SceneObject>(kind, std::move(name));
  child->parent_ = this;
  child->Touch();
  // The vector holds pointers, so its growth does not move the objects: references to children
  // stay valid until the child is deleted.
  children_.push_back(std::move(child));
  childrenVersion_ = NextVersion();
  return *children_.back();
}

void SceneObject::DeleteChildren() {
  if (children_.empty()) return;
  children_.clear();
  childrenVersion_ = NextVersion();
}

// The index must be below ChildCount. The child and its whole subtree are destroyed, so pointers
// to them must be dropped too.
void SceneObject::DeleteChild(std::size_t index) {
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  childrenVersion_ = NextVersion();
}

// childrenVersion_ keeps the result from falling when the newest child goes. If the parent is at 3
// and a child at 9 is deleted, the result becomes 10 or more instead of dropping back to 3.
std::uint64_t SceneObject::SubtreeVersion() const {
  std::uint64_t v = std::max(version_, childrenVersion_);
  for (const auto& c : children_) v = std::max(v, c->SubtreeVersion());
  return v;
}

SceneObject& Scene::Make(ObjectKind kind, const char* name) {
  // The first reference to be initialised creates the root. root_ must stay declared before the
  // references, and their declaration order is the order of the children.
  if (!root_) root_ = std::make_unique<SceneObject>(ObjectKind::DirectOpenGL, "Scene1");
  return root_->AddChild(kind, name);
}

Scene::Scene()
    : camera(Make(ObjectKind::Camera, "GLCamera1")),
      sceneLight(Make(ObjectKind::Light, "GLLightSource1")),
      mapLight(Make(ObjectKind::Light, "GLLightSource2")),
      lowlandMesh(Make(ObjectKind::Mesh, "GLMesh1")),
      uplandMesh(Make(ObjectKind::Mesh, "GLMesh2")),
      mountainMesh(Make(ObjectKind::Mesh, "GLMesh3")),
      waterMesh(Make(ObjectKind::Mesh, "GLMeshWater")),
      cityMesh(Make(ObjectKind::Mesh, "GLMeshCity")),
      mapLines(Make(ObjectKind::Lines, "GLLines1")),
      mapLabels(Make(ObjectKind::FlatText, "GLFlatText1")),
      iconSprites(Make(ObjectKind::Sprite, "GLSprite1")),
      overlay(Make(ObjectKind::DirectOpenGL, "GLDirectOpenGL1")),
      routeLine(Make(ObjectKind::Lines, "GLLines2")),
      hoverText(Make(ObjectKind::FlatText, "GLFlatText2")),
      legLabels(Make(ObjectKind::FlatText, "GLFlatText3")) {
  camera.SetPosition({0, 0, 1});
  sceneLight.SetPosition({0, 0, 500000});
  sceneLight.SetConstantAttenuation(0.899f);
  mapLight.SetPosition({0, 0, 500000});
  mapLight.SetConstantAttenuation(1.0f);
  mapLight.SetLinearAttenuation(1.0f);
  // Switching a layer off also takes its descendants out of picking, since EffectivelyPickable
  // checks every ancestor.
  for (SceneObject* o : {&lowlandMesh, &uplandMesh, &mountainMesh, &waterMesh, &cityMesh, &mapLines,
                         &mapLabels, &overlay, &hoverText, &legLabels})
    o->SetPickable(false);
  mapLabels.SetPosition({0, 0, depth::kMapLabels});
  mapLabels.SetHasFont(true);
  iconSprites.SetPosition({0, 0, depth::kIconLayer});
  iconSprites.SetSize(0.01f, 0.01f);
  iconSprites.SetMaterial(0);  // "airfield"
  routeLine.SetAntialiased(true);
  routeLine.SetLineWidth(1);
  routeLine.SetLineColour({1, 1, 1, 1});
  // Node 0 must exist from the start: AdvanceRoute reads it without checking, and AppendWaypoint
  // measures the first leg from it.
  routeLine.AddNode({0, 0, 0});
  hoverText.SetVisible(false);
  hoverText.SetHasFont(true);
  hoverText.SetLayout(TextLayout::Top);
}

// Searches the root's direct children only, so a marker under iconSprites is not found; the first
// match wins.
SceneObject* Scene::Find(std::string_view name) {
  for (std::size_t i = 0; i < root_->ChildCount(); ++i)
    if (root_->Child(i).Name() == name) return &root_->Child(i);
  return nullptr;
}

void ParentScale(const SceneObject& object, float& sx, float& sy) {
  sx = sy = 1;
  for (const SceneObject* p = object.Parent(); p; p = p->Parent()) {
    sx *= p->ScaleX();
    sy *= p->ScaleY();
  }
}

// Works outwards one parent at a time. An x of 10 under a parent at 100 with scale 2 becomes 120,
// and under a grandparent at 5 with scale 3 becomes 365. Depth is summed unscaled, and rotation
// plays no part.
Vec3 WorldPosition(const SceneObject& object) {
  Vec3 w = object.Position();
  for (const SceneObject* p = object.Parent(); p; p = p->Parent()) {
    w.x = p->Position().x + w.x * p->ScaleX();
    w.y = p->Position().y + w.y * p->ScaleY();
    w.z += p->Position().z;
  }
  return w;
}

bool EffectivelyVisible(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (!o->Visible()) return false;
  return true;
}

bool EffectivelyPickable(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (!o->Pickable()) return false;
  return true;
}

}  // namespace vostrell::view
