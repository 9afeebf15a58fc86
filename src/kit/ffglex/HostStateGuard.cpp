/*
 * Saves the host's GL state on construction and puts it back on destruction, neutralising on the
 * way in whatever would alter the plugin's drawing. Some values are only recorded, such as
 * bindings, viewport and clear colour; others are recorded and then reset, such as samplers, masks
 * and capabilities. Each value must be read before it is reset, or the default would be restored
 * in place of the host's. Both ends have to run with the same context current, because the saved
 * names and values belong to it. State added to one half needs its counterpart in the other.
 */
#include "kit/ffglex/HostStateGuard.h"

namespace ffglex {

HostStateGuard::HostStateGuard() {
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  for (int unit = 0; unit < kUnits; ++unit) {
    // Texture and sampler binding queries answer for the active unit, so each unit is activated in
    // turn; the host's active unit was therefore read before the loop.
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &textureArrays[unit]);
    glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
    // A bound sampler object overrides the texture's own filter and wrap settings, so the passes
    // would sample with the host's.
    if (samplers[unit] != 0) glBindSampler(static_cast<GLuint>(unit), 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &copyReadBuffer);
  glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &copyWriteBuffer);
  glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &uniformBuffer);
  for (GLuint point = 0; point < kUniformBufferBindings; ++point) {
    UniformBinding& binding = uniformBindings[point];
    // Indexed points are separate from the generic uniform buffer binding read above, and each
    // also has its own range.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, point, &binding.buffer);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, point, &binding.start);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, point, &binding.size);
  }
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  // With an unpack buffer bound, the data pointer of glTexImage2D is taken as an offset into it,
  // so a null pointer would no longer mean "no data". A pack buffer would likewise divert
  // glReadPixels away from client memory.
  if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // How reads are packed: the defaults while we read back.
  for (int i = 0; i < kPackStates; ++i) {
    glGetIntegerv(kPackStateNames[i], &packStates[i]);
    if (packStates[i] != kPackStateDefaults[i]) glPixelStorei(kPackStateNames[i], kPackStateDefaults[i]);
  }
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  for (GLuint buffer = 0; buffer < kDrawBuffers; ++buffer) {
    glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, colourMask[buffer]);
    // Colour masks limit glClear as well as draws, so a masked channel would keep old contents.
    // Mask and blending are held per draw buffer, hence the indexed calls.
    glColorMaski(buffer, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    blend[buffer] = glIsEnabledi(GL_BLEND, buffer);
    if (blend[buffer]) glDisablei(GL_BLEND, buffer);
  }
  glGetIntegerv(GL_LOGIC_OP_MODE, &logicOp);
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  if (polygonMode[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The column order is what the destructor relies on: 0 to 2 feed glStencilFuncSeparate, 3 to 5
  // glStencilOpSeparate and 6 glStencilMaskSeparate. Row 0 is the front face and row 1 the back.
  const GLenum stencilQueries[2][7] = {
      {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL,
       GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_WRITEMASK},
      {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_FAIL,
       GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_BACK_WRITEMASK}};
  for (int face = 0; face < 2; ++face)
    for (int i = 0; i < 7; ++i) glGetIntegerv(stencilQueries[face][i], &stencil[face][i]);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
  // Sets the write mask of both faces, so it must follow the queries above. Stencil clears obey
  // this mask too.
  glStencilMask(~0u);
  for (size_t i = 0; i < sizeof kCapabilities / sizeof kCapabilities[0]; ++i) {
    // The slot in enabled matches the slot in kCapabilities, so the destructor can walk the same
    // table; only those found on are switched off.
    enabled[i] = glIsEnabled(kCapabilities[i]);
    if (enabled[i]) glDisable(kCapabilities[i]);
  }
}

// Undoes the constructor's changes and any made by the passes in between. Values that passes may
// set freely are written back unconditionally, while those only reset when they differed are
// written back under the same test.
HostStateGuard::~HostStateGuard() {
  for (size_t i = 0; i < sizeof kCapabilities / sizeof kCapabilities[0]; ++i)
    if (enabled[i]) glEnable(kCapabilities[i]);
  const GLenum faces[2] = {GL_FRONT, GL_BACK};
  for (int face = 0; face < 2; ++face) {
    const GLint* s = stencil[face];
    glStencilFuncSeparate(faces[face], static_cast<GLenum>(s[0]), s[1], static_cast<GLuint>(s[2]));
    glStencilOpSeparate(faces[face], static_cast<GLenum>(s[3]), static_cast<GLenum>(s[4]), static_cast<GLenum>(s[5]));
    glStencilMaskSeparate(faces[face], static_cast<GLuint>(s[6]));
  }
  glClearStencil(clearStencil);
  if (polygonMode[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
  glLogicOp(static_cast<GLenum>(logicOp));
  for (GLuint buffer = 0; buffer < kDrawBuffers; ++buffer) {
    if (blend[buffer]) glEnablei(GL_BLEND, buffer);
    const GLboolean* m = colourMask[buffer];
    glColorMaski(buffer, m[0], m[1], m[2], m[3]);
  }
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
  if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
  if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  for (int i = 0; i < kPackStates; ++i)
    if (packStates[i] != kPackStateDefaults[i]) glPixelStorei(kPackStateNames[i], packStates[i]);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glUseProgram(static_cast<GLuint>(program));
  // The element buffer binding is part of the vertex array, so it returns with it and needs no
  // field here; the GL_ARRAY_BUFFER binding is not, and is restored separately.
  glBindVertexArray(static_cast<GLuint>(vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(copyReadBuffer));
  glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(copyWriteBuffer));
  // Binding a point binds the generic target too: the points first.
  for (GLuint point = 0; point < kUniformBufferBindings; ++point) {
    const UniformBinding& binding = uniformBindings[point];
    // A size of 0 means the point was empty or bound as a whole buffer with glBindBufferBase, and
    // glBindBufferRange rejects a zero size. A saved start of 256 and size of 1024 goes back as a
    // range, while size 0 goes back as the whole buffer, or as no binding when the name is 0.
    if (binding.buffer != 0 && binding.size > 0)
      glBindBufferRange(GL_UNIFORM_BUFFER, point, static_cast<GLuint>(binding.buffer),
                        static_cast<GLintptr>(binding.start), static_cast<GLsizeiptr>(binding.size));
    else
      glBindBufferBase(GL_UNIFORM_BUFFER, point, static_cast<GLuint>(binding.buffer));
  }
  glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(uniformBuffer));
  for (int unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    // Binding 0 is a valid restore: a unit the host left empty is emptied of whatever a pass put
    // there.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
    glBindTexture(GL_TEXTURE_2D_ARRAY, static_cast<GLuint>(textureArrays[unit]));
    if (samplers[unit] != 0) glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
  }
  // Must come after the loop, which leaves the last unit active.
  glActiveTexture(static_cast<GLenum>(activeUnit));
}

}  // namespace ffglex
