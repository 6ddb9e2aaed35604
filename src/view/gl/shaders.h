// The GLSL programs of the renderer, one per vertex format, and the uniforms they all share:
// where the layer lands in the window and how large the view is.
#pragma once

#include <memory>

class QOpenGLShaderProgram;

namespace vostrell::view {

struct DrawContext;
struct Placement;

enum class ShaderKind { Mesh, Line, Text, Sprite, Ring, Dot };

// Compiles and links the program; a failure is logged and leaves the program unlinked.
std::unique_ptr<QOpenGLShaderProgram> BuildProgram(ShaderKind kind);

// Binds the program and sets the placement and view uniforms; a caller adds its own after this.
void UseProgram(QOpenGLShaderProgram& program, const Placement& placement, const DrawContext& ctx);

}  // namespace vostrell::view
