#include <unistd.h>

#include <string>

#include "Commands.h"
#include "LogCollector.h"
#include "PluginLoader.h"

#ifndef FXHOST_DEFAULT_PLUGIN_NAME
#error "FXHOST_DEFAULT_PLUGIN_NAME must name the plugin file shipped next to fxhost"
#endif

namespace fxhost {

std::string DefaultPluginPath() {
  std::string exe(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  std::string directory = ".";
  if (length > 0) {
    exe.resize(static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    if (slash != std::string::npos) directory = slash == 0 ? "/" : exe.substr(0, slash);
  }
  if (directory.back() != '/') directory += '/';
  return directory + FXHOST_DEFAULT_PLUGIN_NAME;
}

bool LoadPluginEchoingLog(const std::string& requested, PluginLoader& plugin, std::string* error) {
  const std::string path = requested.empty() ? DefaultPluginPath() : requested;
  if (!plugin.Load(path, error)) return false;
  LogCollector::SetEcho(true);
  plugin.SetLogCallback(&LogCollector::Callback);
  return true;
}

}  // namespace fxhost
