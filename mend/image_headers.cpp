#include "mend/image_headers.h"

#include <array>

#include "facts/bitmap_reasons.h"

namespace {

// Fields past the end of the bytes read as zero; each reader below checks
// the length it needs before it trusts one.
uint32_t U8(std::string_view bytes, size_t at) { return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0; }
uint32_t Le16(std::string_view bytes, size_t at) { return U8(bytes, at) | U8(bytes, at + 1) << 8; }
uint32_t Le32(std::string_view bytes, size_t at) { return Le16(bytes, at) | Le16(bytes, at + 2) << 16; }
uint32_t Be16(std::string_view bytes, size_t at) { return U8(bytes, at) << 8 | U8(bytes, at + 1); }
uint32_t Be32(std::string_view bytes, size_t at) { return Be16(bytes, at) << 16 | Be16(bytes, at + 2); }

// Whether `count` bytes from `at` lie inside the bytes.
bool Fits(std::string_view bytes, size_t at, uint64_t count) {
  return at <= bytes.size() && count <= bytes.size() - at;
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

// The CRC-32 of PNG chunks: reflected, polynomial 0xEDB88320.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

uint32_t Crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (const char byte : bytes) c = kCrcTable[(c ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFF;
}

// A chunk the decoder cannot do without (its type's first letter upper
// case) stops it when its CRC fails; others it passes over.
bool CriticalChunkDamaged(std::string_view type, std::string_view chunk) {
  const bool critical = (static_cast<uint8_t>(type[0]) & 0x20) == 0;
  return critical && Crc32(chunk.substr(4, chunk.size() - 8)) != Be32(chunk, chunk.size() - 4);
}

// A PNG's chunks from the first on, each `visit(type, chunk)` with the whole
// chunk (length, type, data, CRC), up to IEND; false when the bytes stop
// first.
template <typename Visit>
bool WalkPng(std::string_view bytes, Visit visit) {
  size_t at = kPngSignature.size();
  for (;;) {
    if (!Fits(bytes, at, 8)) return false;
    const uint32_t length = Be32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    const uint64_t whole = uint64_t{length} + 12;
    if (!Fits(bytes, at, whole)) return false;
    visit(type, bytes.substr(at, static_cast<size_t>(whole)));
    if (type == "IEND") return true;
    at += static_cast<size_t>(whole);
  }
}

ImageHeader PngHeader(std::string_view bytes) {
  ImageHeader header;
  // signature, then IHDR: length 13, "IHDR", width, height, ...
  if (Fits(bytes, 0, 24) && Be32(bytes, 8) == 13 && bytes.substr(12, 4) == "IHDR") {
    header.width = Be32(bytes, 16);
    header.height = Be32(bytes, 20);
  }
  header.ends_early = !WalkPng(bytes, [&header](std::string_view type, std::string_view chunk) {
    header.damaged = header.damaged || CriticalChunkDamaged(type, chunk);
  });
  return header;
}

// Where a run of GIF data sub-blocks from `at` ends, past its zero-length
// terminator; nullopt when the bytes stop first.
std::optional<size_t> SkipGifSubBlocks(std::string_view bytes, size_t at) {
  for (;;) {
    if (!Fits(bytes, at, 1)) return std::nullopt;
    const size_t size = U8(bytes, at);
    at += 1 + size;
    if (size == 0) return at;
  }
}

size_t GifColourTableBytes(uint32_t packed) { return (packed & 0x80) != 0 ? size_t{3} << ((packed & 7) + 1) : 0; }

// A GIF's parts up to the end of its first image, as offsets into its bytes.
struct GifParts {
  size_t screen_end = 0;  // header, logical screen and global colour table
  size_t control = 0, control_end = 0;  // the graphic control block before the image; empty when none
  size_t image = 0, image_end = 0;      // the image descriptor to its data's terminator; empty when none
  bool ends_early = false;
};

GifParts WalkGif(std::string_view bytes) {
  GifParts parts;
  // header "GIF89a", then the logical screen: width, height, packed, background, aspect
  if (!Fits(bytes, 0, 13)) {
    parts.ends_early = true;
    return parts;
  }
  size_t at = 13 + GifColourTableBytes(U8(bytes, 10));
  parts.screen_end = at;
  for (;;) {
    if (!Fits(bytes, at, 1)) {
      parts.ends_early = true;
      return parts;
    }
    const uint32_t introducer = U8(bytes, at);
    if (introducer == 0x3B) return parts;  // the trailer: no image at all
    if (introducer == 0x21) {              // an extension: label, then sub-blocks
      const auto end = SkipGifSubBlocks(bytes, at + 2);
      if (!end) {
        parts.ends_early = true;
        return parts;
      }
      if (U8(bytes, at + 1) == 0xF9) {
        parts.control = at;
        parts.control_end = *end;
      }
      at = *end;
      continue;
    }
    if (introducer != 0x2C) {
      ++at;  // a stray byte between blocks, which decoders pass over
      continue;
    }
    // the image descriptor: left, top, width, height, packed; then its
    // colour table, the LZW minimum code size and the data sub-blocks
    if (!Fits(bytes, at, 10)) {
      parts.ends_early = true;
      return parts;
    }
    const size_t data = at + 10 + GifColourTableBytes(U8(bytes, at + 9)) + 1;
    const auto end = SkipGifSubBlocks(bytes, data);
    if (!end) {
      parts.ends_early = true;
      return parts;
    }
    parts.image = at;
    parts.image_end = *end;
    return parts;
  }
}

ImageHeader GifHeader(std::string_view bytes) {
  ImageHeader header;
  const GifParts parts = WalkGif(bytes);
  header.ends_early = parts.ends_early;
  if (parts.image_end != 0) {
    header.width = Le16(bytes, parts.image + 5);
    header.height = Le16(bytes, parts.image + 7);
  }
  return header;
}

ImageHeader BmpHeader(std::string_view bytes) {
  ImageHeader header;
  // file header: type, file size, reserved, pixel offset; then the
  // information header: its size, and in a 12-byte one 16-bit fields
  if (!Fits(bytes, 0, 26)) {
    header.ends_early = true;
    return header;
  }
  const uint32_t pixel_offset = Le32(bytes, 10);
  const uint32_t info_size = Le32(bytes, 14);
  const bool core = info_size == 12;
  if (!core && !Fits(bytes, 0, 34)) {
    header.ends_early = true;
    return header;
  }
  const int64_t width = core ? int64_t{Le16(bytes, 18)} : int64_t{static_cast<int32_t>(Le32(bytes, 18))};
  const int64_t height = core ? int64_t{Le16(bytes, 20)} : int64_t{static_cast<int32_t>(Le32(bytes, 22))};
  const uint32_t bits = core ? Le16(bytes, 24) : Le16(bytes, 28);
  const uint32_t compression = core ? 0 : Le32(bytes, 30);
  // A negative height runs top down; a negative width is no image, which
  // the decoder says.
  if (width < 0) return header;
  header.width = width;
  header.height = height < 0 ? -height : height;
  // Pixels stored as they are (no compression, or bit fields) have a length
  // the header gives; compressed ones end where their data says.
  const bool plain = compression == 0 || compression == 3 || compression == 6;
  if (plain && bits != 0 && bits <= 64 && *header.width <= kMaxImageSide && *header.height <= kMaxImageSide) {
    const uint64_t row_bytes = (static_cast<uint64_t>(*header.width) * bits + 31) / 32 * 4;
    header.ends_early = !Fits(bytes, 0, uint64_t{pixel_offset} + row_bytes * static_cast<uint64_t>(*header.height));
  }
  return header;
}

ImageHeader TgaHeader(std::string_view bytes) {
  ImageHeader header;
  // id length, colour map type, image type, colour map first entry, length,
  // entry size, x and y origin, width, height, bits per pixel, descriptor
  if (!Fits(bytes, 0, 18)) {
    header.ends_early = true;
    return header;
  }
  const uint32_t id_length = U8(bytes, 0);
  const uint32_t colour_map_type = U8(bytes, 1);
  const uint32_t image_type = U8(bytes, 2);
  const uint32_t colour_map_length = Le16(bytes, 5);
  const uint32_t colour_map_bits = U8(bytes, 7);
  header.width = Le16(bytes, 12);
  header.height = Le16(bytes, 14);
  const uint32_t bits = U8(bytes, 16);
  // Types 1 to 3 hold their pixels uncompressed.
  if (image_type >= 1 && image_type <= 3) {
    const uint64_t colour_map = colour_map_type == 1 ? uint64_t{colour_map_length} * ((colour_map_bits + 7) / 8) : 0;
    const uint64_t pixels =
        static_cast<uint64_t>(*header.width) * static_cast<uint64_t>(*header.height) * ((bits + 7) / 8);
    header.ends_early = !Fits(bytes, 0, 18 + uint64_t{id_length} + colour_map + pixels);
  }
  return header;
}

ImageHeader PcxHeader(std::string_view bytes) {
  ImageHeader header;
  // manufacturer, version, encoding, bits per pixel, xmin, ymin, xmax, ymax
  const int64_t x_min = Le16(bytes, 4);
  const int64_t y_min = Le16(bytes, 6);
  const int64_t x_max = Le16(bytes, 8);
  const int64_t y_max = Le16(bytes, 10);
  if (x_max >= x_min && y_max >= y_min) {
    header.width = x_max - x_min + 1;
    header.height = y_max - y_min + 1;
  }
  return header;
}

bool IsJpegFrameMarker(uint32_t marker) {
  // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC)
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageHeader JpegHeader(std::string_view bytes) {
  ImageHeader header;
  size_t at = 2;  // past SOI
  for (;;) {
    if (!Fits(bytes, at, 1)) {
      header.ends_early = true;
      return header;
    }
    if (U8(bytes, at) != 0xFF) return header;  // not a marker: the decoder judges
    while (Fits(bytes, at, 1) && U8(bytes, at) == 0xFF) ++at;  // fill bytes
    if (!Fits(bytes, at, 1)) {
      header.ends_early = true;
      return header;
    }
    const uint32_t marker = U8(bytes, at++);
    if (marker == 0xD9) return header;  // EOI
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (!Fits(bytes, at, 2)) {
      header.ends_early = true;
      return header;
    }
    const uint32_t length = Be16(bytes, at);
    if (length < 2) return header;
    if (!Fits(bytes, at, length)) {
      header.ends_early = true;
      return header;
    }
    // a frame header: length, precision, height (0: given later), width
    if (IsJpegFrameMarker(marker) && length >= 7 && !header.width) {
      header.width = Be16(bytes, at + 5);
      if (const uint32_t height = Be16(bytes, at + 3); height != 0) header.height = height;
    }
    at += length;
    if (marker != 0xDA) continue;
    // After a scan header, its entropy-coded data, to the next marker that
    // is not a restart: 0xFF 0x00 is a byte of data.
    for (;;) {
      const size_t found = bytes.find('\xFF', at);
      if (found == std::string_view::npos || !Fits(bytes, found, 2)) {
        header.ends_early = true;
        return header;
      }
      const uint32_t next = U8(bytes, found + 1);
      at = found + 1;
      if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) continue;
      at = found;
      break;
    }
  }
}

ImageHeader TiffHeader(std::string_view bytes) {
  ImageHeader header;
  // byte order, 42, the first directory's offset; there, the number of
  // entries and each entry: tag, type, count, value
  const bool little = bytes.starts_with("II");
  const auto u16 = [&](size_t at) { return little ? Le16(bytes, at) : Be16(bytes, at); };
  const auto u32 = [&](size_t at) { return little ? Le32(bytes, at) : Be32(bytes, at); };
  const uint32_t directory = u32(4);
  if (!Fits(bytes, directory, 2)) {
    header.ends_early = true;
    return header;
  }
  const uint32_t entries = u16(directory);
  if (!Fits(bytes, directory + 2, uint64_t{entries} * 12)) {
    header.ends_early = true;
    return header;
  }
  constexpr uint32_t kImageWidth = 256;
  constexpr uint32_t kImageLength = 257;
  constexpr uint32_t kShort = 3;
  constexpr uint32_t kLong = 4;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + size_t{12} * i;
    const uint32_t tag = u16(entry);
    const uint32_t type = u16(entry + 2);
    if ((tag != kImageWidth && tag != kImageLength) || u32(entry + 4) != 1) continue;
    if (type != kShort && type != kLong) continue;
    const int64_t value = type == kShort ? u16(entry + 8) : u32(entry + 8);
    (tag == kImageWidth ? header.width : header.height) = value;
  }
  return header;
}

std::string Sized(int64_t value, const char* what, int64_t at_most) {
  return WithThousands(value) + " pixels " + what + "; at most " + WithThousands(at_most);
}

}  // namespace

ImageHeader ReadImageHeader(std::string_view bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return PngHeader(bytes);
    case ImageFormat::kGif: return GifHeader(bytes);
    case ImageFormat::kBmp: return BmpHeader(bytes);
    case ImageFormat::kTga: return TgaHeader(bytes);
    case ImageFormat::kPcx: return PcxHeader(bytes);
    case ImageFormat::kJpeg: return JpegHeader(bytes);
    case ImageFormat::kTiff: return TiffHeader(bytes);
  }
  return {};
}

