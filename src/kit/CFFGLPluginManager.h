#pragma once
// What every instance declares to the host before any GL exists: its parameter
// table, input counts and capabilities.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/FFGLTypes.h"
#include "kit/ffglqs/Params.h"

class CFFGLPluginManager {
 public:
  CFFGLPluginManager() = default;
  virtual ~CFFGLPluginManager() = default;
  CFFGLPluginManager(const CFFGLPluginManager&) = delete;
  CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

  unsigned GetNumParams() const { return static_cast<unsigned>(params.size()); }
  // Null for an index outside the table.
  ffglqs::Param* GetParam(unsigned index) const;
  // Exact, case-sensitive name match; null when absent.
  ffglqs::Param* FindParam(const std::string& name) const;

  unsigned GetMinInputs() const { return minInputs; }
  unsigned GetMaxInputs() const { return maxInputs; }
  bool IsTimeSupported() const { return timeSupported; }
  bool IsTopLeftTextureOrientationSupported() const { return topLeftSupported; }
  // Answer of the plugin-capability query for one capability code.
  FFUInt32 GetPluginCaps(FFUInt32 capability) const;

  // Whether the parameter is shown under the current values (false for an
  // index outside the table). Reads values only, so any thread may ask.
  virtual bool IsParamShown(unsigned index) const { return index < params.size(); }

  // Parameter events: a value change that changes what is shown raises a
  // visibility event for each parameter whose visibility changed. Changes
  // (any thread) and draining (any other) take one lock.
  // Stores the value and notes the events it raises.
  void SetValueNotingEvents(ffglqs::Param& param, float value);
  unsigned PendingEventCount() const;
  // Moves at most `room` pending events (lowest index first) into `out`;
  // returns how many.
  unsigned TakeEvents(ParamEventStruct* out, unsigned room);

 protected:
  // Appends a parameter; returns its index.
  unsigned AddParam(std::unique_ptr<ffglqs::Param> param);
  void SetMinInputs(unsigned count) { minInputs = count; }
  void SetMaxInputs(unsigned count) { maxInputs = count; }
  void SetTimeSupported(bool supported) { timeSupported = supported; }
  void SetTopLeftTextureOrientationSupported(bool supported) { topLeftSupported = supported; }

 private:
  std::vector<std::unique_ptr<ffglqs::Param>> params;
  std::vector<bool> ShownNow() const;
  mutable std::mutex eventsLock;
  std::vector<bool> shownBefore;  // empty until the first change
  std::vector<std::uint64_t> pendingFlags;
  unsigned minInputs = 0;
  unsigned maxInputs = 0;
  bool timeSupported = true;
  bool topLeftSupported = false;
};
