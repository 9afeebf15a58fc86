/*
 * Runs the GL life of a quick-start plugin. InitGL builds the main program, the quad and an
 * identity buffer, and only then sets glReady, without which ProcessOpenGL refuses to draw. Each
 * frame first checks that the current context can use those objects, then advances the clock,
 * sends uniforms and calls Render. All three entry points hold a HostStateGuard around their GL
 * work, and the helpers that bind buffers depend on it.
 */
#include "kit/ffglqs/Plugin.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "kit/HostLog.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/HostStateGuard.h"
#include "kit/ffglex/ScopedBindings.h"
#include "platform/CurrentContext.h"
#include "shaders/Shaders.h"


namespace ffglqs {
namespace {
// A steady clock never runs backwards, so the time between two frames cannot be negative when the
// system clock is adjusted.
long long NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Plugin::Plugin() : startNanoseconds(NowNanoseconds()) {}

const char* Plugin::VertexShader() { return shaders::kKitVertex; }

ffglex::ShaderText Plugin::BuildFragmentProgram(const ffglex::ShaderText& fragmentCode) const {
  std::string uniforms;
  for (unsigned i = 0; i < GetNumParams(); ++i) {
    const Param* param = GetParam(i);
    const FFUInt32 type = param->GetType();
    // SendParams makes the same choice of types; the two must agree, or a uniform would be
    // declared as one type and set as another.
    const bool isBool = type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT;
    if (param->IsTextKind()) continue;  // text has no uniform form
    uniforms += isBool ? "uniform bool " : "uniform float ";
    uniforms += param->GetName();
    uniforms += ";\n";
  }
  ffglex::ShaderText text = shaders::kKitHeader;
  // The declarations go before the fragment code because GLSL needs a name declared before its
  // use. When no parameter has a uniform the string is empty and no chunk is added.
  text.Append("<parameter uniforms>", uniforms);
  text.Append(fragmentCode);
  return text;
}

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
  // A second InitGL without a DeInitGL in between fails here, before it could overwrite the names
  // of live objects.
  if (glReady || CFFGLPlugin::InitGL(viewport) != FF_SUCCESS) return FF_FAIL;
  const ffglex::HostStateGuard hostState;
  glContext = platform::CurrentGLContext();
  // The cached answers were about the previous identity buffer, so they are dropped before a new
  // one is made.
  otherContexts.clear();
  toldForeignFrame = false;
  if (!BuildProgram(shader, VertexShader(), BuildFragmentProgram(fragmentShader)))
    return FF_FAIL;
  if (!quad.Initialise() || !MakeIdentityBuffer()) return FF_FAIL;
  if (Init() != FF_SUCCESS) return FF_FAIL;
  glReady = true;
  return FF_SUCCESS;
}

bool Plugin::MakeIdentityBuffer() {
  // Values no other instance or context holds: this object's address and a
  // process-wide count.
  static GLuint made = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(this);
  // The address is split over two 32-bit values. The count still tells instances apart when a new
  // one is allocated at the address of a destroyed one.
  const GLuint values[4] = {static_cast<GLuint>(address), static_cast<GLuint>(address >> 32), ++made, 0x5a454c21u};
  std::copy(values, values + 4, identity);
  glGenBuffers(1, &identityBuffer);
  // The host's binding is the guard's to put back.
  glBindBuffer(GL_COPY_WRITE_BUFFER, identityBuffer);
  ffglex::debug_labels::Label(GL_BUFFER, identityBuffer, "instance identity");
  glBufferData(GL_COPY_WRITE_BUFFER, sizeof identity, identity, GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  // Reading the values back at once makes InitGL fail where the check does not work even in the
  // context that made the buffer.
  return IdentityBufferHere();
}

// The name, size and mapping are checked before the read, since reading past the end of a smaller
// buffer or from a mapped one can raise a GL error. It leaves the read target bound to 0, so
// callers must hold a HostStateGuard.
bool Plugin::IdentityBufferHere() const {
  if (!identityBuffer || !glIsBuffer(identityBuffer)) return false;
  glBindBuffer(GL_COPY_READ_BUFFER, identityBuffer);
  GLint size = 0, mapped = GL_FALSE;
  glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
  glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_MAPPED, &mapped);
  GLuint found[4] = {};
  const bool readable = size == static_cast<GLint>(sizeof found) && mapped == GL_FALSE;
  if (readable) glGetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof found, found);
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return readable && std::equal(found, found + 4, identity);
}

