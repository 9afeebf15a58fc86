#pragma once
// One plugin instance as the dispatcher sees it: parameter values, host time,
// beat and viewport, and the GL lifecycle the host drives.
#include <string>

#include "kit/CFFGLPluginManager.h"

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  CFFGLPlugin() = default;
  ~CFFGLPlugin() override = default;

  // GL lifecycle. InitGL receives the host viewport (copied); on failure the
  // dispatcher calls DeInitGL and deletes the instance.
  virtual FFResult InitGL(const FFGLViewportStruct* viewport);
  virtual FFResult DeInitGL();
  virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* frame) = 0;
  virtual FFResult Resize(const FFGLViewportStruct* viewport);

  // Parameter values. Range values are stored unclamped; non-finite numbers are
  // refused so a bad host value never replaces a good setting.
  virtual FFResult SetFloatParameter(unsigned index, float value);
  virtual float GetFloatParameter(unsigned index) const;
  virtual FFResult SetTextParameter(unsigned index, const char* value);
  virtual const char* GetTextParameter(unsigned index) const;
  // The value as display text (at most 16 characters), in a buffer of the
  // calling thread for this instance and parameter: it stays as it is until
  // the same thread asks this instance for that parameter again (or has
  // asked about eight other instances since), whatever other threads ask
  // meanwhile, and also when another thread releases the instance.
  const char* GetParameterDisplay(unsigned index);

  virtual FFResult SetTime(double time);
  virtual FFResult SetBeatInfo(float bpm, float barPhase);
  FFResult SetHostInfo(const char* name, const char* version);
  FFResult SetSampleRate(unsigned rate);

  const FFGLViewportStruct& GetHostViewport() const { return hostViewport; }
  double GetHostTime() const { return hostTime; }
  float GetBpm() const { return bpm; }
  float GetBarPhase() const { return barPhase; }
  const std::string& GetHostName() const { return hostName; }

 protected:
  FFGLViewportStruct hostViewport{0, 0, 0, 0};
  double hostTime = 0.0;
  float bpm = 120.0f;
  float barPhase = 0.0f;

 private:
  std::string hostName;
  std::string hostVersion;
  unsigned sampleRate = 0;
};
