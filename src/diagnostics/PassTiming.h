#pragma once
// Per-pass GPU timing, switched on by FX_PASS_TIMES being set when the library
// loads. One time-elapsed query per pipeline slot; at the end of every frame
// the results are added up, and every 30 frames the means are printed as one
// "passes ms: ..." line on stderr. Process-wide: all instances share the
// sums and the frame count, and each GL context that renders one set of
// queries, made once. Costs one flag test per call when off.
#include <cstddef>

namespace pass_timing {

enum Slot { kStab = 0, kPerson, kFields, kHist, kPre, kState, kMain, kBlit, kDebris, kSlotCount };

// The names the line prints, in slot order.
extern const char* const kSlotNames[kSlotCount];

bool Enabled();

// For tests: switches the timing on or off as if FX_PASS_TIMES had (not) been
// set, and tells how many contexts hold a set of queries.
void EnableForTesting(bool on);
size_t ContextSetsForTesting();

// Ends the running slot's query (if any) and begins `slot`'s.
void BeginPassTimer(int slot);

// At the very end of a successfully rendered frame: ends the running query,
// waits for and adds up this frame's results, and prints the line every 30 frames.
void EndPassTimers();

}  // namespace pass_timing
