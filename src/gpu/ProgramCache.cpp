/*
 * Shares linked programs between shader objects through one mutex-guarded list of counted entries.
 * Build looks for an entry with the same context and sources and adds a reference, or compiles,
 * moves the new program into an entry and points the shader object at it. The object carries its
 * entry as the shared owner, which is how Release finds the count to lower. Each successful Build
 * therefore needs one Release.
 */
#include "gpu/ProgramCache.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "kit/ffglex/GLNames.h"
#include "platform/CurrentContext.h"

namespace program_cache {
namespace {

struct Entry {
  const void* context;
  std::string key;
  GLuint program;
  int references;
  std::string label;
};

struct Registry {
  std::mutex mutex;
  // Entries are held by pointer so their addresses stay the same when the vector grows or erases;
  // shader objects keep those addresses.
  std::vector<std::unique_ptr<Entry>> entries;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // lives until the process ends
  return *registry;
}

std::string KeyText(const std::string& vertexSource, const std::string& geometrySource,
                    const std::string& fragmentSource,
                    const std::vector<std::string>& feedbackVaryings) {
  // The separators keep different splits of the same characters apart: "ab" with "c" and "a" with
  // "bc" would otherwise give one key.
  std::string key = vertexSource + '\x01' + geometrySource + '\x01' + fragmentSource + '\x01';
  for (const auto& name : feedbackVaryings) key += name + '\x02';
  return key;
}

}  // namespace

bool Build(ffglex::FFGLShader& program, const ffglex::ShaderText& vertexSource,
           const ffglex::ShaderText& geometrySource, const ffglex::ShaderText& fragmentSource,
           const std::vector<std::string>& feedbackVaryings) {
  if (vertexSource.Empty()) return false;
  if (fragmentSource.Empty() && feedbackVaryings.empty()) return false;
  Release(program);

  const void* context = platform::CurrentGLContext();
  std::string key = KeyText(vertexSource.Text(), geometrySource.Text(), fragmentSource.Text(), feedbackVaryings);
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& entry : registry.entries) {
      // A program name that is no longer valid belonged to a destroyed context
      // whose handle was reused; skip it.
      if (entry->context == context && entry->key == key && glIsProgram(entry->program)) {
        // Counted while the lock is held, so a release on another thread cannot remove the entry
        // between the match and its use.
        ++entry->references;
        program.UseShared(entry->program, entry.get(), entry->label);
        return true;
      }
    }
  }

  if (!program.Compile(vertexSource, fragmentSource, geometrySource, feedbackVaryings))
    return false;
  // The entry takes over the compiled program and starts at one reference, the one held by
  // `program` through UseShared below.
  auto entry = std::make_unique<Entry>(
      Entry{context, std::move(key), program.TakeOwnedProgram(), 1, program.Label()});
  Entry* raw = entry.get();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.push_back(std::move(entry));
  }
  program.UseShared(raw->program, raw, raw->label);
  return true;
}

void Release(ffglex::FFGLShader& program) {
  auto* entry = static_cast<Entry*>(program.GetSharedOwner());
  if (entry) {
    // Takes the entry out of the list under the lock but keeps it alive past it, so the GL calls
    // below run unlocked and can still read its program name.
    std::unique_ptr<Entry> removed;
    Registry& registry = TheRegistry();
    {
      std::lock_guard<std::mutex> lock(registry.mutex);
      if (--entry->references == 0) {
        auto found = std::find_if(registry.entries.begin(), registry.entries.end(),
                                  [entry](const auto& e) { return e.get() == entry; });
        if (found != registry.entries.end()) {
          removed = std::move(*found);
          registry.entries.erase(found);
        }
      }
    }
    // The entry is gone from the list even when the GL program is not deleted here.
    if (removed && ffglex::MayDeleteGLNames() && glIsProgram(removed->program)) glDeleteProgram(removed->program);
  }
  program.FreeGLResources();
}

int ReferenceCount(GLuint glProgram) {
  const void* context = platform::CurrentGLContext();
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The context is compared too, since separate contexts can give the same number to different
  // programs.
  for (const auto& entry : registry.entries)
    if (entry->context == context && entry->program == glProgram) return entry->references;
  return 0;
}

size_t EntryCount() {
  const void* context = platform::CurrentGLContext();
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return static_cast<size_t>(std::count_if(registry.entries.begin(), registry.entries.end(),
                                           [context](const auto& e) { return e->context == context; }));
}

}  // namespace program_cache
