#pragma once
// GpuTimer: the GPU time of one stretch of GL work per frame, from a pair of
// GL_TIMESTAMP queries around it (timestamps, not a time-elapsed query, so a
// plugin may run its own time-elapsed queries inside). Results are read frames later, never
// waited on while frames are being measured: Poll looks only at queries at
// least `lag` frames old, asks GL_QUERY_RESULT_AVAILABLE and reads the ones
// that are done. Query objects come from a small ring that grows only when
// the GL falls further behind than the ring is long. Collect, after the
// measured loop, waits for the stragglers.
//
// A GL context must be current for every call, and when the
// timer is destroyed.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace fxhost {

class GpuTimer {
 public:
  // ringSize: frames whose queries may be in flight before the ring grows.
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
  // Frames the ring holds queries for (two timestamp queries each).
  std::size_t RingSize() const { return (free_.size() + 2 * pending_.size() + (running_ ? 1 : 0) + 1) / 2; }
  // Polls that found the oldest eligible query not yet available.
  unsigned NotReadyPolls() const { return notReadyPolls_; }

 private:
  struct InFlight {
    unsigned frame;
    unsigned start, end;  // timestamp queries
  };
  unsigned TakeQuery();
  void Read(const InFlight& entry);

  unsigned lag_;
  std::vector<unsigned> free_;
  std::deque<InFlight> pending_;  // oldest first
  unsigned running_ = 0;         // start query between Begin and End
  unsigned runningFrame_ = 0;
  std::vector<std::pair<unsigned, std::uint64_t>> results_;
  unsigned notReadyPolls_ = 0;
};

}  // namespace fxhost
