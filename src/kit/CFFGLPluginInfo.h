#pragma once
// The library's one plugin information record. Constructing it (as a static
// object in the plugin library) registers it with the dispatcher.
#include "kit/FFGLTypes.h"

class CFFGLPlugin;
using FactoryMethod = FFResult (*)(CFFGLPlugin** instance);

// The thumbnail a host may show: width x height RGBA pixels, top row first;
// none when rgba is null.
struct PluginThumbnail {
  FFUInt32 width = 0, height = 0;
  const unsigned char* rgba = nullptr;
};

class CFFGLPluginInfo {
 public:
  using Thumbnail = PluginThumbnail;

  CFFGLPluginInfo(FactoryMethod factory, const char* id, const char* name, FFUInt32 apiMajor,
                  FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor,
                  FFUInt32 pluginType, const char* description, const char* about,
                  Thumbnail thumbnail = {});
  ~CFFGLPluginInfo();
  CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
  CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

  const PluginInfoStruct* GetPluginInfo() const { return &info; }
  const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
  FactoryMethod GetFactoryMethod() const { return factory; }
  const Thumbnail& GetThumbnail() const { return thumbnail; }

  // The registered record, or null before static initialisation made it.
  static const CFFGLPluginInfo* Registered();

 private:
  PluginInfoStruct info{};
  PluginExtendedInfoStruct extendedInfo{};
  FactoryMethod factory;
  Thumbnail thumbnail;
};
