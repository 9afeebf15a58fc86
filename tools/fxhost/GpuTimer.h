#pragma once
// GpuTimer: the GPU time of one stretch of GL work per frame, from a
// GL_TIME_ELAPSED query around it. Results are read frames later, never
// waited on while frames are being measured: Poll looks only at queries at
// least `lag` frames old, asks GL_QUERY_RESULT_AVAILABLE and reads the ones
// that are done. Query objects come from a small ring that grows only when
// the GL falls further behind than the ring is long. Collect, after the
// measured loop, waits for the stragglers.
//
// Time-elapsed queries cannot nest: nothing inside Begin..End may start
// another one. A GL context must be current for every call, and when the
// timer is destroyed.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace fxhost {

class GpuTimer {
 public:
  explicit GpuTimer(unsigned lag = 3, unsigned ringSize = 4);
  ~GpuTimer();
  GpuTimer(const GpuTimer&) = delete;
  GpuTimer& operator=(const GpuTimer&) = delete;

  // Starts and ends the query of `frame` (frame numbers increase).
  void Begin(unsigned frame);
  void End();
  // Reads the finished queries of frames up to currentFrame - lag, oldest
  // first, without waiting; stops at the first one not yet available.
  void Poll(unsigned currentFrame);
  // Waits for and reads every query still pending.
  void Collect();

  // (frame, nanoseconds) of every result read so far, in frame order.
  const std::vector<std::pair<unsigned, std::uint64_t>>& Results() const { return results_; }
  // The results in milliseconds, in frame order.
  std::vector<double> Milliseconds() const;
  // Queries begun but not read yet.
  std::size_t Pending() const { return pending_.size(); }
  // Query objects the ring holds.
  std::size_t RingSize() const { return free_.size() + pending_.size() + (running_ ? 1 : 0); }
  // Polls that found the oldest eligible query not yet available.
  unsigned NotReadyPolls() const { return notReadyPolls_; }

 private:
  unsigned TakeQuery();

  unsigned lag_;
  std::vector<unsigned> free_;
  std::deque<std::pair<unsigned, unsigned>> pending_;  // (frame, query), oldest first
  unsigned running_ = 0;                               // query between Begin and End
  unsigned runningFrame_ = 0;
  std::vector<std::pair<unsigned, std::uint64_t>> results_;
  unsigned notReadyPolls_ = 0;
};

}  // namespace fxhost
