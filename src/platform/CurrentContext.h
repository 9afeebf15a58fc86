#pragma once
// Identifies the GL context current on this thread, for per-context caches.
namespace platform {
// Null when no context is current.
const void* CurrentGLContext();
}
