#pragma once
// A program's uniform values held by the code: set by name, as on a bound
// FFGLShader, and sent to one or several programs (builds of the same
// program text) with Apply. Setting a name again replaces its value in
// place, so every program gets the same final values in the same order.
#include <optional>
#include <string>
#include <vector>

#include "kit/ffglex/FFGLShader.h"

namespace ffglex {

class UniformValues {
 public:
  void Set(const char* name, float value) { Put(name, Kind::Float, 1).f[0] = value; }
  void Set(const char* name, float x, float y);
  void Set(const char* name, float x, float y, float z, float w);
  void SetInt(const char* name, int value) { Put(name, Kind::Int, 1).i[0] = value; }
  void SetInt(const char* name, int x, int y);
  void SetInt(const char* name, int x, int y, int z, int w);
  void SetBool(const char* name, bool value) { SetInt(name, value ? 1 : 0); }

  // Sends every value to `program`, which must be bound; names it lacks are skipped.
  void Apply(FFGLShader& program) const;

  // The float value of `name`, or `fallback` / nothing when it has none.
  float Float(const char* name, float fallback = 0.0f) const;
  std::optional<float> FindFloat(const char* name) const;
  void Clear() { entries.clear(); }

 private:
  enum class Kind { Float, Int };
  struct Entry {
    std::string name;
    Kind kind;
    int components;
    float f[4];
    int i[4];
  };
  Entry& Put(const char* name, Kind kind, int components);

  std::vector<Entry> entries;
};

}  // namespace ffglex
