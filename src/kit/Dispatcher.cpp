/*
 * Answers the host's calls, each given as a function code, one input value and an instance handle.
 * DispatchPlugMain runs Dispatch and turns exceptions into FF_FAIL. Dispatch works in two stages:
 * the first switch answers codes from the registered plugin information, the prototype or, for
 * some codes, a given instance; the second is reached only with a handle found in the live list.
 * Instantiate puts instances on that list and Deinstantiate takes them off, so an instance call
 * succeeds only between the two. The prototype, the list and the loader state have a lock each.
 */
#include "kit/Dispatcher.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "kit/CFFGLPlugin.h"
#include "kit/CFFGLPluginInfo.h"
#include "platform/GLLoader.h"

namespace {

// Read as a pointer this is 0x00000000FFFFFFFF, not null, so a failed call that normally returns a
// pointer is recognised by comparing UIntValue with FF_FAIL.
const FFMixed kFail = FFMixedUInt(FF_FAIL);
const FFMixed kSuccess = FFMixedUInt(FF_SUCCESS);

using PluginRef = std::shared_ptr<CFFGLPlugin>;

// Hosts call from more than one thread: the render thread instantiates, draws
// and releases, while an interface thread asks for names, values and display
// texts. Every call holds a reference to the instance (or prototype) it works
// on, so a release or deinitialise on another thread deletes it only when the
// last call using it has returned.

// The prototype answers parameter queries; made once, under its lock, by
// whichever thread asks first.
std::mutex g_prototypeLock;
PluginRef g_prototype;

// The live instances by handle: read by every instance call, changed only by
// instantiate and deinstantiate.
std::shared_mutex g_instancesLock;
// The key is the address handed out as the handle. It is only compared here, not dereferenced, so
// looking up a stale handle touches no freed memory.
std::unordered_map<const void*, PluginRef> g_instances;

// Three states rather than a flag, so that a failed start is remembered apart from one not yet
// tried.
enum class LoaderState { NotStarted, Ready, Failed };
std::mutex g_loaderLock;
LoaderState g_loader = LoaderState::NotStarted;

// Gives the shared prototype, or null when no plugin is registered, it has no factory, or the
// factory fails. A failure is not remembered: the next call tries again. The factory runs while
// the lock is held, which keeps two threads from making two prototypes; since the mutex is not
// recursive, the factory must not lead back here.
PluginRef Prototype() {
  const std::lock_guard<std::mutex> hold(g_prototypeLock);
  if (g_prototype) return g_prototype;
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  if (!info || !info->GetFactoryMethod()) return nullptr;
  CFFGLPlugin* created = nullptr;
  if (info->GetFactoryMethod()(&created) != FF_SUCCESS || !created) return nullptr;
  // If reset cannot allocate its reference count it deletes the object before throwing, so the new
  // prototype does not leak.
  g_prototype.reset(created);
  return g_prototype;
}

void ReleasePrototype() {
  PluginRef released;
  {
    const std::lock_guard<std::mutex> hold(g_prototypeLock);
    // Leaves g_prototype null, so a later query builds a new prototype and parameter values held
    // by the old one are lost.
    released.swap(g_prototype);
  }
  // Deleted here, outside the lock, unless a query on another thread still uses it.
}

// Finds the instance and copies its reference while the shared lock is held, so the count is
// already raised before TakeInstance can erase the entry. Lookups on several threads do not block
// one another.
PluginRef LiveInstance(void* handle) {
  if (!handle) return nullptr;
  const std::shared_lock<std::shared_mutex> hold(g_instancesLock);
  const auto found = g_instances.find(handle);
  return found != g_instances.end() ? found->second : nullptr;
}

// Removes an instance from the live list: from then on no call finds it.
PluginRef TakeInstance(void* handle) {
  if (!handle) return nullptr;
  const std::unique_lock<std::shared_mutex> hold(g_instancesLock);
  const auto found = g_instances.find(handle);
  if (found == g_instances.end()) return nullptr;
  // The reference is moved out before the erase, so erasing the entry cannot run the plugin's
  // destructor under the exclusive lock.
  PluginRef taken = std::move(found->second);
  g_instances.erase(found);
  return taken;
}

// Codes that may name an instance but also work without one: a null handle
// means "ask the prototype"; an unknown non-null handle is refused.
PluginRef InstanceOrPrototype(void* handle) {
  return handle ? LiveInstance(handle) : Prototype();
}

// Names handed to the host stay valid as long as the library is loaded: a
// host may keep the pointer past deinitialise (the parameter table goes then).
const char* LastingName(const std::string& name) {
  // Entries are never erased, and a std::set does not move its nodes when others are inserted, so
  // the returned pointer stays good. Asking for the same text again finds the existing entry and
  // gives the same pointer, so repeated queries do not grow the set.
  static std::mutex lock;
  static std::set<std::string> names;
  const std::lock_guard<std::mutex> hold(lock);
  return names.insert(name).first->c_str();
}

// The first call decides for good: a failed start makes later instantiations fail too, without
// another attempt.
bool StartLoaderOnce() {
  const std::lock_guard<std::mutex> hold(g_loaderLock);
  if (g_loader == LoaderState::NotStarted)
    g_loader = platform::StartGLLoader() ? LoaderState::Ready : LoaderState::Failed;
  return g_loader == LoaderState::Ready;
}

// Makes an instance, copies the prototype's values into it, sets up its GL side and only then puts
// it on the list, so no other thread can reach a half-prepared instance. On an early return the
// local reference deletes the object.
FFMixed Instantiate(const FFGLViewportStruct* viewport) {
  if (!viewport) return kFail;
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  // Held to the end of the function, so a deinitialise on another thread cannot free the
  // parameters read in the loop below.
  const PluginRef prototype = Prototype();
  if (!info || !prototype) return kFail;

  CFFGLPlugin* created = nullptr;
  if (info->GetFactoryMethod()(&created) != FF_SUCCESS || !created) return kFail;
  const PluginRef instance(created);

  // Copies current values, not defaults, so what was set on the prototype carries over. The copy
  // goes by index and relies on the factory giving both objects the same parameters in the same
  // order.
  for (unsigned i = 0; i < prototype->GetNumParams(); ++i) {
    const ffglqs::Param* param = prototype->GetParam(i);
    if (param->IsTextKind())
      instance->SetTextParameter(i, param->GetText().c_str());
    else
      instance->SetFloatParameter(i, param->GetValue());
  }

  // This copy dies when the function returns, so InitGL may read the viewport through the pointer
  // but must not keep the pointer.
  const FFGLViewportStruct copy = *viewport;
  if (!StartLoaderOnce()) return kFail;
  // DeInitGL also follows a failed InitGL, so it has to cope with an instance whose GL objects
  // were only partly made.
  if (instance->InitGL(&copy) != FF_SUCCESS) {
    instance->DeInitGL();
    return kFail;
  }
  try {
    // The lock belongs to the try block and is released before the handler runs, so DeInitGL is
    // not called with the list locked.
    const std::unique_lock<std::shared_mutex> hold(g_instancesLock);
    g_instances.emplace(instance.get(), instance);
  } catch (...) {
    instance->DeInitGL();  // no room in the list: its GL objects go now
    return kFail;
  }
  // The host gets a bare address and no ownership; the list entry keeps the instance alive once
  // the local reference goes.
  return FFMixedPointer(instance.get());
}

FFMixed Deinstantiate(void* handle) {
  // Taken off the list first, so no other call can find it while its GL
  // objects go; the memory goes with the last call still using it.
  const PluginRef instance = TakeInstance(handle);
  if (!instance) return kFail;
  // GL objects are released here on the calling thread and not left to the destructor, which runs
  // on whichever thread drops the last reference.
  instance->DeInitGL();
  return kSuccess;
}

// Copies with a terminator and cuts what does not fit, still reporting success. With maxToWrite 8
// and a text of 10 characters, room is 7, seven characters are copied and address[7] becomes the
// terminator.
FFMixed CopyString(const GetStringStruct* request, const std::string& text) {
  if (!request || !request->stringBuffer.address || request->stringBuffer.maxToWrite == 0)
    return kFail;
  // The zero check above matters here: 0 - 1 would wrap to 0xFFFFFFFF and allow a copy far past
  // the buffer.
  const size_t room = request->stringBuffer.maxToWrite - 1;
  const size_t length = text.size() < room ? text.size() : room;
  std::memcpy(request->stringBuffer.address, text.data(), length);
  request->stringBuffer.address[length] = '\0';
  return kSuccess;
}

// Code 50: at most maxToWrite characters, no terminator.
FFMixed CopyGroup(const GetStringStruct* request, const std::string& text) {
  // The request itself is not tested, because Dispatch calls this only after reading a parameter
  // number from it. With maxToWrite 4, "Colour" is delivered as "Colo".
  if (!request->stringBuffer.address || request->stringBuffer.maxToWrite == 0) return kFail;
  const size_t room = request->stringBuffer.maxToWrite;
  const size_t length = text.size() < room ? text.size() : room;
  std::memcpy(request->stringBuffer.address, text.data(), length);
  return kSuccess;
}

// Works in two calls: one with a null pixel buffer fills in the size, and a second with a buffer
// and exactly that size gets the pixels. Any other size is refused, because the copy length comes
// from the picture and not from the request.
FFMixed CopyThumbnail(const CFFGLPluginInfo& info, GetThumbnailStruct* request) {
  const CFFGLPluginInfo::Thumbnail& picture = info.GetThumbnail();
  if (!request || !picture.rgba) return kFail;
  if (!request->rgbaPixelBuffer) {
    request->width = picture.width;
    request->height = picture.height;
    return kSuccess;
  }
  if (request->width != picture.width || request->height != picture.height) return kFail;
  // Four bytes per pixel, so 160 x 120 copies 76800 bytes. Starting from size_t keeps the product
  // in 64 bits.
  std::memcpy(request->rgbaPixelBuffer, picture.rgba, size_t{picture.width} * picture.height * 4);
  return kSuccess;
}

// A null events pointer asks only for the count. Otherwise numEvents goes in along with the array
// and is overwritten by the result, so the host has to set it again before reusing the record.
FFMixed TakeEvents(CFFGLPlugin& instance, GetParamEventsStruct* request) {
  if (!request) return kFail;
  if (!request->events) {
    request->numEvents = instance.PendingEventCount();
    return kSuccess;
  }
  request->numEvents = instance.TakeEvents(request->events, request->numEvents);
  return kSuccess;
}

// The code alone decides how input is read: as a number, or as a pointer to the record belonging
// to that code. The first switch ignores the handle except for the codes that may name an instance
// and for deinstantiation.
FFMixed Dispatch(FFUInt32 code, FFMixed input, void* handle) {
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  if (!info) return kFail;

  switch (code) {
    // Global queries.
    case FF_GET_INFO:
      return FFMixedPointer(info->GetPluginInfo());
    case FF_GET_EXTENDED_INFO:
      return FFMixedPointer(info->GetPluginExtendedInfo());
    case FF_INITIALISE_V2:
      // Makes the prototype early and reports whether that worked. Queries do not depend on this
      // call, since they make the prototype themselves when it is missing.
      return Prototype() ? kSuccess : kFail;
    case FF_DEINITIALISE:
      // Only the prototype goes; live instances stay on the list and still answer calls until they
      // are deinstantiated.
      ReleasePrototype();
      return kSuccess;
    case FF_GET_NUM_PARAMETERS: {
      const PluginRef prototype = Prototype();
      return prototype ? FFMixedUInt(prototype->GetNumParams()) : kFail;
    }
    case FF_GET_PARAMETER_NAME: {
      const PluginRef prototype = Prototype();
      // The host's index is not range-checked here; a null from GetParam is what marks a parameter
      // that does not exist.
      const ffglqs::Param* param = prototype ? prototype->GetParam(input.UIntValue) : nullptr;
      return param ? FFMixedPointer(LastingName(param->GetName())) : kFail;
    }
    case FF_GET_PARAMETER_DEFAULT: {
      const PluginRef prototype = Prototype();
      const ffglqs::Param* param = prototype ? prototype->GetParam(input.UIntValue) : nullptr;
      if (!param) return kFail;
      // Text defaults are returned as a pointer and the others as float bits, so the host needs
      // the parameter's type to read the result.
      if (param->IsTextKind()) return FFMixedPointer("");
      return FFMixedUInt(FloatBits(param->GetDefault()));
    }
    case FF_GET_PARAMETER_TYPE: {
      const PluginRef prototype = Prototype();
      const ffglqs::Param* param = prototype ? prototype->GetParam(input.UIntValue) : nullptr;
      return param ? FFMixedUInt(param->GetType()) : kFail;
    }
    case FF_GET_PARAMETER_USAGE: {
      const PluginRef prototype = Prototype();
      return prototype && prototype->GetParam(input.UIntValue) ? FFMixedUInt(0) : kFail;
    }
    case FF_GET_PLUGIN_CAPS: {
      const PluginRef prototype = Prototype();
      return prototype ? FFMixedUInt(prototype->GetPluginCaps(input.UIntValue)) : kFail;
    }
    case FF_GET_RANGE: {
      auto* request = static_cast<GetRangeStruct*>(input.PointerValue);
      const PluginRef prototype = Prototype();
      const ffglqs::Param* param =
          request && prototype ? prototype->GetParam(request->parameterNumber) : nullptr;
      if (!param) return kFail;
      // The range goes into the host's own record; the return value only tells whether it was
      // filled in.
      request->range = param->GetRange();
      return kSuccess;
    }
    case FF_GET_PARAMETER_GROUP: {
      auto* request = static_cast<GetStringStruct*>(input.PointerValue);
      const PluginRef prototype = Prototype();
      const ffglqs::Param* param = request && prototype ? prototype->GetParam(request->parameterNumber) : nullptr;
      // param is null whenever request is, so CopyGroup never receives a null request.
      return param ? CopyGroup(request, param->GetGroup()) : kFail;
    }
    case FF_GET_PLUGIN_SHORT_NAME:
      // A null pointer reads as 0 in UIntValue, so this answer is not the same as FF_FAIL.
      return FFMixedPointer(nullptr);
    case FF_GET_THUMBNAIL:
      return CopyThumbnail(*info, static_cast<GetThumbnailStruct*>(input.PointerValue));
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
      return FFMixedUInt(0);
    case FF_GET_FILE_PARAMETER_EXTENSION:
      return kFail;
    case FF_GET_NUM_ELEMENT_SEPARATORS:
      return FFMixedUInt(0);
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
      return FFMixedUInt(0xFFFFFFFFu);

    // Codes that may name an instance.
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
      const PluginRef plugin = InstanceOrPrototype(handle);
      const ffglqs::Param* param = plugin ? plugin->GetParam(input.UIntValue) : nullptr;
      return param ? FFMixedUInt(param->GetElementCount()) : kFail;
    }
    case FF_GET_PARAMETER_ELEMENT_NAME: {
      auto* request = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
      const PluginRef plugin = InstanceOrPrototype(handle);
      const ffglqs::Param* param =
          request && plugin ? plugin->GetParam(request->ParameterNumber) : nullptr;
      // A non-null param implies a non-null request, which is why request can be dereferenced
      // here.
      const std::string* name = param ? param->GetElementName(request->ElementNumber) : nullptr;
      return name ? FFMixedPointer(LastingName(*name)) : kFail;
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
      auto* request = static_cast<GetParameterElementValueStruct*>(input.PointerValue);
      const PluginRef plugin = InstanceOrPrototype(handle);
      const ffglqs::Param* param =
          request && plugin ? plugin->GetParam(request->ParameterNumber) : nullptr;
      if (!param || request->ElementNumber >= param->GetElementCount()) return kFail;
      // An element's value is its index as a float: element 2 gives 2.0, sent as 0x40000000.
      return FFMixedUInt(FloatBits(static_cast<float>(request->ElementNumber)));
    }
    case FF_GET_PARAMETER_VISIBILITY: {
      const PluginRef plugin = InstanceOrPrototype(handle);
      // Separates an unknown parameter, which fails, from a hidden one, which returns 0.
      if (!plugin || !plugin->GetParam(input.UIntValue)) return kFail;
      return FFMixedUInt(plugin->IsParamShown(input.UIntValue) ? 1 : 0);
    }

    case FF_INSTANTIATE_GL:
      return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FF_DEINSTANTIATE_GL:
      return Deinstantiate(handle);

    default:
      break;
  }

