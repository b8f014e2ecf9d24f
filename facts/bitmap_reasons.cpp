/*
 * Explains in words why a bitmap file the header tests rejected fits neither form.
 * InvalidBitmapRules first handles an unreadable read, then a read that FormOf now takes as BMP or
 * PBMP, then an empty file. A file starting "BM" or "PBMP" is then checked rule by rule against
 * its parsed fields, each broken rule adding one FailedRule with the numbers. Any other file is
 * named by a known magic, as text, or by its first bytes. The overload taking a path may also read
 * the file's tail to spot a TGA footer, and ReasonText joins the parts into one line.
 */
#include "facts/bitmap_reasons.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf8.h"

namespace {

using Rules = std::vector<FailedRule>;

// Singular only for exactly one: Bytes(1) gives "1 byte", Bytes(1500) gives "1,500 bytes".
std::string Bytes(int64_t count) { return WithThousands(count) + (count == 1 ? " byte" : " bytes"); }

// Names the header by its size field, with 16 and 64 both read as OS/2 2.x; any other size, such
// as 200, reads "header of 200 bytes".
std::string HeaderKind(int32_t info_size) {
  switch (info_size) {
    case 12: return "OS/2 header (12 bytes)";
    case 16:
    case 64: return "OS/2 2.x header (" + std::to_string(info_size) + " bytes)";
    case 52: return "V2 header (52 bytes)";
    case 56: return "V3 header (56 bytes)";
    case 108: return "V4 header (108 bytes)";
    case 124: return "V5 header (124 bytes)";
    default: return "header of " + Bytes(info_size);
  }
}

// Reached only for a nonzero compression; a code with no name, such as 9, reads "compression type
// 9".
std::string Compression(int32_t compression) {
  switch (compression) {
    case 1: return "RLE8-compressed";
    case 2: return "RLE4-compressed";
    case 3: return "BITFIELDS-coded";
    case 4: return "JPEG-compressed";
    case 5: return "PNG-compressed";
    case 6: return "ALPHABITFIELDS-coded";
    default: return "compression type " + std::to_string(compression);
  }
}

// The BMP rules of BmpHeaderIsValid, each in words.
Rules BmpRules(const BitmapHeaderRead& read) {
  const uint8_t* h = read.header.data();
  const int64_t size = read.size_on_disk;

  const auto [type, file_size, pixel_offset, info_size, width, height, planes, bits_per_pixel, compression,
              colours_used, important_colours] = ReadBmpFields(h);
  // A colours_used of 0 counts as a full 256-entry palette, both for the colour limit and for the
  // expected pixel offset.
  const int32_t colours = colours_used == 0 ? 256 : colours_used;

  Rules failed;
  // Header size: a file cut off before the field says so plainly.
  if (info_size != 40) {
    // With fewer than 18 bytes read, the size field was not fully read, so the message compares
    // the file's length with the 54 bytes a BMP header takes.
    failed.push_back({HeaderRule::kBmpHeaderSize, read.bytes_read < 18
                                                      ? "file is " + Bytes(size) + "; a BMP header needs 54"
                                                      : HeaderKind(info_size) + "; needs the 40-byte header"});
  }
  if (bits_per_pixel != 8) {
    failed.push_back(
        {HeaderRule::kBmpBitsPerPixel, std::to_string(bits_per_pixel) + " bits per pixel; needs 8 with a palette"});
  }
  if (compression != 0) {
    failed.push_back({HeaderRule::kBmpCompression, Compression(compression) + "; needs uncompressed"});
  }
  if (planes != 1) failed.push_back({HeaderRule::kBmpPlanes, std::to_string(planes) + " planes; needs 1"});
  // Only an explicit count above 256 fails here; a 0 has already become 256.
  if (colours >= 257) {
    failed.push_back({HeaderRule::kBmpColoursUsed, WithThousands(colours) + " palette colours; needs at most 256"});
  }
  if (important_colours >= 257) {
    failed.push_back({HeaderRule::kBmpImportantColours,
                      WithThousands(important_colours) + " important colours; needs at most 256"});
  }
  // Pixel offset: right after the 54 header bytes and the palette.
  const auto palette = Mul32(colours, 4);
  // The pixels are expected at 54 plus 4 bytes per palette entry, so 256 colours give 1078; when
  // Mul32 or Add32 gives no value, the palette itself is reported as too large.
  const auto expected_offset = palette ? Add32(*palette, 54) : std::nullopt;
  if (!expected_offset) {
    failed.push_back(
        {HeaderRule::kBmpPixelOffset, "a palette of " + WithThousands(colours) + " colours cannot fit a file"});
  } else if (pixel_offset != *expected_offset) {
    failed.push_back({HeaderRule::kBmpPixelOffset, "pixel data at byte " + WithThousands(pixel_offset) + "; a " +
                                                       WithThousands(colours) + "-colour palette puts it at " +
                                                       WithThousands(*expected_offset)});
  }
  // A size above INT32_MAX cannot equal the 32-bit size field, so it is reported on its own rather
  // than compared.
  if (size > INT32_MAX) {
    failed.push_back({HeaderRule::kBmpFileSize, "file is " + Bytes(size) + "; larger than a BMP can say"});
  } else if (file_size != size) {
    failed.push_back({HeaderRule::kBmpFileSize, "header gives the file size as " + WithThousands(file_size) +
                                                    "; the file is " + Bytes(size)});
  }
  // Data size: every padded row after the pixel offset.
  const auto padded = PaddedWidth(width);
  const auto pixels = padded ? Mul32(*padded, height) : std::nullopt;
  const auto data_end = pixels ? Add32(*pixels, pixel_offset) : std::nullopt;
  // The pixel data may end before the file does, but not after it; a product or sum that gives no
  // value is reported as an image too large.
  if (!data_end) {
    failed.push_back({HeaderRule::kBmpDataSize,
                      "a " + WithThousands(width) + " x " + WithThousands(height) + " image is too large"});
  } else if (*data_end > size) {
    failed.push_back(
        {HeaderRule::kBmpDataSize, "file is " + Bytes(size) + "; its header needs " + WithThousands(*data_end)});
  }
  return failed;
}

// Always four bytes: printable ASCII is kept and any other byte shows as '.'. It is used both to
// quote a tag and to match "WEBP".
std::string TagText(const uint8_t* p) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(p[i]);
    text += c >= 0x20 && c < 0x7f ? c : '.';
  }
  return text;
}

