#pragma once
// Counts the GL calls that create objects or storage: glGen* and glCreate*,
// glTexImage2D, glRenderbufferStorage and glBufferData; and traces the bytes
// textures and renderbuffers hold. GL 1.1 entry points
// (glGenTextures, glTexImage2D) are wrapped at link time (--wrap); the later
// ones are GLEW function pointers, swapped for counting ones while counting.
#include <GL/glew.h>

#include <vector>

namespace gl_allocations {

// Starts counting from 0 (GLEW must be initialised).
void Start();
// Stops counting and puts GLEW's pointers back; returns the count.
int Stop();

// A name a glGen* or glCreate* call returned while counting, with the
// object kind glObjectLabel knows it by (GL_TEXTURE, GL_FRAMEBUFFER,
// GL_RENDERBUFFER, GL_BUFFER, GL_VERTEX_ARRAY, GL_QUERY, GL_PROGRAM, GL_SHADER).
struct MadeName {
  GLenum identifier;
  GLuint name;
};
// Every name made since the last Start, in the order made.
const std::vector<MadeName>& Made();
// Whether `made` still names an object in the current context.
bool Alive(const MadeName& made);

// Lets the next `pass` glTexImage2D calls through and leaves the `refuse`
// after them without storage, as a driver out of memory does.
void RefuseTextureAllocations(int pass, int refuse);

}  // namespace gl_allocations

// GL memory held in textures and renderbuffers, traced through every
// creation and deletion (level 0 storage, by internal format) while tracing.
namespace gl_memory {

// Starts tracing with nothing held (GLEW must be initialised).
void Start();
// Bytes held now by what was made since Start and not deleted since.
long long Held();
// Stops tracing and puts GLEW's pointers back.
void Stop();

}  // namespace gl_memory
