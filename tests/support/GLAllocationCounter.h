#pragma once
// Counts the GL calls that create objects or storage: glGen* and glCreate*,
// glTexImage2D, glRenderbufferStorage and glBufferData. GL 1.1 entry points
// (glGenTextures, glTexImage2D) are wrapped at link time (--wrap); the later
// ones are GLEW function pointers, swapped for counting ones while counting.
#include <GL/glew.h>

namespace gl_allocations {

// Starts counting from 0 (GLEW must be initialised).
void Start();
// Stops counting and puts GLEW's pointers back; returns the count.
int Stop();

// Lets the next `pass` glTexImage2D calls through and leaves the `refuse`
// after them without storage, as a driver out of memory does.
void RefuseTextureAllocations(int pass, int refuse);

}  // namespace gl_allocations
