#pragma once
// The library's one plugin information record. Constructing it (as a static
// object in the plugin library) registers it with the dispatcher.
#include "kit/FFGLTypes.h"

class CFFGLPlugin;
using FactoryMethod = FFResult (*)(CFFGLPlugin** instance);

class CFFGLPluginInfo {
 public:
  CFFGLPluginInfo(FactoryMethod factory, const char* id, const char* name, FFUInt32 apiMajor,
                  FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor,
                  FFUInt32 pluginType, const char* description, const char* about);
  ~CFFGLPluginInfo();
  CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
  CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

  const PluginInfoStruct* GetPluginInfo() const { return &info; }
  const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
  FactoryMethod GetFactoryMethod() const { return factory; }

  // The registered record, or null before static initialisation made it.
  static const CFFGLPluginInfo* Registered();

 private:
  PluginInfoStruct info{};
  PluginExtendedInfoStruct extendedInfo{};
  FactoryMethod factory;
};
