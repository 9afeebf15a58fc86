/*
 * Fills the plugin's information structs once, at construction, and publishes the record through a
 * single pointer that Registered returns. The record constructed last is the registered one.
 */
#include "kit/CFFGLPluginInfo.h"

#include <cstring>

namespace {
// A constant initialiser sets this before any constructor of a static object runs, so a
// registration is not overwritten later.
const CFFGLPluginInfo* g_registered = nullptr;

// Copies up to `size` characters into a fixed field without a terminator,
// zero-padding the rest.
void CopyFixed(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  // strnlen stops at the field's size: for a field of 4, "ABCDE" is cut to "ABCD" and "AB" is
  // followed by two zeros.
  if (text) std::memcpy(field, text, strnlen(text, size));
}
}  // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FactoryMethod factoryMethod, const char* id, const char* name,
                                 FFUInt32 apiMajor, FFUInt32 apiMinor, FFUInt32 pluginMajor,
                                 FFUInt32 pluginMinor, FFUInt32 pluginType,
                                 const char* description, const char* about,
                                 Thumbnail picture)
    : factory(factoryMethod), thumbnail(picture) {
  info.APIMajorVersion = apiMajor;
  info.APIMinorVersion = apiMinor;
  CopyFixed(info.PluginUniqueID, sizeof info.PluginUniqueID, id);
  CopyFixed(info.PluginName, sizeof info.PluginName, name);
  info.PluginType = pluginType;
  extendedInfo.PluginMajorVersion = pluginMajor;
  extendedInfo.PluginMinorVersion = pluginMinor;
  // Only the pointers are kept, so both texts must outlive the record, as string literals do.
  extendedInfo.Description = description;
  extendedInfo.About = about;
  extendedInfo.FreeFrameExtendedDataSize = 0;
  extendedInfo.FreeFrameExtendedDataBlock = nullptr;
  g_registered = this;
}

CFFGLPluginInfo::~CFFGLPluginInfo() {
  // A record that a later one has replaced must not clear the pointer to its successor.
  if (g_registered == this) g_registered = nullptr;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Registered() { return g_registered; }
