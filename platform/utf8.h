// UTF-8 one character at a time, for names from the file system, and
// Windows-1252, the encoding of bitmap names in model files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct Utf8Char {
  char32_t code_point = 0;
  size_t length = 0;  // bytes, 1 to 4
};

// The well-formed UTF-8 character at the start of `bytes`, or nullopt when the
// bytes there do not form one (overlong forms, surrogates, values above
// U+10FFFF, cut-off sequences and stray continuation bytes included).
std::optional<Utf8Char> DecodeUtf8Char(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// The character a Windows-1252 byte stands for; its five undefined slots in
// 80..9F keep their C1 code.
char32_t FromWindows1252(unsigned char byte);
