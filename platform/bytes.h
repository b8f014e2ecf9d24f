// A backward search of bytes: the C library's own (memrchr) where it has
// one, which reads many bytes at a time.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// The last `byte` among the `count` bytes at `begin`; nullptr when none is.
inline const char* FindLastByte(const char* begin, char byte, size_t count) {
#ifdef __GLIBC__
  return static_cast<const char*>(memrchr(begin, byte, count));
#else
  const size_t at = std::string_view(begin, count).rfind(byte);
  return at == std::string_view::npos ? nullptr : begin + at;
#endif
}
