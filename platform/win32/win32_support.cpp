/*
 * Converts between the program's WTF-8 strings and the UTF-16 that the wide Win32 API takes, turns
 * paths into the form that API accepts, and maps Win32 error codes to errno values. WidePath
 * builds on Wide, which goes through Utf16FromWtf8.
 */
#include "platform/win32/win32_support.h"

#include <cerrno>

#include "platform/utf8.h"

namespace {

// Paths past this many characters go through "\\?\": the plain API stops at
// MAX_PATH (260), the terminating null included.
constexpr size_t kPlainPathLimit = 240;

}  // namespace

std::wstring Wide(std::string_view wtf8) {
  const std::u16string text = Utf16FromWtf8(wtf8);
  // wchar_t is 16 bits wide on Windows, so each UTF-16 unit is copied as it is.
  return std::wstring(text.begin(), text.end());
}

std::string Wtf8(std::wstring_view text) {
  return Wtf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring WidePath(std::string_view path) {
  // An empty path means the current folder.
  if (path.empty()) return L".";
  std::wstring wide = Wide(path);
  // A "\\?\" path is used verbatim, so its "/" characters are left alone.
  const bool verbatim = wide.starts_with(LR"(\\?\)");
  if (!verbatim) {
    for (wchar_t& c : wide) {
      if (c == L'/') c = L'\\';
    }
  }
  // A path under 240 characters passes as it is; a longer one is made whole and prefixed, and
  // "\\host\share\x" becomes "\\?\UNC\host\share\x". When GetFullPathNameW fails, the plain path
  // is returned.
  if (verbatim || wide.size() < kPlainPathLimit) return wide;
  // "\\?\" takes only a whole path, without "." and ".." parts.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

// Every code not listed becomes EIO.
int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME: return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES: return ENOMEM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
  }
}
