#pragma once
// Quick-start plugin: owns the main program (kit header + one uniform per
// parameter + the plugin's fragment code) and the full-screen quad, and runs
// the per-frame sequence clock -> bind program -> uniforms -> Render.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/CFFGLPlugin.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"
#include "kit/ffglex/ShaderText.h"
#include "kit/ffglex/UniformValues.h"

namespace ffglqs {

class Plugin : public CFFGLPlugin {
 public:
  Plugin();
  ~Plugin() override = default;

  FFResult InitGL(const FFGLViewportStruct* viewport) final;
  FFResult DeInitGL() final;
  FFResult ProcessOpenGL(ProcessOpenGLStruct* frame) final;

  // The text the kit compiles for a fragment code: header (kit_header.glsl),
  // then one uniform declaration per parameter in table order (the chunk
  // "<parameter uniforms>"), then the code.
  ffglex::ShaderText BuildFragmentProgram(const ffglex::ShaderText& fragmentCode) const;
  // The kit's vertex shader: passes i_uv = quad coordinate x maxUV.
  static const char* VertexShader();

  const ffglex::ShaderText& GetFragmentShader() const { return fragmentShader; }
  // GL name of the main program; 0 before GL initialisation.
  GLuint GetMainProgramName() const { return shader.GetGLID(); }
  float GetTime() const { return time; }
  float GetDeltaTime() const { return deltaTime; }
  int GetFrame() const { return frame; }

 protected:
  using CFFGLPluginManager::AddParam;
  void SetFragmentShader(ffglex::ShaderText code) { fragmentShader = std::move(code); }

  // Hooks for derived classes.
  virtual FFResult Init() { return FF_SUCCESS; }  // after the main program and quad exist
  virtual void Clean() {}                         // after they were released
  virtual FFResult Render(ProcessOpenGLStruct* frame) = 0;
  // Advances time, deltaTime and frame; called once at the start of every frame.
  virtual void UpdateClock();
  // How the main program is built and released (a derived class may share programs).
  virtual bool BuildProgram(ffglex::FFGLShader& program, const ffglex::ShaderText& vertexSource,
                            const ffglex::ShaderText& fragmentSource);
  virtual void ReleaseProgram(ffglex::FFGLShader& program);

  // The six standard uniforms and every parameter uniform: into a set of
  // values, or straight to a bound program.
  void SendDefaultUniforms(ffglex::UniformValues& values) const;
  void SendParams(ffglex::UniformValues& values) const;
  void SendDefaultUniforms(ffglex::FFGLShader& program) const;
  void SendParams(ffglex::FFGLShader& program) const;
  // Whether the derived class sets every uniform of the main program itself
  // (in one place, per frame); otherwise the main program is bound and gets
  // the standard and parameter uniforms before Render.
  virtual bool SetsMainUniformsItself() const { return false; }

  ffglex::FFGLShader shader;
  ffglex::FFGLScreenQuad quad;
  float time = 0.0f;
  float deltaTime = 0.0f;
  int frame = 0;

 private:
  ffglex::ShaderText fragmentShader;
  long long startNanoseconds;
  bool glReady = false;
  // Whether the instance's objects can be used in the current context: the
  // one it made them in, or one that shares objects with it. Framebuffers
  // and vertex arrays, which contexts never share, are then made per context.
  bool ObjectsUsableHere();
  // A 16-byte buffer holding values of this instance alone: a context in
  // which that name holds those values shares the instance's objects (one
  // that does not may well use the same names for objects of its own).
  // A buffer, not a texture: any buffer binds to any buffer target, and
  // reading it back does not depend on the host's pixel-store settings.
  bool MakeIdentityBuffer();
  bool IdentityBufferHere() const;

  // The GL context the instance made its objects in; other contexts that
  // were asked about, and whether they share them.
  const void* glContext = nullptr;
  std::vector<std::pair<const void*, bool>> otherContexts;
  GLuint identityBuffer = 0;
  GLuint identity[4] = {};
  bool toldForeignFrame = false;
};

}  // namespace ffglqs
