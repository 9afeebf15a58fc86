#pragma once
// HostSession: a plugin set up the way fxhost's commands drive it: the
// library loaded with its host log echoed to stderr, a headless GL context,
// the session's own instance on a FrameDriver (which reads the parameter
// table), and "NAME=VALUE" assignments resolved against that table. Further
// instances of the plugin (sheet's tiles) start through StartInstance and
// get the same assignments.
//
// Every step returns what it failed on (SessionFailure::kNone when nothing
// did) with the reason in *error; the commands turn that into their exit
// status.
//
// The members go in reverse: the instance, then the context, then the
// plugin library, which is deinitialised and closed with no context left.
#include <memory>
#include <string>
#include <vector>

#include "host/FrameDriver.h"
#include "host/GLContext.h"
#include "host/ParamAssignment.h"
#include "host/PluginDescription.h"
#include "host/PluginLoader.h"

namespace fxhost {

// Where ZelFX effects take their animation clock from: the wall clock unless
// FX_DEMO_CLOCK is set as they load. An offline render wants the frame times
// the host sends.
enum class AnimationClock {
  kAsInherited,  // FX_DEMO_CLOCK as fxhost found it
  kFrameTimes,   // FX_DEMO_CLOCK set
  kWallClock,    // FX_DEMO_CLOCK unset
};

enum class SessionFailure : int {
  kNone,
  kPlugin,      // the library cannot be loaded, or the plugin refused an instance or a value
  kContext,     // no GL context
  kAssignment,  // an assignment names no parameter or value of the plugin (or a preset is malformed)
  kPresetFile,  // a preset file cannot be read
};

struct HostSessionOptions {
  std::string plugin;  // the library's path
  AnimationClock clock = AnimationClock::kAsInherited;
  unsigned width = 0, height = 0;  // the viewport of the session's instance
  std::string preset;              // a preset file whose values come first (empty: none)
  std::vector<std::string> sets;   // "NAME=VALUE", in order, after the preset's
  // Whether the session's instance gets the assignments too (it renders);
  // otherwise it only reads the parameter table and keeps the plugin's
  // shared programs alive for the instances StartInstance makes.
  bool applySets = true;
};

class HostSession {
 public:
  HostSession();
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Load, CreateContext, Start and Resolve in that order; with applySets,
  // the assignments are then sent to the session's instance.
  SessionFailure Open(const HostSessionOptions& options, std::string* error);

  // The steps one by one, for a command that does its own work between them.
  // Sets or unsets FX_DEMO_CLOCK as `clock` says, then loads the library at
  // `path` with its log echoed to stderr.
  SessionFailure Load(const std::string& path, AnimationClock clock, std::string* error);
  // The headless GL context, made current. Sessions of several plugins run
  // on the one context a single session of them makes.
  SessionFailure CreateContext(std::string* error);
  // Starts the session's instance at width x height (the plugin is
  // initialised first if nobody has) and keeps its parameter table, which
  // outlives the instance.
  SessionFailure Start(unsigned width, unsigned height, std::string* error);
  // Resolves `sets` against the parameter table Start read.
  SessionFailure Resolve(const std::vector<std::string>& sets, std::string* error);
  // Reads the preset file at `path` and puts its values in front of the
  // resolved assignments (so --set overrides what a preset says).
  SessionFailure ApplyPreset(const std::string& path, std::string* error);
  // Starts `driver`, a driver of Plugin(), at width x height and sends it
  // the resolved assignments.
  SessionFailure StartInstance(FrameDriver& driver, unsigned width, unsigned height, std::string* error) const;

  PluginLoader& Plugin() { return plugin_; }
  // Null until CreateContext.
  const GLContext* Context() const { return context_.get(); }
  // The session's instance.
  FrameDriver& Driver() { return driver_; }
  const std::vector<ParamDescription>& Parameters() const { return params_; }
  const std::vector<ParamAssignment>& Assignments() const { return assignments_; }

 private:
  PluginLoader plugin_;
  std::unique_ptr<GLContext> context_;
  FrameDriver driver_{plugin_};
  std::vector<ParamDescription> params_;
  std::vector<ParamAssignment> assignments_;
};

}  // namespace fxhost
