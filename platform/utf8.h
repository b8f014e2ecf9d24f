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

// UTF-16 as WTF-8: UTF-8 in which an unpaired surrogate, which UTF-16 names
// on Windows may hold, keeps its own three bytes, so that every name comes
// back as it was.
std::string Wtf8FromUtf16(std::u16string_view text);

// The UTF-16 form of WTF-8 text. A byte that is no character there stands
// for its Windows-1252 character, as a bitmap name's bytes do.
std::u16string Utf16FromWtf8(std::string_view text);

// The file name a bitmap name of a model leads to. On Windows, whose file
// names are characters, it is the name's Windows-1252 characters (as the
// game reads the name) as UTF-8, kept in `storage`; elsewhere the name's
// bytes themselves, `name` as it is.
std::string_view BitmapFileName(std::string_view name, std::string& storage);