// The tag in quotes, as a reason names it.
std::string QuotedTag(const uint8_t* p) {
  std::string text = "\"";
  text += TagText(p);
  text += '"';
  return text;
}

// The PBMP rules of PbmpHeaderIsValid, each in words.
Rules PbmpRules(const BitmapHeaderRead& read) {
  const uint8_t* h = read.header.data();
  const int64_t size = read.size_on_disk;

  const auto [file_tag, length, header_tag, header_length, value_16, width, height, value_28, value_32, data_tag,
              data_size] = ReadPbmpFields(h);

  Rules failed;
  // The block's length is its own only when the tag says it is there.
  if (header_tag != kTagHead) {
    // Under 12 bytes read, the tag at byte 8 was cut off, so the file's size is named instead of a
    // tag.
    failed.push_back({HeaderRule::kPbmpHeadBlock,
                      read.bytes_read < 12 ? "file is " + Bytes(size) + "; a PBMP header needs 44"
                                           : QuotedTag(h + 8) + " at byte 8; needs the \"head\" block"});
  } else if (header_length != 20) {
    failed.push_back({HeaderRule::kPbmpHeadBlock, "\"head\" block of " + Bytes(header_length) + "; needs 20"});
  }
  if (value_16 != 2) {
    failed.push_back({HeaderRule::kPbmpValue16, "value " + std::to_string(value_16) + " at byte 16; needs 2"});
  }
  if (value_28 != 8 || value_32 != 8) {
    failed.push_back({HeaderRule::kPbmpValues28And32, "values " + std::to_string(value_28) + " and " +
                                                          std::to_string(value_32) +
                                                          " at bytes 28 and 32; need 8 and 8"});
  }
  if (data_tag != kTagData) {
    failed.push_back({HeaderRule::kPbmpDataTag, QuotedTag(h + 36) + " at byte 36; needs the \"data\" block"});
  }
  // Unlike a BMP's data, which may be followed by more bytes, a PBMP's data size must equal the
  // padded image size exactly.
  const auto padded = PaddedWidth(width);
  const auto pixels = padded ? Mul32(*padded, height) : std::nullopt;
  if (!pixels) {
    failed.push_back({HeaderRule::kPbmpDataSize,
                      "a " + WithThousands(width) + " x " + WithThousands(height) + " image is too large"});
  } else if (*pixels != data_size) {
    failed.push_back({HeaderRule::kPbmpDataSize, "data size " + WithThousands(data_size) + "; a " +
                                                     WithThousands(width) + " x " + WithThousands(height) +
                                                     " image needs " + WithThousands(*pixels) + " (rows of " +
                                                     WithThousands(*padded) + " bytes)"});
  }
  // The length field must be data_size + 32 and the file data_size + 56; data of 30 bytes needs
  // length 62 and an 86-byte file. When a sum gives no value, the length message drops its "= n"
  // and the size message names the formula.
  const auto expected_length = Add32(data_size, 32);
  if (!expected_length || length != *expected_length) {
    failed.push_back({HeaderRule::kPbmpLength, "length field " + WithThousands(length) + "; needs the data size + 32" +
                                                   (expected_length ? " = " + WithThousands(*expected_length)
                                                                    : std::string())});
  }
  const auto expected_size = Add32(data_size, 56);
  if (!expected_size || *expected_size != size) {
    failed.push_back({HeaderRule::kPbmpFileSize, "file is " + Bytes(size) + "; its header needs " +
                                                     (expected_size ? WithThousands(*expected_size)
                                                                    : "the data size + 56")});
  }
  return failed;
}

