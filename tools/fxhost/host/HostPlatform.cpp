/*
 * Wraps the system calls for libraries, paths and environment variables in two sets of functions
 * with the same signatures, one for Windows and one for POSIX systems, chosen when compiling.
 * Failures come back as null, an empty string or the working directory, not as exceptions from the
 * system calls.
 */
#include "host/HostPlatform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fxhost {

#ifdef _WIN32

void* OpenLibrary(const std::string& path, std::string* error) {
  // A bare name would be searched for along the DLL search path.
  const std::string file = path.find_first_of("\\/:") == std::string::npos ? ".\\" + path : path;
  HMODULE library = LoadLibraryA(file.c_str());
  if (!library && error) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string ExecutableDirectory() {
  std::string exe(32768, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  // A path that does not fit is cut and the returned length equals the buffer size, so that case
  // is treated as unknown too.
  if (length == 0 || length >= exe.size()) return ".\\";
  exe.resize(length);
  const size_t slash = exe.find_last_of("\\/");
  return slash == std::string::npos ? ".\\" : exe.substr(0, slash + 1);
}

std::string MakeScratchDirectory(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return "";
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path path =
        base / (prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt));
    // False for a name that already exists, so a directory is never shared. The next attempt adds
    // one to the number at the end of the name.
    if (std::filesystem::create_directory(path, error)) return path.string();
  }
  return "";
}

void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
// On Windows an empty value removes the variable.
void UnsetEnvironment(const char* name) { _putenv_s(name, ""); }

#else

void* OpenLibrary(const std::string& path, std::string* error) {
  // Without a slash, dlopen would search the library paths instead of the working directory.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // Clears any older error, so the text read after a failure belongs to this load.
  dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at their first call. RTLD_LOCAL
  // keeps the library's symbols from satisfying those of libraries loaded later.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library && error) {
    const char* reason = dlerror();
    *error = reason ? reason : "unknown dlopen error";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

std::string ExecutableDirectory() {
  std::string exe(4096, '\0');
  // readlink adds no terminator, so the returned length alone says where the path ends.
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length <= 0) return "./";
  exe.resize(static_cast<size_t>(length));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

std::string MakeScratchDirectory(const std::string& prefix) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "XXXXXX")).string();
  // The error is tested first so that no directory is made from an incomplete path. mkdtemp
  // replaces the six X characters in place, so pattern then holds the real name.
  return !error && mkdtemp(pattern.data()) ? pattern : "";
}

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }
void UnsetEnvironment(const char* name) { unsetenv(name); }

#endif

}  // namespace fxhost
