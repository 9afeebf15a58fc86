#pragma once
// A 2D texture for the tools' own pictures (not the plugin's): linear
// filtering, edges clamped, leaving no texture bound. The caller deletes it.
#include <GL/glew.h>

#include "common/Image.h"

namespace fxhost {

// `texels` are RGBA rows of `type` (GL_UNSIGNED_BYTE, GL_FLOAT), bottom row first as GL reads them.
GLuint NewPictureTexture(int width, int height, GLenum internalFormat, GLenum type, const void* texels);
// An 8-bit picture as an RGBA8 texture, its rows as they stand.
GLuint NewPictureTexture(const Image& picture);

}  // namespace fxhost
