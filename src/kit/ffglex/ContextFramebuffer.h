#pragma once
// The one way this codebase builds a framebuffer: over colour textures (and
// an optional depth-stencil renderbuffer) that its owner keeps, one
// framebuffer name per GL context that draws into them, made there on first
// use (framebuffers are never shared between contexts; textures are).
#include <GL/glew.h>

#include <initializer_list>

#include "kit/ffglex/ContextNames.h"

namespace ffglex {

class ContextFramebuffer {
 public:
  static constexpr int kMaxColour = 8;

  ContextFramebuffer() = default;
  ContextFramebuffer(const ContextFramebuffer&) = delete;
  ContextFramebuffer& operator=(const ContextFramebuffer&) = delete;

  // What the framebuffers attach: colour attachments 0, 1, ... in the order
  // given (at most kMaxColour), and a depth-stencil renderbuffer (0: none).
  // Forgets framebuffers made over earlier attachments without deleting
  // them: call Release first when there were any.
  void Attach(std::initializer_list<GLuint> colour, GLuint depthStencil = 0);
  // The same over `count` consecutive layers of an array texture from
  // `firstLayer` on: layer firstLayer + i on colour attachment i.
  void AttachLayers(GLuint arrayTexture, int firstLayer, int count);

  // The current context's framebuffer, made on first use; 0 when nothing is
  // attached or the framebuffer is incomplete (it is then not kept).
  // Leaves the caller's framebuffer bindings as they were.
  GLuint Get() const;

  // Deletes the current context's framebuffer (when GL names may be deleted
  // now), forgets the others' and the attachments.
  void Release();

 private:
  GLuint Make() const;

  GLuint colour[kMaxColour] = {};
  int colourLayer[kMaxColour] = {};  // the array layer attached, or -1 for a 2D texture
  int colourCount = 0;
  GLuint depthStencil = 0;
  mutable ContextNames names;
};

}  // namespace ffglex
