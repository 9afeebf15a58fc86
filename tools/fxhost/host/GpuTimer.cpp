/*
 * Measures GPU time per frame by moving query names round a cycle: from the free list to the
 * running stretch, then to the pending queue, and back to the free list once read. Begin and End
 * fill the queue, Poll and Collect empty it from the front, so results keep frame order.
 */
#include "host/GpuTimer.h"

#include <GL/glew.h>

namespace fxhost {

GpuTimer::GpuTimer(unsigned lag, unsigned ringSize) : lag_(lag) {
  if (ringSize == 0) ringSize = 1;
  free_.resize(2 * ringSize);
  glGenQueries(static_cast<GLsizei>(free_.size()), free_.data());
}

// A query name is in exactly one of three places: free, pending or running. All three are gathered
// so that none leaks.
GpuTimer::~GpuTimer() {
  std::vector<unsigned> all = free_;
  for (const InFlight& entry : pending_) {
    all.push_back(entry.start);
    all.push_back(entry.end);
  }
  if (running_) all.push_back(running_);
  if (!all.empty()) glDeleteQueries(static_cast<GLsizei>(all.size()), all.data());
}

unsigned GpuTimer::TakeQuery() {
  if (free_.empty()) {
    // The GL is more than the ring behind: grow rather than wait.
    GLuint query = 0;
    glGenQueries(1, &query);
    return query;
  }
  const unsigned query = free_.back();
  free_.pop_back();
  return query;
}

void GpuTimer::Begin(unsigned frame) {
  // A stretch still open is closed here, so its start query is not lost.
  if (running_) End();
  running_ = TakeQuery();
  runningFrame_ = frame;
  glQueryCounter(running_, GL_TIMESTAMP);
}

void GpuTimer::End() {
  if (!running_) return;
  const unsigned end = TakeQuery();
  glQueryCounter(end, GL_TIMESTAMP);
  pending_.push_back({runningFrame_, running_, end});
  running_ = 0;
}

void GpuTimer::Read(const InFlight& entry) {
  GLuint64 start = 0, end = 0;
  glGetQueryObjectui64v(entry.start, GL_QUERY_RESULT, &start);  // waits when not yet available
  glGetQueryObjectui64v(entry.end, GL_QUERY_RESULT, &end);
  // The difference is unsigned, so an end not after the start counts as 0 instead of wrapping to a
  // huge time.
  results_.emplace_back(entry.frame, static_cast<std::uint64_t>(end > start ? end - start : 0));
  free_.push_back(entry.start);
  free_.push_back(entry.end);
}

void GpuTimer::Poll(unsigned currentFrame) {
  while (!pending_.empty()) {
    const InFlight entry = pending_.front();
    // With lag 3, frame 5 is first looked at when currentFrame is 8. Adding the lag avoids the
    // unsigned wrap that currentFrame - lag would give in the first frames.
    if (entry.frame + lag_ > currentFrame) return;
    // The end timestamp is the later one: when it is there, both are.
    GLuint available = GL_FALSE;
    glGetQueryObjectuiv(entry.end, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
      ++notReadyPolls_;
      return;
    }
    pending_.pop_front();
    Read(entry);
  }
}

void GpuTimer::Collect() {
  End();
  while (!pending_.empty()) {
    const InFlight entry = pending_.front();
    pending_.pop_front();
    Read(entry);
  }
}

std::vector<double> GpuTimer::Milliseconds() const {
  std::vector<double> ms;
  ms.reserve(results_.size());
  for (const auto& result : results_) ms.push_back(static_cast<double>(result.second) * 1e-6);
  return ms;
}

}  // namespace fxhost
