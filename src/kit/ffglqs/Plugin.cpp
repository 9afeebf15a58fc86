#include "kit/ffglqs/Plugin.h"

#include <chrono>
#include <optional>

#include "kit/HostLog.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/HostStateGuard.h"
#include "kit/ffglex/ScopedBindings.h"
#include "platform/CurrentContext.h"
#include "shaders/Shaders.h"


namespace ffglqs {
namespace {
long long NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Plugin::Plugin() : startNanoseconds(NowNanoseconds()) {}

const char* Plugin::VertexShader() { return shaders::kKitVertex; }

std::string Plugin::BuildFragmentProgram(const std::string& fragmentCode) const {
  std::string text = shaders::kKitHeader;
  for (unsigned i = 0; i < GetNumParams(); ++i) {
    const Param* param = GetParam(i);
    const FFUInt32 type = param->GetType();
    const bool isBool = type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT;
    if (param->IsTextKind()) continue;  // text has no uniform form
    text += isBool ? "uniform bool " : "uniform float ";
    text += param->GetName();
    text += ";\n";
  }
  text += fragmentCode;
  return text;
}

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
  if (glReady || CFFGLPlugin::InitGL(viewport) != FF_SUCCESS) return FF_FAIL;
  const ffglex::HostStateGuard hostState;
  glContext = platform::CurrentGLContext();
  toldForeignFrame = false;
  if (!BuildProgram(shader, VertexShader(), BuildFragmentProgram(fragmentShader)))
    return FF_FAIL;
  if (!quad.Initialise()) return FF_FAIL;
  if (Init() != FF_SUCCESS) return FF_FAIL;
  glReady = true;
  return FF_SUCCESS;
}

FFResult Plugin::DeInitGL() {
  // Released while another context is current: the names belong to the
  // context that made them (and name other objects here), so they are left.
  const bool foreign = glReady && platform::CurrentGLContext() != glContext;
  if (foreign)
    FFGLLog::LogToHost("An effect instance was released while another GL context was current: its GL objects "
                       "are left to the context that made them.");
  const ffglex::HostStateGuard hostState;
  std::optional<ffglex::LeaveGLNamesAlone> leaveNames;
  if (foreign) leaveNames.emplace();
  ReleaseProgram(shader);
  quad.Release();
  Clean();
  glReady = false;
  glContext = nullptr;
  return FF_SUCCESS;
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* record) {
  if (!glReady || !record) return FF_FAIL;
  if (platform::CurrentGLContext() != glContext) {
    if (!toldForeignFrame)
      FFGLLog::LogToHost("An effect instance was asked to draw in another GL context than the one it was "
                         "initialised in: it draws nothing there.");
    toldForeignFrame = true;
    return FF_FAIL;
  }
  const ffglex::HostStateGuard hostState;
  UpdateClock();
  ffglex::ScopedShaderBinding bind(shader.GetGLID());
  SendDefaultUniforms(shader);
  SendParams(shader);
  return Render(record);
}

void Plugin::UpdateClock() {
  const float now = static_cast<float>(NowNanoseconds() - startNanoseconds) / 1e9f;
  deltaTime = now - time;
  time = now;
  ++frame;
}

bool Plugin::BuildProgram(ffglex::FFGLShader& program, const std::string& vertexSource,
                          const std::string& fragmentSource) {
  return program.Compile(vertexSource, fragmentSource);
}

void Plugin::ReleaseProgram(ffglex::FFGLShader& program) { program.FreeGLResources(); }

void Plugin::SendDefaultUniforms(ffglex::FFGLShader& program) const {
  program.Set("resolution", static_cast<float>(hostViewport.width),
              static_cast<float>(hostViewport.height));
  program.Set("time", time);
  program.Set("deltaTime", deltaTime);
  program.SetInt("frame", frame);
  program.Set("bpm", bpm);
  program.Set("phase", barPhase);
}

void Plugin::SendParams(ffglex::FFGLShader& program) const {
  for (unsigned i = 0; i < GetNumParams(); ++i) {
    const Param* param = GetParam(i);
    const FFUInt32 type = param->GetType();
    if (param->IsTextKind()) continue;
    if (type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT)
      program.SetBool(param->GetName().c_str(), param->GetValue() > 0.5f);
    else
      program.Set(param->GetName().c_str(), param->GetValue());
  }
}

}  // namespace ffglqs
