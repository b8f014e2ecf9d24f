// What the Win32 side of the platform shares: names between WTF-8 and the
// system's UTF-16, its errors as errno values, and a handle holder.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

// A path as the wide-character API takes it: WTF-8 read as UTF-16, every
// "/" a "\", "" the current folder. A path too long for the plain API goes
// whole, as "\\?\" names it.
std::wstring WidePath(std::string_view path);

// UTF-16 from the system as WTF-8.
std::string Wtf8(std::wstring_view text);
std::wstring Wide(std::string_view wtf8);

// The errno value that stands for a Win32 error code.
int ErrnoFromWin32(DWORD error);

// Closes a handle once, on any path out.
class Win32Handle {
 public:
  Win32Handle() = default;
  explicit Win32Handle(HANDLE handle) : handle_(handle) {}
  ~Win32Handle() { Close(); }
  Win32Handle(Win32Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Win32Handle& operator=(Win32Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  bool Close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return handle == INVALID_HANDLE_VALUE || handle == nullptr || ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
