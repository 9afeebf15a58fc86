// The maker's folders on Windows: the shell's Documents folder, looked up
// once per process, then the Documents folders under OneDrive, USERPROFILE
// and PUBLIC. File calls take UTF-16 paths.
#include <windows.h>

#include <cstdlib>

#include "platform/MakerFolders.h"

namespace platform {
namespace {

constexpr const char* kMakerFolder = "\\ZelFX\\";
constexpr int kPersonalFolder = 0x0005;  // CSIDL_PERSONAL: the user's Documents
constexpr DWORD kCurrentPath = 0;       // SHGFP_TYPE_CURRENT

std::string ToUtf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return "";
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  result.resize(static_cast<size_t>(length) - 1);
  return result;
}

// Strictly as UTF-8; a path that is not valid UTF-8 is taken in the ANSI code page.
std::wstring ToWide(const std::string& text) {
  if (text.empty()) return L"";
  for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int length = MultiByteToWideChar(codePage, flags, text.c_str(), -1, nullptr, 0);
    if (length <= 0) continue;
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.c_str(), -1, result.data(), length);
    result.resize(static_cast<size_t>(length) - 1);
    return result;
  }
  return L"";
}

// The shell is loaded at run time, so the plugin imports nothing beyond the
// system's core libraries; the lookup runs once per process.
std::string ShellDocumentsPath() {
  static const std::string path = [] {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (!shell) return std::string();
    using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    auto getFolderPath =
        reinterpret_cast<GetFolderPath>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    std::string found;
    if (getFolderPath) {
      wchar_t buffer[MAX_PATH] = {};
      if (SUCCEEDED(getFolderPath(nullptr, kPersonalFolder, nullptr, kCurrentPath, buffer))) found = ToUtf8(buffer);
    }
    FreeLibrary(shell);
    return found;
  }();
  return path;
}

}  // namespace

std::vector<std::string> MakerFolderCandidates() {
  std::vector<std::string> folders;
  const std::string documents = ShellDocumentsPath();
  if (!documents.empty()) folders.push_back(documents + kMakerFolder);
  for (const char* variable : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
    if (const char* value = std::getenv(variable))
      folders.push_back(std::string(value) + "\\Documents" + kMakerFolder);
  }
  return folders;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* OpenForAppend(const std::string& path) { return _wfopen(ToWide(path).c_str(), L"ab"); }

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

}  // namespace platform
