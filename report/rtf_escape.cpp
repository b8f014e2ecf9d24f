#include "report/rtf_escape.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "report/name_text.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// \'hh with two lower-case hex digits.
void AppendHexEscape(std::string& out, unsigned char byte) {
  out += R"(\')";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// A printable ASCII character; the three that RTF reserves take a backslash.
void AppendPrintable(std::string& out, char c) {
  if (c == '\\' || c == '{' || c == '}') out += '\\';
  out += c;
}

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

// \uN? for one UTF-16 unit; RTF writes the unit as a signed 16-bit number,
// and the "?" is what a reader that skips \u shows instead.
void AppendUtf16Unit(std::string& out, uint16_t unit) {
  out += R"(\u)";
  out += std::to_string(static_cast<int16_t>(unit));
  out += '?';
}

void AppendCodePoint(std::string& out, char32_t code_point) {
  if (code_point > 0xFFFF) {
    const char32_t offset = code_point - 0x10000;
    AppendUtf16Unit(out, static_cast<uint16_t>(0xD800 + (offset >> 10)));
    AppendUtf16Unit(out, static_cast<uint16_t>(0xDC00 + (offset & 0x3FF)));
  } else {
    AppendUtf16Unit(out, static_cast<uint16_t>(code_point));
  }
}

}  // namespace

std::string RtfEscapeBitmapName(std::string_view name) {
  std::string out;
  AppendRtfBitmapName(out, name);
  return out;
}

std::string RtfEscapeFileName(std::string_view name) {
  std::string out;
  AppendRtfFileName(out, name);
  return out;
}

void AppendRtfBitmapName(std::string& out, std::string_view name) {
  while (!name.empty()) {
    // Runs that need no escape go whole.
    const size_t plain = PlainAsciiRun(name, true);
    out.append(name.substr(0, plain));
    if (plain == name.size()) return;
    const auto byte = static_cast<unsigned char>(name[plain]);
    if (IsPrintableAscii(byte)) {
      AppendPrintable(out, name[plain]);
    } else {
      AppendHexEscape(out, byte);
    }
    name.remove_prefix(plain + 1);
  }
}

void AppendRtfFileName(std::string& out, std::string_view name) {
  const size_t plain = PlainAsciiRun(name, true);
  out.append(name.substr(0, plain));
  if (plain == name.size()) return;
  name.remove_prefix(plain);
  ForEachNameChar(name, NameKind::kFileName, [&out](const NameChar& c) {
    const auto byte = static_cast<unsigned char>(c.bytes.front());
    if (c.bytes.size() == 1 && IsPrintableAscii(byte)) {
      AppendPrintable(out, c.bytes.front());
    } else if (c.decoded && c.code_point >= 0x80) {
      AppendCodePoint(out, c.code_point);
    } else {
      // A control character, or a byte that is not UTF-8 (alone: the next
      // byte is read afresh).
      AppendHexEscape(out, byte);
    }
  });
}
