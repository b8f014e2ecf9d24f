#include "rtf_escape.h"

#include <cstddef>
#include <cstdint>
#include <optional>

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

struct DecodedChar {
  char32_t code_point = 0;
  size_t length = 0;
};

// The well-formed UTF-8 sequence of two to four bytes at the start of
// `bytes`, or nullopt when the bytes there do not form one (overlong forms,
// surrogates, values above U+10FFFF and cut-off sequences included).
std::optional<DecodedChar> DecodeMultiByte(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  size_t length = 0;
  char32_t code_point = 0;
  // Some leads narrow the range of the second byte: that rules out overlong
  // forms, surrogates and values above U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (byte < low || byte > high) return std::nullopt;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return DecodedChar{code_point, length};
}

}  // namespace

std::string RtfEscapeBitmapName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsPrintableAscii(byte)) {
      AppendPrintable(out, c);
    } else {
      AppendHexEscape(out, byte);
    }
  }
  return out;
}

std::string RtfEscapeFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (IsPrintableAscii(byte)) {
      AppendPrintable(out, name[i]);
      ++i;
    } else if (byte < 0x80) {  // a control character
      AppendHexEscape(out, byte);
      ++i;
    } else if (const auto decoded = DecodeMultiByte(name.substr(i))) {
      AppendCodePoint(out, decoded->code_point);
      i += decoded->length;
    } else {
      // Not UTF-8: this byte alone, then try again from the next one.
      AppendHexEscape(out, byte);
      ++i;
    }
  }
  return out;
}