  // Everything below needs a live instance.
  const PluginRef instance = LiveInstance(handle);
  if (!instance) return kFail;
  switch (code) {
    case FF_PROCESS_OPENGL: {
      auto* record = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
      return record ? FFMixedUInt(instance->ProcessOpenGL(record)) : kFail;
    }
    case FF_GET_PARAMETER_DISPLAY: {
      // Unlike names, this text does not pass through LastingName, so how long the pointer stays
      // good is up to the instance.
      const char* text = instance->GetParameterDisplay(input.UIntValue);
      return text ? FFMixedPointer(text) : kFail;
    }
    case FF_SET_PARAMETER: {
      auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
      if (!request) return kFail;
      const ffglqs::Param* param = instance->GetParam(request->ParameterNumber);
      if (!param) return kFail;
      // The parameter's kind, not the record, tells which union member the host filled: a pointer
      // for text, float bits otherwise, so 0.5 arrives as 0x3F000000.
      if (param->IsTextKind())
        return FFMixedUInt(instance->SetTextParameter(
            request->ParameterNumber, static_cast<const char*>(request->NewParameterValue.PointerValue)));
      return FFMixedUInt(instance->SetFloatParameter(
          request->ParameterNumber, FloatFromBits(request->NewParameterValue.UIntValue)));
    }
    case FF_GET_PARAMETER: {
      const ffglqs::Param* param = instance->GetParam(input.UIntValue);
      if (!param) return kFail;
      if (param->IsTextKind()) return FFMixedPointer(instance->GetTextParameter(input.UIntValue));
      return FFMixedUInt(FloatBits(instance->GetFloatParameter(input.UIntValue)));
    }
    case FF_SET_PARAMETER_ELEMENT_VALUE: {
      // Element values are fixed to their indices; only a value equal to the
      // element's index is accepted (selecting that element).
      auto* request = static_cast<const SetParameterElementValueStruct*>(input.PointerValue);
      const ffglqs::Param* param = request ? instance->GetParam(request->ParameterNumber) : nullptr;
      if (!param || request->ElementNumber >= param->GetElementCount()) return kFail;
      const float value = FloatFromBits(request->NewParameterValue.UIntValue);
      return value == static_cast<float>(request->ElementNumber) ? kSuccess : kFail;
    }
    case FF_GET_INPUT_STATUS:
      // Tests the index only, not whether a texture is connected: with a maximum of 2, inputs 0
      // and 1 answer 1 and input 2 fails.
      return input.UIntValue < instance->GetMaxInputs() ? FFMixedUInt(1) : kFail;
    case FF_SET_TIME: {
      auto* time = static_cast<const double*>(input.PointerValue);
      return time ? FFMixedUInt(instance->SetTime(*time)) : kFail;
    }
    case FF_SET_BEAT_INFO: {
      auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
      return beat ? FFMixedUInt(instance->SetBeatInfo(beat->bpm, beat->barPhase)) : kFail;
    }
    case FF_SET_HOST_INFO: {
      auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
      return host ? FFMixedUInt(instance->SetHostInfo(host->name, host->version)) : kFail;
    }
    case FF_SET_SAMPLE_RATE:
      return FFMixedUInt(instance->SetSampleRate(input.UIntValue));
    case FF_RESIZE:
      return FFMixedUInt(instance->Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
    case FF_CONNECT:
    case FF_DISCONNECT:
      // Nothing changes on either code, but the handle must still be live, or the call has already
      // failed above.
      return kSuccess;
    case FF_GET_PARAMETER_EVENTS:
      return TakeEvents(*instance, static_cast<GetParamEventsStruct*>(input.PointerValue));
    case FF_ENABLE_PLUGIN_CAP:
      // Time is the one capability that can be switched on, and only when the instance supports
      // it.
      if (input.UIntValue == FF_CAP_SET_TIME && instance->IsTimeSupported()) return kSuccess;
      return kFail;
    case FF_GET_PARAMETER_DISPLAY_NAME: {
      auto* request = static_cast<GetStringStruct*>(input.PointerValue);
      const ffglqs::Param* param = request ? instance->GetParam(request->parameterNumber) : nullptr;
      return param ? CopyString(request, param->GetDisplayName()) : kFail;
    }
    default:
      // Retired 1.x codes (1, 3, 11, 12, 14) and unknown codes.
      return kFail;
  }
}

}  // namespace

FFMixed DispatchPlugMain(FFUInt32 code, FFMixed input, void* handle) {
  // Nothing may escape into the host: an exception (allocation failure) is a failed call.
  try {
    // When an exception leaves Dispatch, unwinding has released its locks and references before
    // the handler returns, so a failed call does not block later ones.
    return Dispatch(code, input, handle);
  } catch (...) {
    return kFail;
  }
}
