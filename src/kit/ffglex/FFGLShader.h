#pragma once
// A GL program with a uniform-location cache. It either owns its program
// (Compile) or uses one that someone else owns (UseShared). It makes no GL
// call in its destructor: FreeGLResources is the one release path.
#include <GL/glew.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "kit/ffglex/ShaderText.h"

namespace ffglex {

class FFGLShader {
 public:
  FFGLShader() = default;
  ~FFGLShader() = default;
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;

  // Compiles and links; the shader objects are deleted after linking. Errors
  // go to the host log ("Vertex Shader error: ", "Fragment Shader error: ",
  // "Geometry Shader error: ", "Shader link error: ", then the driver's log
  // with its line numbers mapped to the sources' chunks, MapInfoLog) and
  // leave the object empty. Fails when the object already holds a program.
  bool Compile(const ShaderText& vertexSource, const ShaderText& fragmentSource,
               const ShaderText& geometrySource = {},
               const std::vector<std::string>& feedbackVaryings = {});

  // Hands the owned program out (for a cache to own), leaving the object
  // empty but for its label.
  GLuint TakeOwnedProgram();
  // Uses a program owned elsewhere; `owner` identifies the owner's record,
  // `sharedLabel` is the program's label.
  void UseShared(GLuint program, void* owner, const std::string& sharedLabel);

  // What the program is called in frame captures and debug groups: its
  // fragment code's own file (the last chunk before a wrapper; "mask_fs.glsl",
  // "bloomvale.glsl"), with the vertex code's when that is not the plain
  // quad's. Set by Compile, from the texts alone.
  const std::string& Label() const { return label; }
  static std::string LabelFor(const ShaderText& vertexSource, const ShaderText& fragmentSource);
  void* GetSharedOwner() const { return sharedOwner; }

  // Deletes an owned program, forgets a shared one, clears the uniform cache.
  void FreeGLResources();

  bool IsReady() const { return program != 0; }
  GLuint GetGLID() const { return program; }

  // Location of a uniform, cached by name; -1 when the program lacks it.
  GLint FindUniform(const char* name);
  void ClearUniformCache() { locations.clear(); }

  // Uniform setters for the bound program; a missing uniform is ignored.
  void Set(const char* name, float value);
  void Set(const char* name, float x, float y);
  void Set(const char* name, float x, float y, float z, float w);
  void SetInt(const char* name, int value);
  void SetInt(const char* name, int x, int y);
  void SetInt(const char* name, int x, int y, int z, int w);
  void SetBool(const char* name, bool value);

 private:
  GLuint program = 0;
  bool ownsProgram = false;
  void* sharedOwner = nullptr;
  std::string label;
  std::unordered_map<std::string, GLint> locations;
};

}  // namespace ffglex
