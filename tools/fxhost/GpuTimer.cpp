/*
 * Cycles GL query objects through three places: free_, then running_ between Begin and End, then
 * pending_ until the result is read, after which the object returns to free_. Poll and Collect
 * both read from the front of pending_, so results_ keeps the order of the Begin calls.
 */
#include "GpuTimer.h"

#include <GL/glew.h>

namespace fxhost {

GpuTimer::GpuTimer(unsigned lag, unsigned ringSize) : lag_(lag) {
  if (ringSize == 0) ringSize = 1;
  free_.resize(ringSize);
  glGenQueries(static_cast<GLsizei>(ringSize), free_.data());
}

GpuTimer::~GpuTimer() {
  // A query that is still running has to be ended before its name is deleted along with the
  // others.
  if (running_) glEndQuery(GL_TIME_ELAPSED);
  std::vector<unsigned> all = free_;
  for (const auto& entry : pending_) all.push_back(entry.second);
  if (running_) all.push_back(running_);
  if (!all.empty()) glDeleteQueries(static_cast<GLsizei>(all.size()), all.data());
}

unsigned GpuTimer::TakeQuery() {
  if (free_.empty()) {
    // The GL is more than the ring behind: grow rather than wait.
    GLuint query = 0;
    glGenQueries(1, &query);
    // This query enters free_ once it has been read, so the ring stays larger from then on.
    return query;
  }
  const unsigned query = free_.back();
  free_.pop_back();
  return query;
}

void GpuTimer::Begin(unsigned frame) {
  if (running_) End();
  running_ = TakeQuery();
  runningFrame_ = frame;
  glBeginQuery(GL_TIME_ELAPSED, running_);
}

void GpuTimer::End() {
  if (!running_) return;
  glEndQuery(GL_TIME_ELAPSED);
  pending_.emplace_back(runningFrame_, running_);
  running_ = 0;
}

void GpuTimer::Poll(unsigned currentFrame) {
  while (!pending_.empty()) {
    const auto [frame, query] = pending_.front();
    // With a lag of 3, frame 5 is first examined when currentFrame is 8. The lag is added on the
    // left because currentFrame - lag_ would wrap around in the first frames. Later entries are
    // younger, so the loop can stop here.
    if (frame + lag_ > currentFrame) return;
    GLuint available = GL_FALSE;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
      ++notReadyPolls_;
      return;
    }
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
    results_.emplace_back(frame, static_cast<std::uint64_t>(nanoseconds));
    pending_.pop_front();
    free_.push_back(query);
  }
}

void GpuTimer::Collect() {
  End();
  while (!pending_.empty()) {
    const auto [frame, query] = pending_.front();
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);  // waits
    results_.emplace_back(frame, static_cast<std::uint64_t>(nanoseconds));
    pending_.pop_front();
    free_.push_back(query);
  }
}

std::vector<double> GpuTimer::Milliseconds() const {
  std::vector<double> ms;
  ms.reserve(results_.size());
  for (const auto& result : results_) ms.push_back(static_cast<double>(result.second) * 1e-6);
  return ms;
}

}  // namespace fxhost
