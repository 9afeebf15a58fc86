#pragma once
// One off-screen pass, top to bottom: bind the target, set the viewport to
// its size, bind the program and inputs, set uniforms, draw, and unbind the
// inputs and the program. The target and its viewport stay: a stage runs its
// passes and then puts the host's target back (FrameView::RestoreHostTarget),
// so no pass asks GL what was bound before it.
#include <cstddef>
#include <functional>
#include <initializer_list>

#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

struct PassInput {
  const char* sampler;
  GLuint unit;
  GLuint texture;
};

// A framebuffer and the viewport to draw: its size and lower-left corner.
struct PassTarget {
  GLuint fbo;
  GLuint width, height;
  GLint x = 0, y = 0;
};

void RunPass(ffglex::FFGLShader& program, const PassTarget& target, const ffglex::FFGLScreenQuad& quad,
             const PassInput* inputs, size_t inputCount,
             const std::function<void(ffglex::FFGLShader&)>& setUniforms);

inline void RunPass(ffglex::FFGLShader& program, const PassTarget& target, const ffglex::FFGLScreenQuad& quad,
                    std::initializer_list<PassInput> inputs,
                    const std::function<void(ffglex::FFGLShader&)>& setUniforms) {
  RunPass(program, target, quad, inputs.begin(), inputs.size(), setUniforms);
}

inline void RunPass(ffglex::FFGLShader& program, const ffglex::FFGLFBO& target,
                    const ffglex::FFGLScreenQuad& quad, std::initializer_list<PassInput> inputs,
                    const std::function<void(ffglex::FFGLShader&)>& setUniforms) {
  RunPass(program, PassTarget{target.GetFBOHandle(), target.GetWidth(), target.GetHeight()}, quad, inputs,
          setUniforms);
}

inline void RunPass(ffglex::FFGLShader& program, const ffglex::FFGLFBO& target,
                    const ffglex::FFGLScreenQuad& quad, const PassInput* inputs, size_t inputCount,
                    const std::function<void(ffglex::FFGLShader&)>& setUniforms) {
  RunPass(program, PassTarget{target.GetFBOHandle(), target.GetWidth(), target.GetHeight()}, quad, inputs,
          inputCount, setUniforms);
}

// RunPass's binding of its inputs (the program in use) and their unbinding
// (unit 0 active after), for passes that draw several times between them.
void BindPassInputs(ffglex::FFGLShader& program, const PassInput* inputs, size_t inputCount);
void UnbindPassInputs(const PassInput* inputs, size_t inputCount);

// For benchmarks that time single passes: called right before and right
// after every RunPass draw on this thread (none by default).
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  virtual void BeforePass(const PassTarget& target) = 0;
  virtual void AfterPass() = 0;
};
void SetPassObserver(PassObserver* observer);
// The observer set on this thread, or null: for passes drawn outside RunPass.
PassObserver* CurrentPassObserver();

// Clears targets to transparent black; like a pass, leaves the last one bound
// with the viewport at its size.
void ClearTargets(std::initializer_list<const ffglex::FFGLFBO*> targets);
inline void ClearTarget(const ffglex::FFGLFBO& target) { ClearTargets({&target}); }
