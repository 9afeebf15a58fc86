/*
 * Renders throwaway frames until a plugin's log reports that its person network is usable.
 * DrawsPersonMask reads the plugin's current option values to decide whether any waiting is
 * needed; WarmUpPersonMask then alternates between scanning the lines LogCollector holds and
 * rendering one more frame through the FrameDriver. The log is the sole sign of success, so
 * LogCollector must already be receiving it when the warm-up starts.
 */
#include "host/PersonWarmUp.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "host/LogCollector.h"

namespace fxhost {

const char* const kPersonReadyLine = "Person mask: network ready";
const char* const kPersonRefusedLine = "Person mask: model refused";

namespace {

// The element name the option parameter `name` is at now; empty when the
// plugin has no such option or its value is no element's.
std::string CurrentElement(const FrameDriver& driver, const char* name) {
  for (const ParamDescription& param : driver.Parameters()) {
    if (param.name != name || !param.IsOption()) continue;
    const std::optional<float> value = driver.Plugin().GetParameter(driver.Instance(), param.index);
    if (!value) return {};
    // The tolerance absorbs float rounding: a reading of 1.00005 still matches the element at 1.
    for (const ParamElement& element : param.elements)
      if (std::fabs(element.value - *value) < 1e-4f) return element.name;
  }
  return {};
}

}  // namespace

bool DrawsPersonMask(const FrameDriver& driver) {
  return driver.Started() && CurrentElement(driver, "Mask_Source") == "Person" &&
         CurrentElement(driver, "Scope") != "Full Frame";
}

bool WarmUpPersonMask(FrameDriver& driver, const FrameClock& clock, unsigned* frames, std::string* error,
                      double limitSeconds) {
  if (!DrawsPersonMask(driver)) return true;
  // Lines logged before this call are skipped, so an old line cannot decide this wait.
  const size_t seen = LogCollector::Messages().size();
  const auto start = std::chrono::steady_clock::now();
  Image dropped;
  for (;;) {
    const std::vector<std::string> lines = LogCollector::Messages();
    for (size_t i = seen < lines.size() ? seen : lines.size(); i < lines.size(); ++i) {
      if (lines[i].rfind(kPersonReadyLine, 0) == 0) return true;
      if (lines[i].rfind(kPersonRefusedLine, 0) == 0) {
        *error = "the person mask cannot be used: " + lines[i];
        return false;
      }
    }
    // The log is scanned before the time is checked, so a ready line from the last frame still
    // counts. A slow frame can overrun the limit.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > limitSeconds) {
      *error = "the person mask was not ready after " + std::to_string(static_cast<int>(limitSeconds)) +
               " s of warm-up frames (no \"" + kPersonReadyLine + "\" in the plugin's log)";
      return false;
    }
    if (!driver.RenderFrame(clock, dropped, error)) {
      *error = "person mask warm-up: " + *error;
      return false;
    }
    if (frames) ++*frames;
  }
}

}  // namespace fxhost
