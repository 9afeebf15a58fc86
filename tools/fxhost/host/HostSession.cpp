/*
 * Brings a plugin up in dependent steps: library, context, instance, then the assignments, which
 * are resolved against the parameters the instance reported. Each step leaves its result in a
 * member that later steps read, so the order matters when they are called singly. The resolved
 * list is shared by the session's own instance and those started later.
 */
#include "host/HostSession.h"

#include "host/HostPlatform.h"
#include "host/LogCollector.h"
#include "host/Preset.h"

namespace fxhost {

namespace {

// ZelFX effects run their animation clock on the host's frame times while
// this is set as they load.
constexpr const char* kHostTimeClock = "FX_DEMO_CLOCK";

}  // namespace

HostSession::HostSession() = default;

HostSession::~HostSession() = default;

// Each step runs only if the ones before it succeeded, so the first failure and its reason are
// what the caller sees. What was already set up stays until the session is destroyed.
SessionFailure HostSession::Open(const HostSessionOptions& options, std::string* error) {
  SessionFailure failure = Load(options.plugin, options.clock, error);
  if (failure == SessionFailure::kNone) failure = CreateContext(error);
  if (failure == SessionFailure::kNone) failure = Start(options.width, options.height, error);
  // Has to come before ApplyPreset, because Resolve empties the assignment list and would discard
  // the preset's values.
  if (failure == SessionFailure::kNone) failure = Resolve(options.sets, error);
  if (failure == SessionFailure::kNone && !options.preset.empty()) failure = ApplyPreset(options.preset, error);
  if (failure == SessionFailure::kNone && options.applySets && !driver_.SetParameters(assignments_, error))
    failure = SessionFailure::kPlugin;
  return failure;
}

SessionFailure HostSession::Load(const std::string& path, AnimationClock clock, std::string* error) {
  // The variable is read as the library loads, so it must be changed before plugin_.Load.
  // kAsInherited matches neither test and leaves it alone.
  if (clock == AnimationClock::kFrameTimes) SetEnvironment(kHostTimeClock, "1");
  if (clock == AnimationClock::kWallClock) UnsetEnvironment(kHostTimeClock);
  if (!plugin_.Load(path, error)) return SessionFailure::kPlugin;
  // Echo is turned on before the callback is installed, so the first message through it is echoed
  // as well.
  LogCollector::SetEcho(true);
  plugin_.SetLogCallback(&LogCollector::Callback);
  return SessionFailure::kNone;
}

SessionFailure HostSession::CreateContext(std::string* error) {
  context_ = GLContext::Create(error);
  return context_ ? SessionFailure::kNone : SessionFailure::kContext;
}

SessionFailure HostSession::Start(unsigned width, unsigned height, std::string* error) {
  if (!driver_.Start(width, height, error)) return SessionFailure::kPlugin;
  params_ = driver_.Parameters();
  return SessionFailure::kNone;
}

SessionFailure HostSession::Resolve(const std::vector<std::string>& sets, std::string* error) {
  assignments_.clear();
  return ResolveAssignments(params_, sets, assignments_, error) ? SessionFailure::kNone : SessionFailure::kAssignment;
}

SessionFailure HostSession::ApplyPreset(const std::string& path, std::string* error) {
  Preset preset;
  switch (ReadPreset(path, preset, error)) {
    case PresetReadFailure::kNone: break;
    case PresetReadFailure::kUnreadable: return SessionFailure::kPresetFile;
    case PresetReadFailure::kMalformed: return SessionFailure::kAssignment;
  }
  PluginIdentity identity;
  std::vector<ParamAssignment> fromPreset;
  std::string reason;
  // Both calls write to a local reason, so that the preset's path can be put in front of it.
  if (!DescribeIdentity(plugin_, identity, &reason) || !ResolvePreset(preset, identity, params_, fromPreset, &reason)) {
    if (error) *error = "preset '" + path + "': " + reason;
    return SessionFailure::kAssignment;
  }
  // Inserted at the front: a preset's A=1 and a given A=2 become A=1, A=2, which leaves the given
  // value last.
  assignments_.insert(assignments_.begin(), fromPreset.begin(), fromPreset.end());
  return SessionFailure::kNone;
}

SessionFailure HostSession::StartInstance(FrameDriver& driver, unsigned width, unsigned height,
                                          std::string* error) const {
  if (!driver.Start(width, height, error) || !driver.SetParameters(assignments_, error))
    return SessionFailure::kPlugin;
  return SessionFailure::kNone;
}

}  // namespace fxhost
