#pragma once
// Process-wide cache of linked programs, shared by every instance in the same
// GL context. Entries are keyed by context and full source text and counted;
// the last release deletes the program. One mutex guards the list and is never
// held while a program compiles. A compile error is logged with the line map
// of the sources it came from (ffglex::ShaderText).
#include <string>
#include <vector>

#include "kit/ffglex/FFGLShader.h"
#include "kit/ffglex/ShaderText.h"

namespace program_cache {

// Makes `program` use a linked program for these sources in the current
// context, compiling it only when no live entry exists. Fails (leaving the
// object empty) on an empty vertex source, an empty fragment source without
// feedback varyings, or a compile/link error (logged to the host).
bool Build(ffglex::FFGLShader& program, const ffglex::ShaderText& vertexSource,
           const ffglex::ShaderText& geometrySource, const ffglex::ShaderText& fragmentSource,
           const std::vector<std::string>& feedbackVaryings = {});

// Drops the object's reference (deleting the program with the last one) and
// empties the object. Safe on an empty object.
void Release(ffglex::FFGLShader& program);

// Reference count of the entry holding `glProgram` in the current context; 0 when none.
int ReferenceCount(GLuint glProgram);
// Number of entries for the current context.
size_t EntryCount();

}  // namespace program_cache
