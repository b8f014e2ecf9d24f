// Where the running program lies, from the system's own record of it.

#include "platform/program.h"

#include "platform/file_path.h"
#include "platform/win32/win32_support.h"

std::optional<std::string> ProgramFolder(const char* /*argv0*/) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return ParentFolder(Wtf8(path));
}
