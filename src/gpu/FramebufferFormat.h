#pragma once
// What the bound draw framebuffer stores.
#include <GL/glew.h>

// Whether the bound draw framebuffer's colour is 8-bit linear unsigned (red
// and alpha 8 bits, or no alpha). A default framebuffer (0) counts as not
// known: its attachments cannot be asked about on every platform.
bool BoundFramebufferIs8Bit();
