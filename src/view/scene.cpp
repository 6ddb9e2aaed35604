#include "view/scene.h"

#include <atomic>

namespace vostrell::view {
namespace {
// One counter for the whole process: versions only ever need to differ, and a shared counter
// lets a parent's subtree version move when a child is replaced by a fresh one.
std::uint64_t NextVersion() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}
}  // namespace

void SceneObject::Touch() { version_ = NextVersion(); }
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
  children_.push_back(std::move(child));
  childrenVersion_ = NextVersion();
  return *children_.back();
}

void SceneObject::DeleteChildren() {
  if (children_.empty()) return;
  children_.clear();
  childrenVersion_ = NextVersion();
}

void SceneObject::DeleteChild(std::size_t index) {
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  childrenVersion_ = NextVersion();
}

std::uint64_t SceneObject::SubtreeVersion() const {
  std::uint64_t v = std::max(version_, childrenVersion_);
  for (const auto& c : children_) v = std::max(v, c->SubtreeVersion());
  return v;
}

SceneObject& Scene::Make(ObjectKind kind, const char* name) {
  if (!root_) root_ = std::make_unique<SceneObject>(ObjectKind::DirectOpenGL, "Scene1");
  return root_->AddChild(kind, name);
}

Scene::Scene()
    : GLCamera1(Make(ObjectKind::Camera, "GLCamera1")),
      GLLightSource1(Make(ObjectKind::Light, "GLLightSource1")),
      GLLightSource2(Make(ObjectKind::Light, "GLLightSource2")),
      GLMesh1(Make(ObjectKind::Mesh, "GLMesh1")),
      GLMesh2(Make(ObjectKind::Mesh, "GLMesh2")),
      GLMesh3(Make(ObjectKind::Mesh, "GLMesh3")),
      GLMeshWater(Make(ObjectKind::Mesh, "GLMeshWater")),
      GLMeshCity(Make(ObjectKind::Mesh, "GLMeshCity")),
      GLLines1(Make(ObjectKind::Lines, "GLLines1")),
      GLFlatText1(Make(ObjectKind::FlatText, "GLFlatText1")),
      GLSprite1(Make(ObjectKind::Sprite, "GLSprite1")),
      GLDirectOpenGL1(Make(ObjectKind::DirectOpenGL, "GLDirectOpenGL1")),
      GLLines2(Make(ObjectKind::Lines, "GLLines2")),
      GLFlatText2(Make(ObjectKind::FlatText, "GLFlatText2")),
      GLFlatText3(Make(ObjectKind::FlatText, "GLFlatText3")) {
  GLCamera1.SetPosition({0, 0, 1});
  GLLightSource1.SetPosition({0, 0, 500000});
  GLLightSource1.SetConstantAttenuation(0.899f);
  GLLightSource2.SetPosition({0, 0, 500000});
  GLLightSource2.SetConstantAttenuation(1.0f);
  GLLightSource2.SetLinearAttenuation(1.0f);
  for (SceneObject* o : {&GLMesh1, &GLMesh2, &GLMesh3, &GLMeshWater, &GLMeshCity, &GLLines1, &GLFlatText1,
                         &GLDirectOpenGL1, &GLFlatText2, &GLFlatText3})
    o->SetPickable(false);
  GLFlatText1.SetPosition({0, 0, 0.15f});
  GLFlatText1.SetHasFont(true);
  GLSprite1.SetPosition({0, 0, 0.205f});
  GLSprite1.SetSize(0.01f, 0.01f);
  GLSprite1.SetMaterial(0);  // "airfield"
  GLLines2.SetAntialiased(true);
  GLLines2.SetLineWidth(1);
  GLLines2.SetLineColour({1, 1, 1, 1});
  GLLines2.AddNode({0, 0, 0});
  GLFlatText2.SetVisible(false);
  GLFlatText2.SetHasFont(true);
  GLFlatText2.SetLayout(TextLayout::Top);
}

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
