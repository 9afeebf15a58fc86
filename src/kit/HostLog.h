#pragma once
// The host's log: one callback, process-wide, set through the SetLogCallback export.
#include <string>

namespace FFGLLog {
using Callback = void (*)(const char* message);

void SetLogCallback(Callback callback);
// Hands one line to the host's callback, if the host gave one; otherwise drops it.
// Line breaks inside the message are folded into spaces so the host sees one line.
void LogToHost(const std::string& message);
}  // namespace FFGLLog
