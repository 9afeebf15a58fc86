#include "diagnostics/PassTiming.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/ffglex/DebugLabels.h"
#include "platform/CurrentContext.h"

namespace pass_timing {

const char* const kSlotNames[kSlotCount] = {"stab", "person", "fields", "hist", "pre", "state", "main", "blit", "debris"};

namespace {

constexpr int kFramesPerLine = 30;
// Query names are per context: each context that renders gets a set of its
// own, kept for the life of the process and used again whenever that
// context renders again. A host's contexts are few; beyond this many the
// least recently used set is forgotten (its names go with its context).
constexpr size_t kMaxContexts = 16;

struct ContextQueries {
  const void* context = nullptr;
  GLuint queries[kSlotCount] = {};
  bool begun[kSlotCount] = {};  // a generated name is a query object once begun
};

struct State {
  // Read once, when the library is loaded; never re-read.
  bool enabled = std::getenv("FX_PASS_TIMES") != nullptr;
  std::vector<ContextQueries> sets;  // most recently used first
  GLuint* queries = nullptr;         // the current context's set
  bool* begun = nullptr;
  const void* context = nullptr;
  bool issued[kSlotCount] = {};
  int active = -1;
  double sums[kSlotCount] = {};
  int frames = 0;
};

State state;

// Makes the set anew when a name it began is no query in the current
// context (a new context that got a released one's address).
void RemakeIfStale(ContextQueries& set) {
  bool valid = true;
  for (int k = 0; k < kSlotCount; ++k) valid = valid && (!set.begun[k] || glIsQuery(set.queries[k]));
  if (valid) return;
  glGenQueries(kSlotCount, set.queries);
  std::fill(std::begin(set.begun), std::end(set.begun), false);
}

// Makes `context`'s set current (first used), making one when it has none.
void UseQueriesOf(const void* context) {
  auto known = std::find_if(state.sets.begin(), state.sets.end(),
                            [context](const ContextQueries& set) { return set.context == context; });
  if (known != state.sets.end()) {
    RemakeIfStale(*known);
    std::rotate(state.sets.begin(), known, known + 1);
  } else {
    ContextQueries made;
    made.context = context;
    glGenQueries(kSlotCount, made.queries);
    if (state.sets.size() >= kMaxContexts) state.sets.pop_back();
    state.sets.insert(state.sets.begin(), made);
  }
  state.queries = state.sets.front().queries;
  state.begun = state.sets.front().begun;
  state.context = context;
}

}  // namespace

bool Enabled() { return state.enabled; }

void EnableForTesting(bool on) { state.enabled = on; }

size_t ContextSetsForTesting() { return state.sets.size(); }

void BeginPassTimer(int slot) {
  if (!state.enabled || slot < 0 || slot >= kSlotCount) return;
  if (state.active < 0) {
    // A host that times the call itself keeps its query: this frame goes untimed.
    GLint hostQuery = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
    if (hostQuery != 0) return;
  }
  const void* context = platform::CurrentGLContext();
  if (!state.queries || context != state.context)
    UseQueriesOf(context);
  else if (state.active < 0)
    RemakeIfStale(state.sets.front());  // once a frame: the context may be new at an old address
  if (state.active >= 0) glEndQuery(GL_TIME_ELAPSED);
  glBeginQuery(GL_TIME_ELAPSED, state.queries[slot]);
  // A query is an object once begun.
  if (!state.begun[slot]) ffglex::debug_labels::Label(GL_QUERY, state.queries[slot], std::string("pass timing: ") + kSlotNames[slot]);
  state.begun[slot] = true;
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
  // One write, so lines of several instances never interleave.
  char line[256] = "passes ms:";
  size_t length = std::strlen(line);
  for (int k = 0; k < kSlotCount && length < sizeof line; ++k)
    length += static_cast<size_t>(std::snprintf(line + length, sizeof line - length, " %s %.3f", kSlotNames[k], mean[k]));
  std::fprintf(stderr, "%s\n", line);
  for (double& sum : state.sums) sum = 0.0;
}

}  // namespace pass_timing
