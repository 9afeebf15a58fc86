/*
 * Records named float and integer uniform values without touching GL, and replays them onto a
 * shader with Apply. The setters go through Put, which keeps one entry per name, so the latest
 * value, type and size win.
 */
#include "kit/ffglex/UniformValues.h"

namespace ffglex {

// The returned reference points into entries and is good only until the next Put, which may grow
// the storage; setters fill it at once.
UniformValues::Entry& UniformValues::Put(const char* name, Kind kind, int components) {
  for (Entry& entry : entries) {
    if (entry.name == name) {
      entry.kind = kind;
      entry.components = components;
      return entry;
    }
  }
  entries.push_back(Entry{name, kind, components, {}, {}});
  return entries.back();
}

void UniformValues::Set(const char* name, float x, float y) {
  Entry& entry = Put(name, Kind::Float, 2);
  entry.f[0] = x;
  entry.f[1] = y;
}

void UniformValues::Set(const char* name, float x, float y, float z, float w) {
  Entry& entry = Put(name, Kind::Float, 4);
  entry.f[0] = x;
  entry.f[1] = y;
  entry.f[2] = z;
  entry.f[3] = w;
}

void UniformValues::SetInt(const char* name, int x, int y) {
  Entry& entry = Put(name, Kind::Int, 2);
  entry.i[0] = x;
  entry.i[1] = y;
}

void UniformValues::SetInt(const char* name, int x, int y, int z, int w) {
  Entry& entry = Put(name, Kind::Int, 4);
  entry.i[0] = x;
  entry.i[1] = y;
  entry.i[2] = z;
  entry.i[3] = w;
}

// The program must be in use, as the FFGLShader setters write to the bound one. Sizes other than 1
// and 2 are sent as four components.
void UniformValues::Apply(FFGLShader& program) const {
  for (const Entry& e : entries) {
    const char* name = e.name.c_str();
    if (e.kind == Kind::Float) {
      if (e.components == 1) program.Set(name, e.f[0]);
      else if (e.components == 2) program.Set(name, e.f[0], e.f[1]);
      else program.Set(name, e.f[0], e.f[1], e.f[2], e.f[3]);
    } else {
      if (e.components == 1) program.SetInt(name, e.i[0]);
      else if (e.components == 2) program.SetInt(name, e.i[0], e.i[1]);
      else program.SetInt(name, e.i[0], e.i[1], e.i[2], e.i[3]);
    }
  }
}

float UniformValues::Float(const char* name, float fallback) const { return FindFloat(name).value_or(fallback); }

// Only a one-component float matches: a name stored as an integer or a pair gives nullopt, and
// Float then returns its fallback.
std::optional<float> UniformValues::FindFloat(const char* name) const {
  for (const Entry& entry : entries)
    if (entry.name == name && entry.kind == Kind::Float && entry.components == 1) return entry.f[0];
  return std::nullopt;
}

}  // namespace ffglex