// False whenever fewer bytes were read than the magic holds, so a short file never matches on
// bytes it lacks.
bool StartsWith(const BitmapHeaderRead& read, std::string_view magic) {
  if (read.bytes_read < magic.size()) return false;
  for (size_t i = 0; i < magic.size(); ++i) {
    if (read.header[i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

// Text as far as it was read: printable ASCII, tabs and line ends, or
// UTF-8 (a character cut off by the end of the read counts as text).
bool LooksLikeText(const BitmapHeaderRead& read) {
  // Only the bytes actually read are judged, not the whole header buffer.
  const std::string_view bytes(reinterpret_cast<const char*>(read.header.data()), read.bytes_read);
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      const auto decoded = DecodeUtf8Char(bytes.substr(i));
      // Bytes that are not valid UTF-8 still pass only when fewer than 4 remain and the read
      // filled the whole header buffer, since the read's end may have split one character.
      if (!decoded) return bytes.size() - i < 4 && read.bytes_read == kBmpHeaderSize;
      i += decoded->length;
      continue;
    }
    // Control characters other than tab and line ends, and DEL below, make the file count as
    // binary.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0x7f) return false;
    ++i;
  }
  return true;
}

// What a file is by its first bytes, for the common image formats.
std::optional<std::string_view> KnownFormat(const BitmapHeaderRead& read) {
  const auto& h = read.header;
  if (StartsWith(read, "\x89PNG")) return "a PNG image";
  if (StartsWith(read, "\xFF\xD8\xFF")) return "a JPEG image";
  if (StartsWith(read, "GIF87a") || StartsWith(read, "GIF89a")) return "a GIF image";
  // These magics hold a zero byte, so each view is given its length; a plain literal would stop at
  // the zero.
  if (StartsWith(read, std::string_view("II*\0", 4)) || StartsWith(read, std::string_view("MM\0*", 4))) {
    return "a TIFF image";
  }
  if (StartsWith(read, "DDS ")) return "a DDS texture";
  if (StartsWith(read, "8BPS")) return "a Photoshop image";
  // The form tag sits at byte 8 after the RIFF tag, so 12 bytes must have been read.
  if (StartsWith(read, "RIFF") && read.bytes_read >= 12 && TagText(h.data() + 8) == "WEBP") return "a WebP image";
  // PCX: its marker byte, a known version, run-length coding 0 or 1, and a
  // bit depth a PCX can have.
  if (read.bytes_read >= 4 && h[0] == 0x0A && (h[1] <= 5 && h[1] != 1) && h[2] <= 1 &&
      (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8)) {
    return "a PCX image";
  }
  return std::nullopt;
}

// Shows up to the first 8 bytes as hex pairs separated by spaces.
std::string StartBytes(const BitmapHeaderRead& read) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < read.bytes_read && i < kShown; ++i) {
    if (i != 0) text += ' ';
    // High nibble first, then low, so a byte 0xAB shows as "AB".
    text += kHex[read.header[i] >> 4];
    text += kHex[read.header[i] & 0xF];
  }
  if (read.size_on_disk > static_cast<int64_t>(kShown)) text += " \xE2\x80\xA6";  // an ellipsis
  return text;
}

// Added to every named-format and text reason, as in "a GIF image, not a BMP or PBMP".
constexpr std::string_view kNeitherForm = ", not a BMP or PBMP";

