#pragma once
// The benchmarks' GL: a headless 4.1 core context made current, with the GL
// entry points loaded; null, after a line on stderr, when there is none.
#include <cstdio>
#include <memory>
#include <string>

#include "host/GLContext.h"
#include "platform/GLLoader.h"

inline std::unique_ptr<fxhost::GLContext> StartBenchGL() {
  std::string error;
  auto context = fxhost::GLContext::Create(&error);
  if (!context || !platform::StartGLLoader()) {
    std::fprintf(stderr, "no GL 4.1 context: %s\n", error.c_str());
    return nullptr;
  }
  return context;
}
