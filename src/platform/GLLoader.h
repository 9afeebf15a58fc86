#pragma once
// Loads the GL entry points through GLEW for the context that is current.
namespace platform {
// Returns true when every OpenGL 4.1 entry point the plugin uses is available.
bool StartGLLoader();
}
