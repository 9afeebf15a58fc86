#pragma once
// What fxhost needs of the operating system beyond standard C++: shared
// libraries, its own location, environment variables. Linux and Windows.
#include <string>

namespace fxhost {

// Loads the shared library at `path` (a bare file name means the file in the
// working directory); null with the system's reason in *error.
void* OpenLibrary(const std::string& path, std::string* error);
// The address of an exported function, or null.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// The directory fxhost's executable is in ("." when unknown), with a
// trailing separator.
std::string ExecutableDirectory();

// A new, empty directory of this process under the system's temporary
// directory, its name starting with `prefix`; empty when none can be made.
std::string MakeScratchDirectory(const std::string& prefix);

void SetEnvironment(const char* name, const char* value);
void UnsetEnvironment(const char* name);

}  // namespace fxhost
