#pragma once
// The FFGL entry point's logic: every function code answered, instance handles
// checked against the live instances, parameter queries answered from a
// prototype instance created on first need. Safe to call from several threads
// at once (rendering stays on the thread whose GL context is current).
#include "kit/FFGLTypes.h"

FFMixed DispatchPlugMain(FFUInt32 functionCode, FFMixed input, void* instanceHandle);
