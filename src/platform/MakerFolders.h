#pragma once
// Where the maker's files live on this machine, and the file calls that
// reach them. Paths are UTF-8; each folder ends with the path separator.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

// The folders that may hold the maker's files ("ZelFX"), in the order they
// are tried; they need not exist and are never created here. Windows: the
// shell's Documents folder, then the Documents folders under the OneDrive,
// USERPROFILE and PUBLIC variables. Elsewhere: the user's documents folder
// (XDG_DOCUMENTS_DIR, else the one in user-dirs.dirs, else $HOME/Documents).
std::vector<std::string> MakerFolderCandidates();

// Whether the status of `path` can be read (a file or a folder of that name).
bool PathExists(const std::string& path);

// Opens `path` for appending without newline translation; null when it cannot.
std::FILE* OpenForAppend(const std::string& path);

// The local wall-clock time of `when`.
std::tm LocalTime(std::time_t when);

}  // namespace platform