// The instance's own context is recognised by its pointer alone. Any other is tested once and its
// answer remembered, so later frames there avoid the buffer readback; with no current context the
// answer is no.
bool Plugin::ObjectsUsableHere() {
  const void* context = platform::CurrentGLContext();
  if (context == glContext) return true;
  for (const auto& [known, shares] : otherContexts)
    if (known == context) return shares;
  const bool shares = context != nullptr && IdentityBufferHere();
  otherContexts.emplace_back(context, shares);
  return shares;
}

FFResult Plugin::DeInitGL() {
  // Released in a context that does not share the instance's objects: the
  // names belong to the context that made them (and name other objects
  // here), so they are left.
  const ffglex::HostStateGuard hostState;
  const bool foreign = glReady && !ObjectsUsableHere();
  if (foreign)
    FFGLLog::LogToHost("An effect instance was released while another GL context was current: its GL objects "
                       "are left to the context that made them.");
  // Held in an optional declared at function level so that, once engaged, it lasts through the
  // program, quad and buffer releases and Clean.
  std::optional<ffglex::LeaveGLNamesAlone> leaveNames;
  if (foreign) leaveNames.emplace();
  ReleaseProgram(shader);
  quad.Release();
  if (identityBuffer && ffglex::MayDeleteGLNames()) glDeleteBuffers(1, &identityBuffer);
  identityBuffer = 0;
  Clean();
  glReady = false;
  glContext = nullptr;
  otherContexts.clear();
  return FF_SUCCESS;
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* record) {
  if (!glReady || !record) return FF_FAIL;
  const ffglex::HostStateGuard hostState;
  if (!ObjectsUsableHere()) {
    // Told once per InitGL rather than on every frame. The clock does not advance here, so the
    // next frame that is drawn gets a deltaTime covering the whole gap.
    if (!toldForeignFrame)
      FFGLLog::LogToHost("An effect instance was asked to draw in a GL context that does not share the objects "
                         "of the one it was initialised in: it draws nothing there.");
    toldForeignFrame = true;
    return FF_FAIL;
  }
  UpdateClock();
  if (SetsMainUniformsItself()) return Render(record);
  // Uniforms go to the bound program, so the binding comes first; it also stays in place while
  // Render draws.
  ffglex::ScopedShaderBinding bind(shader.GetGLID());
  SendDefaultUniforms(shader);
  SendParams(shader);
  return Render(record);
}

void Plugin::UpdateClock() {
  // Subtracts as integers before converting, because a float could not hold the raw nanosecond
  // count precisely. 2,500,000,000 ns gives 2.5 s. The first frame's deltaTime is the time since
  // construction, as `time` starts at 0.
  const float now = static_cast<float>(NowNanoseconds() - startNanoseconds) / 1e9f;
  deltaTime = now - time;
  time = now;
  ++frame;
}

bool Plugin::BuildProgram(ffglex::FFGLShader& program, const ffglex::ShaderText& vertexSource,
                          const ffglex::ShaderText& fragmentSource) {
  return program.Compile(vertexSource, fragmentSource);
}

void Plugin::ReleaseProgram(ffglex::FFGLShader& program) { program.FreeGLResources(); }

void Plugin::SendDefaultUniforms(ffglex::UniformValues& values) const {
  values.Set("resolution", static_cast<float>(hostViewport.width), static_cast<float>(hostViewport.height));
  values.Set("time", time);
  values.Set("deltaTime", deltaTime);
  values.SetInt("frame", frame);
  values.Set("bpm", bpm);
  values.Set("phase", barPhase);
}

void Plugin::SendParams(ffglex::UniformValues& values) const {
  for (unsigned i = 0; i < GetNumParams(); ++i) {
    const Param* param = GetParam(i);
    const FFUInt32 type = param->GetType();
    if (param->IsTextKind()) continue;
    // The threshold is strict: a value of exactly 0.5 is sent as false.
    if (type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT)
      values.SetBool(param->GetName().c_str(), param->GetValue() > 0.5f);
    else
      values.Set(param->GetName().c_str(), param->GetValue());
  }
}

// Goes through a temporary set of values so that both overloads share one list of names.
void Plugin::SendDefaultUniforms(ffglex::FFGLShader& program) const {
  ffglex::UniformValues values;
  SendDefaultUniforms(values);
  values.Apply(program);
}

void Plugin::SendParams(ffglex::FFGLShader& program) const {
  ffglex::UniformValues values;
  SendParams(values);
  values.Apply(program);
}

}  // namespace ffglqs
