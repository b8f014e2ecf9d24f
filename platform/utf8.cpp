/*
 * Converts between UTF-8, UTF-16 and WTF-8, a UTF-8 form that also carries unpaired surrogates as
 * three bytes each. DecodeUtf8Char checks one strict UTF-8 sequence, and AppendUtf8 encodes one
 * code point. Wtf8FromUtf16 and Utf16FromWtf8 are built on these two. Bytes that are not valid
 * UTF-8 are read as Windows-1252 through FromWindows1252, which BitmapFileName also uses on
 * Windows to turn a byte name into UTF-8.
 */
#include "platform/utf8.h"

#include <array>

namespace {

// Windows-1252 for 0x80..0x9F; its five undefined slots keep their C1 code.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

std::optional<Utf8Char> DecodeUtf8Char(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // ASCII bytes stand for themselves and are one byte long.
  if (lead < 0x80) return Utf8Char{lead, 1};
  size_t length = 0;
  char32_t code_point = 0;
  // Some leads narrow the range of the second byte: that rules out overlong
  // forms, surrogates and values above U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // The lead byte fixes the length and supplies the value's high bits; leads 0x80..0xC1 and
  // 0xF5..0xFF fall through to nullopt.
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
  // A sequence cut short by the end of the input is rejected rather than read past.
  if (bytes.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (byte < low || byte > high) return std::nullopt;
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return Utf8Char{code_point, length};
}

char32_t FromWindows1252(unsigned char byte) {
  // Bytes outside 0x80..0x9F map to the code point of the same value.
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80];
  return byte;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // Three bytes cover values up to 0xFFFF, surrogates included, so 0x20AC gives E2 82 AC and an
    // unpaired 0xD800 gives ED A0 80.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string Wtf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // A high surrogate followed by a low one forms one supplementary code point: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else {
      // An unpaired surrogate takes the three bytes its value would.
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string Utf16FromWtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    // ED A0..BF followed by a continuation byte is an encoded surrogate, which DecodeUtf8Char
    // would reject, so it is checked first: ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800.
    if (byte(i) == 0xED && i + 2 < text.size() && byte(i + 1) >= 0xA0 && byte(i + 1) <= 0xBF &&
        (byte(i + 2) & 0xC0) == 0x80) {
      out.push_back(static_cast<char16_t>(0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F)));
      i += 3;
    } else if (const auto decoded = DecodeUtf8Char(text.substr(i))) {
      // Code points from 0x10000 are split into a pair: 0x1F600 - 0x10000 = 0xF600, which gives
      // 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
      if (decoded->code_point >= 0x10000) {
        const char32_t value = decoded->code_point - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(decoded->code_point));
      }
      i += decoded->length;
    } else {
      // A byte that starts no valid sequence is taken alone as Windows-1252, so a lone 0xE9
      // becomes U+00E9 and the conversion never fails.
      out.push_back(static_cast<char16_t>(FromWindows1252(byte(i))));
      ++i;
    }
  }
  return out;
}

std::string_view BitmapFileName(std::string_view name, std::string& storage) {
#ifdef _WIN32
  // Each byte is read as Windows-1252 and written as UTF-8 into storage; the returned view points
  // into storage, which must therefore outlive it.
  storage.clear();
  for (const char byte : name) AppendUtf8(storage, FromWindows1252(static_cast<unsigned char>(byte)));
  return storage;
#else
  static_cast<void>(storage);
  // On other systems the name is returned unchanged and storage is not touched.
  return name;
#endif
}