std::optional<std::string> HeaderRefusal(const ImageHeader& header) {
  if (header.width == 0) return "0 pixels wide; at least 1";
  if (header.height == 0) return "0 pixels high; at least 1";
  if (header.width > kMaxImageSide) return Sized(*header.width, "wide", kMaxImageSide);
  if (header.height > kMaxImageSide) return Sized(*header.height, "high", kMaxImageSide);
  if (header.width && header.height && *header.width * *header.height > kMaxImagePixels) {
    return WithThousands(*header.width) + " × " + WithThousands(*header.height) + " pixels; at most " +
           WithThousands(kMaxImagePixels) + " in all";
  }
  if (header.ends_early) return "the file ends early";
  if (header.damaged) return "the file is damaged";
  return std::nullopt;
}

std::optional<std::string> PixelBytesOnly(std::string_view bytes, ImageFormat format) {
  if (format == ImageFormat::kPng) {
    std::string kept(kPngSignature);
    WalkPng(bytes, [&kept](std::string_view type, std::string_view chunk) {
      if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND") kept += chunk;
    });
    return kept;
  }
  if (format == ImageFormat::kGif) {
    const GifParts parts = WalkGif(bytes);
    std::string kept(bytes.substr(0, parts.screen_end));
    if (parts.control_end != 0) kept += bytes.substr(parts.control, parts.control_end - parts.control);
    if (parts.image_end != 0) kept += bytes.substr(parts.image, parts.image_end - parts.image);
    kept += '\x3B';
    return kept;
  }
  return std::nullopt;
}
