/*
 * Turns the program keys of a draw plan into GL programs and gives each draw its uniforms. Reset
 * sizes the lists for a plan, Build makes one program and finds the locations for the draws that
 * use it, and Send pairs locations with uniforms by position. The plan must therefore stay the
 * same from Reset through the last Send.
 */
#include "person/gpu/LayerPrograms.h"

#include <algorithm>

#include "gpu/ShaderDefines.h"
#include "kit/ffglex/DebugLabels.h"
#include "shaders/Shaders.h"

namespace person {

namespace {

// Sends a named uniform's values to its location in the bound program.
void SendUniform(GLint location, const UniformValue& u) {
  // GL gives -1 for a uniform the linked program does not use; a draw may carry such values, so
  // they are skipped.
  if (location < 0) return;
  const GLsizei count = u.Elements();
  if (u.isFloat) {
    // Components must be 1, 2 or 4, since whatever is not 1 or 2 is sent as vec4.
    if (u.components == 1) glUniform1fv(location, count, u.floats.data());
    else if (u.components == 2) glUniform2fv(location, count, u.floats.data());
    else glUniform4fv(location, count, u.floats.data());
  } else {
    if (u.components == 1) glUniform1iv(location, count, u.ints.data());
    else if (u.components == 2) glUniform2iv(location, count, u.ints.data());
    else glUniform4iv(location, count, u.ints.data());
  }
}

// The names of a program's active uniforms outside blocks, but its samplers
// (an array's without its "[0]").
std::vector<std::string> ActiveUniforms(GLuint program) {
  GLint count = 0, longest = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  std::vector<std::string> names;
  // At least one character, so the buffer is valid for a program without uniforms.
  std::vector<char> name(static_cast<size_t>(std::max(longest, 1)));
  for (GLuint i = 0; i < static_cast<GLuint>(count); ++i) {
    GLint block = -1;
    glGetActiveUniformsiv(program, 1, &i, GL_UNIFORM_BLOCK_INDEX, &block);
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, i, static_cast<GLsizei>(name.size()), &length, &size, &type, name.data());
    // Block members take their values from the bound buffer and samplers get their units in Build,
    // so neither is something a draw has to set.
    if (block >= 0 || type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_ARRAY) continue;
    std::string text(name.data(), static_cast<size_t>(length));
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0) text.resize(text.size() - 3);
    names.push_back(std::move(text));
  }
  return names;
}

}  // namespace

ffglex::ShaderText LayerPrograms::FragmentText(const ProgramKey& key, bool roundStores) {
  // The shared tensor chunk, then the body of the pass kind, or the one
  // generated with the weights written in.
  const std::string defines = key.defines + (roundStores ? "#define ROUND_STORE 1\n" : "");
  ffglex::ShaderText text = WithDefines(shaders::kPersonTensor, defines);
  // With the weights written in, the generated text is the whole body and key.body is not looked
  // at.
  if (!key.weights.empty()) return text.Append("<generated weights>", key.weights);
  const struct {
    const char* name;
    const char* text;
  } bodies[] = {{"conv", shaders::kPersonConvFS},
                {"depthwise", shaders::kPersonDepthwiseFS},
                {"transpose", shaders::kPersonTransposeFS},
                {"squeeze-excite", shaders::kPersonSqueezeExciteFS},
                {"row sum", shaders::kPersonRowSumFS},
                {"copy", shaders::kPersonCopyFS}};
  for (const auto& b : bodies)
    if (key.body == b.name) text.Append(b.text);
  return text;
}

void LayerPrograms::Reset(const DrawPlan& plan) {
  programs.clear();
  for (size_t p = 0; p < plan.programs.size(); ++p) programs.push_back(std::make_unique<LazyProgram>());
  // Each draw starts with an empty list that Build fills, so Send may be called only for a draw
  // whose program has been built.
  locations.assign(plan.draws.size(), {});
}

bool LayerPrograms::Build(const DrawPlan& plan, int index, bool roundStores, std::string& why) {
  const ProgramKey& key = plan.programs[static_cast<size_t>(index)];
  LazyProgram& program = *programs[static_cast<size_t>(index)];
  program.SetSources(key.slicesVertex ? shaders::kPersonSlicesVS : shaders::kQuadVS, FragmentText(key, roundStores));
  if (!program.Ensure()) {
    why = "a network program failed to build";
    return false;
  }
  // GL limits the length of a label, though to no less than 256 characters, hence the cut to 240
  // below.
  const GLuint id = program.GLID();
  // Its label says which of the network's layer programs it is.
  ffglex::debug_labels::Label(GL_PROGRAM, id, ("person network: " + key.Description()).substr(0, 240));
  const GLuint block = glGetUniformBlockIndex(id, "Weights");
  // A program that reads no weights from a buffer has no active block, which is not an error.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, kWeightsBinding);
  ffglex::FFGLShader& shader = program.Program();
  const std::vector<std::string> active = ActiveUniforms(id);
  // Several draws can share one program but carry different uniform lists, so the locations are
  // kept per draw.
  for (size_t d = 0; d < plan.draws.size(); ++d) {
    const PlannedDraw& draw = plan.draws[d];
    if (draw.program != index) continue;
    std::vector<GLint>& found = locations[d];
    found.clear();
    for (const UniformValue& u : draw.uniforms) found.push_back(shader.FindUniform(u.name.c_str()));
    for (const std::string& name : active) {
      const bool set = std::any_of(draw.uniforms.begin(), draw.uniforms.end(),
                                   [&](const UniformValue& u) { return u.name == name; });
      // Uniform values persist in a program, so one that this draw leaves out would keep whatever
      // an earlier draw sent. The build fails here instead of letting the draw run on a stale
      // value.
      if (!set) {
        why = "a person network draw leaves its program's uniform " + name + " unset";
        return false;
      }
    }
  }
  // A sampler's texture unit is its place in the plan's list of samplers.
  glUseProgram(id);
  // Sampler units are part of the program's state, so setting them once holds for all its later
  // draws. SetInt comes after glUseProgram because plain uniform calls act on the bound program.
  for (int unit = 0; unit < static_cast<int>(Sampler::kCount); ++unit)
    shader.SetInt(SamplerName(static_cast<Sampler>(unit)), unit);
  return true;
}

void LayerPrograms::Send(const DrawPlan& plan, size_t draw) const {
  const std::vector<UniformValue>& uniforms = plan.draws[draw].uniforms;
  const std::vector<GLint>& found = locations[draw];
  for (size_t u = 0; u < uniforms.size(); ++u) SendUniform(found[u], uniforms[u]);
}

void LayerPrograms::Release() {
  // The LazyProgram objects stay in the list, so Build can fill them again for the same plan
  // without a Reset.
  for (auto& program : programs) program->Release();
}

}  // namespace person
