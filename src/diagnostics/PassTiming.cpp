#include "diagnostics/PassTiming.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>

#include "platform/CurrentContext.h"

namespace pass_timing {

const char* const kSlotNames[kSlotCount] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

namespace {

constexpr int kFramesPerLine = 30;

struct State {
  // Read once, when the library is loaded; never re-read.
  bool enabled = std::getenv("FX_PASS_TIMES") != nullptr;
  GLuint queries[kSlotCount] = {};
  bool generated = false;
  const void* context = nullptr;  // the context the queries were made in
  bool issued[kSlotCount] = {};
  int active = -1;
  double sums[kSlotCount] = {};
  int frames = 0;
};

State state;

}  // namespace

bool Enabled() { return state.enabled; }

void BeginPassTimer(int slot) {
  if (!state.enabled || slot < 0 || slot >= kSlotCount) return;
  if (state.active < 0) {
    // A host that times the call itself keeps its query: this frame goes untimed.
    GLint hostQuery = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
    if (hostQuery != 0) return;
  }
  const void* context = platform::CurrentGLContext();
  if (!state.generated || context != state.context) {
    // Kept for the life of the process: instances come and go, the timing
    // stays. Names are per context, so another context gets its own.
    glGenQueries(kSlotCount, state.queries);
    state.generated = true;
    state.context = context;
  }
  if (state.active >= 0) glEndQuery(GL_TIME_ELAPSED);
  glBeginQuery(GL_TIME_ELAPSED, state.queries[slot]);
  state.issued[slot] = true;
  state.active = slot;
}

void EndPassTimers() {
  if (!state.enabled) return;
  if (state.active >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    state.active = -1;
  }
  for (int k = 0; k < kSlotCount; ++k) {
    if (!state.issued[k]) continue;
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(state.queries[k], GL_QUERY_RESULT, &nanoseconds);  // waits
    state.sums[k] += static_cast<double>(nanoseconds) / 1e6;
    state.issued[k] = false;
  }
  ++state.frames;
  if (state.frames % kFramesPerLine != 0) return;
  double mean[kSlotCount];
  for (int k = 0; k < kSlotCount; ++k) mean[k] = state.sums[k] / kFramesPerLine;
  std::fprintf(stderr,
               "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
               mean[0], mean[1], mean[2], mean[3], mean[4], mean[5], mean[6], mean[7]);
  for (double& sum : state.sums) sum = 0.0;
}

}  // namespace pass_timing
