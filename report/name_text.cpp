#include "report/name_text.h"

#include "platform/file_path.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscape(std::string& out, char32_t code_point, bool as_byte) {
  switch (code_point) {
    case '\\': out += R"(\\)"; return;
    case '\a': out += R"(\a)"; return;
    case '\b': out += R"(\b)"; return;
    case '\t': out += R"(\t)"; return;
    case '\n': out += R"(\n)"; return;
    case '\v': out += R"(\v)"; return;
    case '\f': out += R"(\f)"; return;
    case '\r': out += R"(\r)"; return;
    case 0x1B: out += R"(\e)"; return;
    default: break;
  }
  out += as_byte ? R"(\x)" : R"(\u00)";
  out += kHexDigits[(code_point >> 4) & 0xF];
  out += kHexDigits[code_point & 0xF];
}

// The characters that turn or embed the direction of the text after them.
bool IsDirectionControl(char32_t code_point) {
  return code_point == 0x200E || code_point == 0x200F || (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

void AppendWideEscape(std::string& out, char32_t code_point) {
  out += R"(\u)";
  for (const int shift : {12, 8, 4, 0}) out += kHexDigits[(code_point >> shift) & 0xF];
}

}  // namespace

std::string VisibleNameText(std::string_view name, NameKind kind) {
  std::string text;
  AppendVisibleNameText(text, name, kind);
  return text;
}

void AppendVisibleNameText(std::string& text, std::string_view name, NameKind kind) {
  // Most names are plain ASCII, which reads the same as every kind of name.
  const size_t plain = kind == NameKind::kFixedText ? name.size() : PlainAsciiRun(name);
  text.append(name.substr(0, plain));
  if (plain == name.size()) return;
  name.remove_prefix(plain);
  const bool bitmap = kind == NameKind::kBitmapName;
  // Where the backslash separates folders no name holds one: in a file's
  // path it is the separator, shown as it is.
  const bool file_path = kind == NameKind::kFileName;
  ForEachNameChar(name, kind, [&](const NameChar& c) {
    if (!c.decoded) {
      AppendEscape(text, static_cast<unsigned char>(c.bytes.front()), true);
    } else if (IsControl(c.code_point) || (c.code_point == '\\' && !(file_path && IsPathSeparator('\\')))) {
      // A bitmap name's byte is shown as a byte, the unassigned ones (which
      // keep their C1 code) included; a file name's character as a character.
      AppendEscape(text, c.code_point, bitmap || c.code_point < 0x80);
    } else if (IsDirectionControl(c.code_point)) {
      AppendWideEscape(text, c.code_point);
    } else if (bitmap) {
      AppendUtf8(text, c.code_point);
    } else {
      text.append(c.bytes);
    }
  });
}

std::string ShownNameText(std::string_view name, NameKind kind) {
  // Plain ASCII, backslashes included, is itself here.
  size_t plain = kind == NameKind::kFixedText ? name.size() : 0;
  while (plain < name.size()) {
    plain += PlainAsciiRun(name.substr(plain));
    if (plain == name.size() || name[plain] != '\\') break;
    ++plain;
  }
  std::string text(name.substr(0, plain));
  if (plain == name.size()) return text;
  name.remove_prefix(plain);
  ForEachNameChar(name, kind, [&text, kind](const NameChar& c) {
    if (kind == NameKind::kFileName && c.decoded) {
      text.append(c.bytes);
    } else {
      AppendUtf8(text, FromWindows1252(static_cast<unsigned char>(c.bytes.front())));
    }
  });
  return text;
}