// A TGA file ends in a footer that names it.
bool HasTgaFooter(const BitmapHeaderRead& read, const std::string& path, FileSystem& fs) {
  constexpr std::string_view kSignature("TRUEVISION-XFILE.\0", 18);
  constexpr int64_t kFooterSize = 26;
  // Files shorter than the footer, files that will not open, and short reads all count as having
  // no footer.
  if (read.size_on_disk < kFooterSize) return false;
  int error = 0;
  const auto file = fs.OpenRegularFile(path, error);
  if (!file) return false;
  std::array<char, kFooterSize> footer{};
  // The offset cannot be negative, since the size was checked against kFooterSize first.
  const auto got = file->ReadAt(static_cast<uint64_t>(read.size_on_disk - kFooterSize), footer.data(), footer.size());
  // The signature is compared with the footer's bytes from offset 8 onward.
  return got && *got == footer.size() && std::string_view(footer.data() + 8, kSignature.size()) == kSignature;
}

}  // namespace

std::string WithThousands(int64_t value) {
  const bool negative = value < 0;
  // Digits of the magnitude, without negating INT64_MIN.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  int count = 0;
  // Digits go in least significant first, with a comma before each further group of three; for
  // 1234567 the digits build as "765,432,1".
  do {
    if (count != 0 && count % 3 == 0) digits += ',';
    digits += static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++count;
  } while (magnitude != 0);
  // The sign is added last so that the reversal puts it first: -4150 builds "051,4-" and returns
  // "-4,150".
  if (negative) digits += '-';
  return std::string(digits.rbegin(), digits.rend());
}

// Every path returns at least one part.
std::vector<FailedRule> InvalidBitmapRules(const BitmapHeaderRead& read) {
  const auto one = [](HeaderRule rule, std::string text) { return Rules{{rule, std::move(text)}}; };
  if (!read.readable) return one(HeaderRule::kUnreadable, "the file cannot be read");
  // A read that FormOf now takes as either form gets the single changed-to rule, not rule-by-rule
  // reasons.
  switch (FormOf(read)) {
    case BitmapForm::kBmp:
      return one(HeaderRule::kChangedToBmp, ChangedRuleText(HeaderRule::kChangedToBmp, false));
    case BitmapForm::kPbmp:
      return one(HeaderRule::kChangedToPbmp, ChangedRuleText(HeaderRule::kChangedToPbmp, false));
    case BitmapForm::kNeither: break;
  }
  // Caught before the magic tests, which would otherwise end in the start-bytes message with no
  // bytes to show.
  if (read.size_on_disk == 0) return one(HeaderRule::kNotABitmap, "empty file (0 bytes)");
  // The leading magic alone picks the rule set; the format, text and start-bytes fallbacks are
  // only for files with neither magic.
  if (StartsWith(read, "BM")) return BmpRules(read);
  if (StartsWith(read, "PBMP")) return PbmpRules(read);
  if (const auto format = KnownFormat(read)) {
    return one(HeaderRule::kNotABitmap, std::string(*format) + std::string(kNeitherForm));
  }
  if (LooksLikeText(read)) return one(HeaderRule::kNotABitmap, "a text file" + std::string(kNeitherForm));
  return one(HeaderRule::kNotABitmap, "not a BMP or PBMP (starts with " + StartBytes(read) + ")");
}

std::vector<FailedRule> InvalidBitmapRules(const BitmapHeaderRead& read, const std::string& path, FileSystem& fs) {
  // The footer read opens the file, so it is tried only for a readable file with no BM or PBMP
  // magic and no known format; a found footer returns before the one-argument overload runs.
  if (read.readable && !StartsWith(read, "BM") && !StartsWith(read, "PBMP") && !KnownFormat(read) &&
      HasTgaFooter(read, path, fs)) {
    return {{HeaderRule::kNotABitmap, "a TGA image" + std::string(kNeitherForm)}};
  }
  return InvalidBitmapRules(read);
}

std::string ReasonText(const std::vector<FailedRule>& rules) {
  std::string text;
  for (const FailedRule& failed : rules) {
    // "; also: " goes between parts and never before the first, so an empty rule list gives an
    // empty string.
    if (!text.empty()) text += "; also: ";
    text += failed.text;
  }
  return text;
}

std::string InvalidBitmapReason(const BitmapHeaderRead& read) { return ReasonText(InvalidBitmapRules(read)); }

std::string InvalidBitmapReason(const BitmapHeaderRead& read, const std::string& path, FileSystem& fs) {
  return ReasonText(InvalidBitmapRules(read, path, fs));
}
