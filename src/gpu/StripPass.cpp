/*
 * Draws a pass over a small target straight, or, above eight rows, as four-row strips spread out
 * in a pooled target that a second pass then packs into the caller's target. Run picks the route
 * and Spread borrows the taller target; when that or the copy's program cannot be had, Run falls
 * back to the straight draw. Either way the texels end up in the target the caller passed in.
 */
#include "gpu/StripPass.h"

#include <algorithm>

#include "kit/ffglex/DebugLabels.h"

// The last strip counts only its own rows, with no gap after it. For 10 rows there are 3 strips,
// so the result is 2 * 64 + 2 = 130; zero rows give 0.
int StripPass::SpreadRows(int rows) {
  const int strips = (rows + kStripRows - 1) / kStripRows;
  return strips <= 0 ? 0 : (strips - 1) * kStripPitch + std::min(kStripRows, rows - (strips - 1) * kStripRows);
}

const ffglex::FFGLFBO* StripPass::Spread(const ffglex::FFGLFBO& target) {
  target_pool::Shape shape;
  shape.width = target.GetWidth();
  shape.height = static_cast<GLuint>(SpreadRows(static_cast<int>(target.GetHeight())));
  shape.format = target.GetInternalFormat();
  shape.purpose = target_pool::Purpose::kStrips;
  // Purpose and depth-stencil are the same for every shape built here, so three fields decide. One
  // failure is remembered: another failing shape replaces it.
  const bool knownFailure = anyFailed && failed.width == shape.width && failed.height == shape.height &&
                            failed.format == shape.format;
  if (maxTextureSize == 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  if (knownFailure || shape.height > static_cast<GLuint>(maxTextureSize) || !target_pool::Acquire(spread, shape)) {
    failed = shape;
    anyFailed = true;
    return nullptr;
  }
  return target_pool::Target(spread);
}

void StripPass::Run(ffglex::FFGLShader& program, const ffglex::FFGLFBO& target, const ffglex::FFGLScreenQuad& quad,
                    std::initializer_list<PassInput> inputs,
                    const std::function<void(ffglex::FFGLShader&)>& setUniforms) {
  const ffglex::FFGLFBO* strips = nullptr;
  if (static_cast<int>(target.GetHeight()) > kMostRowsDrawnStraight && compact.Ensure()) strips = Spread(target);
  if (!strips || strips->GetFBOHandle() == 0) {
    // The shift is set to 0 here too, because a uniform keeps the value an earlier stripped draw
    // left in the program.
    RunPass(program, target, quad, inputs, [&](ffglex::FFGLShader& p) {
      if (setUniforms) setUniforms(p);
      p.SetInt("stripRowShift", 0);
    });
    return;
  }
  const auto width = static_cast<GLsizei>(target.GetWidth());
  const int rows = static_cast<int>(target.GetHeight());
  // The strips and their copy into the target.
  const ffglex::debug_labels::ScopedGroup group(program.Label() + " in strips");
  glBindFramebuffer(GL_FRAMEBUFFER, strips->GetFBOHandle());
  glUseProgram(program.GetGLID());
  BindPassInputs(program, inputs.begin(), inputs.size());
  if (setUniforms) setUniforms(program);
  PassObserver* observer = CurrentPassObserver();
  if (observer) observer->BeforePass({strips->GetFBOHandle(), strips->GetWidth(), strips->GetHeight()});
  for (int first = 0, strip = 0; first < rows; first += kStripRows, ++strip) {
    // The viewport confines the full quad to one strip, so the rows between strips are left
    // unwritten.
    glViewport(0, strip * kStripPitch, width, std::min(kStripRows, rows - first));
    // The shift turns a strip's row back into the target's row. Strip 2 starts at row 8 and is
    // drawn at 128, so the shift is 120 and fragment row 129 stands for target row 9.
    program.SetInt("stripRowShift", strip * kStripPitch - first);
    quad.Draw();
  }
  if (observer) observer->AfterPass();
  UnbindPassInputs(inputs.begin(), inputs.size());
  RunPass(compact.Program(), target, quad, {{"spread", 0, strips->GetTextureHandle()}},
          [](ffglex::FFGLShader& p) {
            p.SetInt("stripRows", kStripRows);
            p.SetInt("stripPitch", kStripPitch);
          });
}

// Forgetting the failure and the size limit makes the next Run ask again, possibly in another
// context.
void StripPass::Release() {
  compact.Release();
  target_pool::Release(spread);
  anyFailed = false;
  maxTextureSize = 0;
}
