/*
 * Keeps a process-wide list of render targets, each tied to a GL context and a shape and counted
 * by the slots that refer to it. Acquire keeps a slot's entry if it still matches, else looks for
 * one to share, and only then makes a new one. Release drops a reference and, with the last one,
 * frees the GL objects and the entry. Slots hold plain pointers to entries the list owns, so an
 * entry must stay listed while its count is above zero.
 */
#include "gpu/TargetPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "platform/CurrentContext.h"

namespace target_pool {

// Context and shape together are the key an entry is found by. The renderbuffer and the second
// framebuffer are filled only for shapes that ask for a depth-stencil buffer.
struct Entry {
  const void* context;
  Shape shape;
  int references;
  ffglex::FFGLFBO target;
  GLuint depthStencil = 0;
  ffglex::ContextFramebuffer withDepthStencil;

  // The framebuffer goes before the buffers attached to it. The renderbuffer's name is zeroed even
  // when it may not be deleted, so it is not used again.
  void ReleaseGL() {
    withDepthStencil.Release();
    if (depthStencil && ffglex::MayDeleteGLNames()) glDeleteRenderbuffers(1, &depthStencil);
    depthStencil = 0;
    target.Release();
  }
};

namespace {
// Touched only from render calls on the host's render thread: no lock.
std::vector<std::unique_ptr<Entry>>& Pool() {
  // The list is allocated once and never destroyed, so no entry's destructor runs during static
  // destruction. Holding entries by unique_ptr keeps their addresses fixed when the vector grows,
  // which the slots depend on.
  static auto* pool = new std::vector<std::unique_ptr<Entry>>();
  return *pool;
}

const char* PurposeLabel(Purpose purpose) {
  switch (purpose) {
    case Purpose::kMainOutput: return "pool: main output";
    case Purpose::kSplitMain: return "pool: split main pass";
    case Purpose::kDebrisComposite: return "pool: debris composite";
    case Purpose::kStrips: return "pool: strips";
  }
  return "pool";
}

bool Same(const Shape& a, const Shape& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format && a.purpose == b.purpose &&
         a.depthStencil == b.depthStencil;
}

// An entry whose colour target no longer exists does not match even with an equal key, so Acquire
// makes a new one beside it.
bool Matches(const Entry& entry, const void* context, const Shape& shape) {
  return entry.context == context && Same(entry.shape, shape) && entry.target.Exists();
}

// The colour target, and for a shape with one the depth-stencil buffer and
// the framebuffer over both; false (holding nothing) when they cannot be had.
bool Make(Entry& entry) {
  const Shape& shape = entry.shape;
  if (!entry.target.Initialise(shape.width, shape.height, shape.format, PurposeLabel(shape.purpose))) return false;
  if (!shape.depthStencil) return true;
  glGenRenderbuffers(1, &entry.depthStencil);
  // A generated name becomes a renderbuffer object only once bound, and both the label and the
  // storage call need that object.
  glBindRenderbuffer(GL_RENDERBUFFER, entry.depthStencil);
  ffglex::debug_labels::Label(GL_RENDERBUFFER, entry.depthStencil, "pool: split main pass stencil");
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(shape.width),
                        static_cast<GLsizei>(shape.height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // Completeness tells whether the storage could be had.
  entry.withDepthStencil.Attach({entry.target.GetTextureHandle()}, entry.depthStencil);
  if (entry.withDepthStencil.Get() != 0) return true;
  // Frees the colour target as well, so the caller can simply drop the entry.
  entry.ReleaseGL();
  return false;
}
}  // namespace

bool Acquire(Slot& slot, const Shape& shape) {
  const void* context = platform::CurrentGLContext();
  // The slot already holds its reference, so asking again each frame must not raise the count.
  if (slot.entry && Matches(*slot.entry, context, shape)) return true;
  // Letting go first means an old target with no other user is freed before the new one is made,
  // and the slot is already empty if making it fails.
  Release(slot);
  for (const auto& entry : Pool()) {
    if (Matches(*entry, context, shape)) {
      ++entry->references;
      slot.entry = entry.get();
      return true;
    }
  }
  auto created = std::make_unique<Entry>();
  created->context = context;
  created->shape = shape;
  created->references = 1;
  // A failed entry has not joined the list yet, so other slots cannot find it.
  if (!Make(*created)) return false;
  slot.entry = created.get();
  Pool().push_back(std::move(created));
  return true;
}

// The slot is emptied first, so a second Release on it does nothing. With two slots on one entry,
// the first Release takes the count from 2 to 1 and the second frees it.
void Release(Slot& slot) {
  Entry* entry = slot.entry;
  slot.entry = nullptr;
  if (!entry || --entry->references > 0) return;
  auto& pool = Pool();
  auto found = std::find_if(pool.begin(), pool.end(), [entry](const auto& e) { return e.get() == entry; });
  if (found == pool.end()) return;
  (*found)->ReleaseGL();
  pool.erase(found);
}

const ffglex::FFGLFBO* Target(const Slot& slot) {
  return slot.entry ? &slot.entry->target : nullptr;
}

GLuint DepthStencilFramebuffer(const Slot& slot) {
  return slot.entry && slot.entry->shape.depthStencil ? slot.entry->withDepthStencil.Get() : 0;
}

size_t EntryCount() { return Pool().size(); }

size_t EntryCount(Purpose purpose) {
  return static_cast<size_t>(
      std::count_if(Pool().begin(), Pool().end(), [purpose](const auto& e) { return e->shape.purpose == purpose; }));
}

int ReferenceCount(const Slot& slot) { return slot.entry ? slot.entry->references : 0; }

}  // namespace target_pool
