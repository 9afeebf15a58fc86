#pragma once
// A program built from fixed sources through the program cache at its first
// need. A build that failed is not tried again until Release (GL released,
// to be initialised again): a program that cannot compile costs one attempt,
// not one per frame.
#include <string>

#include "kit/ffglex/FFGLShader.h"
#include "kit/ffglex/ShaderText.h"

class LazyProgram {
 public:
  LazyProgram() = default;
  // A full-target pass: the framework's quad vertex shader and `fragmentSource`.
  explicit LazyProgram(ffglex::ShaderText fragmentSource);
  LazyProgram(ffglex::ShaderText vertexSource, ffglex::ShaderText fragmentSource);
  LazyProgram(const LazyProgram&) = delete;
  LazyProgram& operator=(const LazyProgram&) = delete;

  // Replaces the sources (no GL); a program built from the old ones is released first.
  void SetSources(ffglex::ShaderText vertexSource, ffglex::ShaderText fragmentSource);

  // Builds the program unless it is ready or failed before; whether it is ready.
  bool Ensure();
  bool Ready() const { return program.IsReady(); }
  bool Failed() const { return failed; }
  ffglex::FFGLShader& Program() { return program; }
  GLuint GLID() const { return program.GetGLID(); }

  // Drops the program and forgets a failure.
  void Release();

 private:
  ffglex::ShaderText vertex;
  ffglex::ShaderText fragment;
  ffglex::FFGLShader program;
  bool failed = false;
};
