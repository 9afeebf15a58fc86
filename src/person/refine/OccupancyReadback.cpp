/*
 * Shrinks a mask to a coarse grid on the GPU and copies it to the CPU through a ring of pixel
 * buffers, so drawing need not wait for the copy. Run draws the grid, queues its read in slot next
 * and fences it; Take walks the pending slots from oldest to newest and converts those whose fence
 * has signalled. Both share next and pending, which together locate the oldest read. All calls
 * need the GL context current.
 */
#include "person/refine/OccupancyReadback.h"

#include <cstdint>
#include <vector>

#include "gpu/Pass.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "shaders/Shaders.h"

namespace person {

OccupancyReadback::OccupancyReadback() : program(shaders::kPersonOccupancyFS) {}

OccupancyReadback::~OccupancyReadback() = default;

bool OccupancyReadback::Run(GLuint mask, int maskW, int maskH, const ffglex::FFGLScreenQuad& quad) {
  if (mask == 0 || maskW <= 0 || maskH <= 0 || !program.Ensure()) return false;
  // Rounds up so a partial block at the edge still gets a cell: a mask 128 texels wide gives (128
  // + 4) / 5 = 26 cells.
  const int width = (maskW + kBlock - 1) / kBlock, height = (maskH + kBlock - 1) / kBlock;
  const TargetShape wanted{width, height, GL_RGBA8};
  switch (targetShape.Check(wanted, target.Exists())) {
    case RemakeOnChange::Step::Keep: break;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make:
      target.Release();
      if (!target.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height), GL_RGBA8, "person: occupancy grid")) {
        targetShape.Failed(wanted);
        return false;
      }
      targetShape.Made(wanted);
      break;
  }
  // With pending equal to kRing, the oldest slot and next are the same, so its fence must be
  // deleted before the slot is written again.
  if (pending == kRing) {
    // Every slot still in flight (the GPU is far behind): the oldest read is given up.
    Read& oldest = ring[next];
    if (oldest.fence) glDeleteSync(oldest.fence);
    oldest.fence = nullptr;
    --pending;
  }
  RunPass(program.Program(), target, quad, {{"mask", 0, mask}}, [&](ffglex::FFGLShader& p) { p.SetInt("block", kBlock); });
  Read& read = ring[next];
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 4;
  if (read.buffer == 0) {
    glGenBuffers(1, &read.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
    ffglex::debug_labels::Label(GL_BUFFER, read.buffer, "person: occupancy read");
  } else {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
  }
  // A new slot has width and height 0, so its first use always allocates storage; later frames
  // reuse it until the grid's size changes.
  if (read.width != width || read.height != height) {
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    read.width = width;
    read.height = height;
  }
  // With a pack buffer bound, the null pointer means offset 0 in that buffer, and the call need
  // not wait for the pixels.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  read.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  next = (next + 1) % kRing;
  ++pending;
  return read.fence != nullptr;
}

bool OccupancyReadback::Take(OccupancyGrid& grid, bool wait) {
  bool taken = false;
  // The newest finished read wins; older ones are passed over.
  while (pending > 0) {
    // Adding kRing keeps the index from going negative: next 0 with 2 pending gives (0 - 2 + 3) %
    // 3 = slot 1.
    Read& read = ring[(next - pending + kRing) % kRing];
    if (!read.fence) {
      --pending;
      continue;
    }
    // The timeout is in nanoseconds and applies to each fence; zero only polls. The flush bit
    // makes sure the fence reaches the GPU.
    const GLenum state = glClientWaitSync(read.fence, GL_SYNC_FLUSH_COMMANDS_BIT, wait ? 1000000000ull : 0ull);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) break;
    glDeleteSync(read.fence);
    read.fence = nullptr;
    --pending;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
    const size_t cells = static_cast<size_t>(read.width) * read.height;
    const auto* bytes = static_cast<const std::uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(cells * 4), GL_MAP_READ_BIT));
    if (bytes) {
      grid.width = read.width;
      grid.height = read.height;
      grid.mask.assign(cells, 0.0f);
      grid.discovery.assign(cells, 0.0f);
      for (int y = 0; y < read.height; ++y)
        for (int x = 0; x < read.width; ++x) {
          // GL rows start at the bottom, the grid's at the top: with height 4, y 0 reads row 3.
          const std::uint8_t* texel = bytes + (static_cast<size_t>(read.height - 1 - y) * read.width + x) * 4;
          grid.mask[static_cast<size_t>(y) * read.width + x] = texel[0] / 255.0f;
          grid.discovery[static_cast<size_t>(y) * read.width + x] = texel[1] / 255.0f;
        }
      glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
      taken = true;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (wait) wait = pending > 0;  // waiting for the newest only
  }
  return taken;
}

void OccupancyReadback::Drop() {
  for (Read& read : ring) {
    if (read.fence) glDeleteSync(read.fence);
    read.fence = nullptr;
  }
  pending = 0;
}

void OccupancyReadback::Release() {
  Drop();
  const bool mayDelete = ffglex::MayDeleteGLNames();
  for (Read& read : ring) {
    if (read.buffer && mayDelete) glDeleteBuffers(1, &read.buffer);
    // Clearing the size along with the name makes the next Run allocate storage again.
    read = Read{};
  }
  next = 0;
  program.Release();
  target.Release();
  targetShape.Forget();
}

}  // namespace person
