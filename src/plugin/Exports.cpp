// The library's two exports. Everything else stays hidden (see the linker
// version script).
#include "kit/Dispatcher.h"
#include "kit/HostLog.h"

#ifdef _WIN32
#define FF_EXPORT extern "C" __declspec(dllexport)
#define FF_CALL __stdcall
#else
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#define FF_CALL
#endif

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, void* instanceID) {
  return DispatchPlugMain(functionCode, inputValue, instanceID);
}

FF_EXPORT void FF_CALL SetLogCallback(void (*callback)(const char*)) {
  FFGLLog::SetLogCallback(callback);
}
