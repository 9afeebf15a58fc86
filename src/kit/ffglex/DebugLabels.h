#pragma once
// Names for a frame capture: every GL object the plugin makes gets a label,
// and every stage and pass of a frame a debug group, so RenderDoc, apitrace
// or a driver's debug output can tell the stabilisation from the network.
// Only where the current context has GL_KHR_debug (core since GL 4.3);
// elsewhere, and in a build with BLOOMVALE_GL_LABELS off, nothing is called.
#include <GL/glew.h>

#include <string>

namespace ffglex::debug_labels {

// Whether labels and groups reach the current context (asked once per context).
bool Available();

// Gives `name` (a texture, framebuffer, renderbuffer, buffer, vertex array,
// query, program or shader: GL_TEXTURE, GL_FRAMEBUFFER, GL_RENDERBUFFER,
// GL_BUFFER, GL_VERTEX_ARRAY, GL_QUERY, GL_PROGRAM, GL_SHADER) its label.
void Label(GLenum identifier, GLuint name, const std::string& label);

// The label an object was given; empty when none or when unavailable.
std::string LabelOf(GLenum identifier, GLuint name);

// A debug group for as long as the object lives.
class ScopedGroup {
 public:
  explicit ScopedGroup(const char* name);
  explicit ScopedGroup(const std::string& name) : ScopedGroup(name.c_str()) {}
  ~ScopedGroup();
  ScopedGroup(const ScopedGroup&) = delete;
  ScopedGroup& operator=(const ScopedGroup&) = delete;

 private:
  bool pushed = false;
};

// A group opened and closed by hand, for a sequence of named parts (the
// frame's stages): Begin closes the previous part's group, End the last.
class GroupSequence {
 public:
  void Begin(const char* name);
  void End();
  ~GroupSequence() { End(); }

 private:
  bool open = false;
};

}  // namespace ffglex::debug_labels
