// The process's standard streams and arguments through the Win32 API.

#include "platform/process.h"

// Before <windows.h>, whose function OpenFile would hide the class.
#include "platform/file_system.h"

// <shellapi.h> needs <windows.h> before it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/win32/win32_support.h"

namespace {

HANDLE HandleOf(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// The console a C stream writes to; nullptr when it writes to a file or a
// pipe.
HANDLE ConsoleOf(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || ::GetConsoleMode(handle, &mode) == 0) return nullptr;
  return handle;
}

}  // namespace

// Windows has no limit on handles to raise, descriptors to reserve, nor
// SIGXFSZ to ignore.
void RaiseDescriptorLimit() {}
void ReserveStandardDescriptors() {}
void IgnoreFileSizeSignal() {}

bool IsStandardOutput(const std::string& path) {
  const HANDLE output = HandleOf(StandardStream::kOutput);
  BY_HANDLE_FILE_INFORMATION info{};
  if (output == INVALID_HANDLE_VALUE || output == nullptr || ::GetFileType(output) != FILE_TYPE_DISK ||
      ::GetFileInformationByHandle(output, &info) == 0) {
    return false;
  }
  const auto target = IdentityOfFile(path);
  return target && *target == FileIdentity{info.dwVolumeSerialNumber,
                                           (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::string WorkingFolder() {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::string();
  std::wstring folder(needed, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(needed, folder.data());
  if (length == 0 || length >= needed) return std::string();
  folder.resize(length);
  // The working folder has no trailing separator but at a drive's root.
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return Wtf8(folder);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(Wtf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void PrepareStandardStreams() {
  // Bytes as they are: no CR before each LF.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // Colours and the status line's rewriting through the console's own
  // terminal mode; the messages of standard error as UTF-8.
  for (const StandardStream stream : {StandardStream::kOutput, StandardStream::kError}) {
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode) != 0) {
      ::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
  ::SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

size_t TerminalColumns(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(HandleOf(stream), &info) == 0) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool WriteStandardStream(std::FILE* stream, std::string_view bytes) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  // What the stream holds goes first; the console takes the text as UTF-16.
  if (std::fflush(stream) != 0) return false;
  const std::wstring text = Wide(bytes);
  size_t written = 0;
  while (written < text.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - written, 16384));
    if (::WriteConsoleW(console, text.data() + written, chunk, &n, nullptr) == 0 || n == 0) {
      errno = ErrnoFromWin32(::GetLastError());
      return false;
    }
    written += n;
  }
  return true;
}
