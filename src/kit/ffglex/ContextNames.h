#pragma once
// Names of GL container objects (framebuffers, vertex arrays) are not shared
// between GL contexts, even contexts that share their textures, buffers and
// programs. An object used from several sharing contexts keeps one such name
// per context, made on first use there; only the current context's name can
// be deleted (the others go with their contexts).
#include <GL/glew.h>

#include <utility>
#include <vector>

#include "platform/CurrentContext.h"

namespace ffglex {

class ContextNames {
 public:
  // The current context's name, made with make() (which returns 0 when it
  // fails) when there is none yet; 0 when that fails.
  template <typename Make>
  GLuint GetOrMake(Make&& make) {
    const void* context = platform::CurrentGLContext();
    for (const auto& [owner, name] : names)
      if (owner == context) return name;
    const GLuint made = make();
    if (made != 0) names.emplace_back(context, made);
    return made;
  }

  // Hands the current context's name to destroy() and forgets every name.
  template <typename Destroy>
  void Release(Destroy&& destroy) {
    const void* context = platform::CurrentGLContext();
    for (const auto& [owner, name] : names)
      if (owner == context) destroy(name);
    names.clear();
  }

  // Forgets every name without deleting any.
  void Forget() { names.clear(); }
  bool Empty() const { return names.empty(); }

 private:
  std::vector<std::pair<const void*, GLuint>> names;
};

}  // namespace ffglex
