#pragma once
// The layer programs a draw plan keys, built one at a time: the shared
// tensor chunk and the body of the pass kind (or the body generated with the
// weights written in), with the plan's defines. A build binds the weights'
// block and the samplers' units, labels the program, and finds the
// locations of the named uniforms of every draw that runs it (through the
// shader's cached lookup); Send then sets a draw's uniforms with no lookup.
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/LazyProgram.h"
#include "kit/ffglex/ShaderText.h"
#include "person/plan/DrawPlan.h"

namespace person {

class LayerPrograms {
 public:
  // The uniform-buffer binding point of the weights' block.
  static constexpr GLuint kWeightsBinding = 0;

  // A layer program's fragment text, as its build assembles it (no GL): the
  // tensor chunk with the key's defines, then the body; its line map names
  // the chunks (person_tensor.glsl, <defines>, the body's file or
  // <generated weights>).
  static ffglex::ShaderText FragmentText(const ProgramKey& key, bool roundStores);

  // Forgets the programs of an earlier plan (no GL: Release first).
  void Reset(const DrawPlan& plan);
  // Builds program `index` of `plan`; `roundStores`: the driver truncates
  // half-float stores. On failure returns false with the reason, also when a
  // draw leaves a uniform the program reads unset.
  bool Build(const DrawPlan& plan, int index, bool roundStores, std::string& why);
  GLuint Program(int index) const { return programs[static_cast<size_t>(index)]->GLID(); }
  // Sets draw `draw`'s named uniforms in its program, which must be bound.
  void Send(const DrawPlan& plan, size_t draw) const;
  void Release();

 private:
  std::vector<std::unique_ptr<LazyProgram>> programs;
  std::vector<std::vector<GLint>> locations;  // per draw: per named uniform, its location in the draw's program
};

}  // namespace person
