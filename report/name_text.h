// The one reading of a name's bytes as characters, for every escaper (RTF,
// JSON, the terminal text and the window): a bitmap name is bytes of a model
// file, read as Windows-1252; a file or folder name comes from the file
// system, read as UTF-8, where a byte that is no character stays a byte.
// Each escaper decides only how a character looks in its own format.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "report/report_lines.h"

// One character of a name.
struct NameChar {
  char32_t code_point = 0;  // for a byte that is no character: the byte's value
  std::string_view bytes;   // as the name holds it
  bool decoded = true;      // false: a byte of a file name that is not UTF-8
};

// Calls `visit(const NameChar&)` for each character of `name` in order. Fixed
// text is read as UTF-8, as file names are.
template <typename Visit>
void ForEachNameChar(std::string_view name, NameKind kind, Visit&& visit) {
  size_t i = 0;
  while (i < name.size()) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (kind == NameKind::kBitmapName) {
      visit(NameChar{FromWindows1252(byte), name.substr(i, 1), true});
      ++i;
    } else if (const auto decoded = DecodeUtf8Char(name.substr(i))) {
      visit(NameChar{decoded->code_point, name.substr(i, decoded->length), true});
      i += decoded->length;
    } else {
      visit(NameChar{byte, name.substr(i, 1), false});
      ++i;
    }
  }
}

// How many bytes at the start of `text` are printable ASCII (0x20 to 0x7E)
// other than a backslash, and other than braces when `braces` are special
// too: bytes every escaper writes as they are, whatever the kind of name.
inline size_t PlainAsciiRun(std::string_view text, bool braces = false) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < 0x20 || c > 0x7E || c == '\\' || (braces && (c == '{' || c == '}'))) break;
  }
  return i;
}

// A C0 or C1 control character, or DEL.
inline bool IsControl(char32_t code_point) {
  return code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point <= 0x9F);
}

// Names as a terminal or the window may safely show them: no byte of a name
// can move the cursor, change colours or split a line. Control characters,
// and what cannot be read as a character, become visible escapes ("\r",
// "\e", "\x85", "\u0085"); a backslash becomes "\\". The controls of the
// writing direction (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
// become "\u202e" and the like, so that no name reads backwards.
//
// A bitmap name's five unassigned Windows-1252 bytes are escaped too.
std::string VisibleNameText(std::string_view name, NameKind kind);
// The same, appended to `out`.
void AppendVisibleNameText(std::string& out, std::string_view name, NameKind kind);
inline std::string BitmapNameText(std::string_view name) { return VisibleNameText(name, NameKind::kBitmapName); }
inline std::string FileNameText(std::string_view name) { return VisibleNameText(name, NameKind::kFileName); }

// A name as a view shows it and the JSON document holds it: a bitmap name's
// bytes as Windows-1252, a file name as UTF-8 with each byte that is not
// UTF-8 as Windows-1252; the characters themselves, control characters
// included, as the RTF report reads back.
std::string ShownNameText(std::string_view name, NameKind kind);
