#pragma once
// A plugin that finds the performer with a neural network ("Mask_Source"
// "Person") builds the network's programs over its first frames and draws an
// empty mask until its host log says the network is ready. Commands that
// keep or measure frames render warm-up frames first, so none of theirs is
// drawn with the empty mask.
#include <string>

#include "host/FrameDriver.h"

namespace fxhost {

// The plugin's log lines this waits for.
extern const char* const kPersonReadyLine;
extern const char* const kPersonRefusedLine;  // the start of the line; the reason follows

// How long a warm-up may take before the command gives up.
constexpr double kPersonWarmUpLimitSeconds = 300.0;

// Whether the driver's instance draws with the person mask now: its
// "Mask_Source" is at the element "Person" and its "Scope" (if it has one)
// is not at "Full Frame".
bool DrawsPersonMask(const FrameDriver& driver);

// When the instance draws with the person mask, renders frames at `clock`
// with the current input (their pictures are dropped) until the plugin's log
// says the network is ready. Adds the frames rendered to *frames. False with
// the reason when the plugin refuses its model, a frame fails, or the limit
// passes; true at once when the person mask is not in use.
bool WarmUpPersonMask(FrameDriver& driver, const FrameClock& clock, unsigned* frames, std::string* error,
                      double limitSeconds = kPersonWarmUpLimitSeconds);

}  // namespace fxhost
