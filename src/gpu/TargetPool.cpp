#include "gpu/TargetPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/CurrentContext.h"

namespace target_pool {

struct Entry {
  const void* context;
  GLuint width;
  GLuint height;
  int references;
  ffglex::FFGLFBO target;
};

namespace {
// Touched only from render calls on the host's render thread: no lock.
std::vector<std::unique_ptr<Entry>>& Pool() {
  static auto* pool = new std::vector<std::unique_ptr<Entry>>();
  return *pool;
}

bool Matches(const Entry& entry, const void* context, GLuint width, GLuint height) {
  return entry.context == context && entry.width == width && entry.height == height &&
         entry.target.Exists();
}
}  // namespace

bool Acquire(Slot& slot, GLuint width, GLuint height) {
  const void* context = platform::CurrentGLContext();
  if (slot.entry && Matches(*slot.entry, context, width, height)) return true;
  Release(slot);
  for (const auto& entry : Pool()) {
    if (Matches(*entry, context, width, height)) {
      ++entry->references;
      slot.entry = entry.get();
      return true;
    }
  }
  auto created = std::make_unique<Entry>();
  created->context = context;
  created->width = width;
  created->height = height;
  created->references = 1;
  if (!created->target.Initialise(width, height, GL_RGBA8)) return false;
  slot.entry = created.get();
  Pool().push_back(std::move(created));
  return true;
}

void Release(Slot& slot) {
  Entry* entry = slot.entry;
  slot.entry = nullptr;
  if (!entry || --entry->references > 0) return;
  auto& pool = Pool();
  auto found = std::find_if(pool.begin(), pool.end(), [entry](const auto& e) { return e.get() == entry; });
  if (found == pool.end()) return;
  (*found)->target.Release();
  pool.erase(found);
}

const ffglex::FFGLFBO* Target(const Slot& slot) {
  return slot.entry ? &slot.entry->target : nullptr;
}

size_t EntryCount() { return Pool().size(); }

int ReferenceCount(const Slot& slot) { return slot.entry ? slot.entry->references : 0; }

}  // namespace target_pool
