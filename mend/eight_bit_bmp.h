// The one bitmap form the mend writes, built here byte by byte: an
// uncompressed 8-bit BMP with a 40-byte information header, 256 palette
// entries (those not used black), pixel data at byte 1078, rows bottom up.
// And the palettes a user may hand the mend to draw with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kPaletteSize = 256;
inline constexpr int32_t kEightBitPixelOffset = 1078;

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Up to 256 colours, in palette order.
using Palette = std::vector<Rgb>;

// An image of palette indexes: `indexes` holds `width` × `height` of them,
// the top row first.
struct IndexedImage {
  int32_t width = 0;
  int32_t height = 0;
  Palette palette;
  std::vector<uint8_t> indexes;
};

// The file's bytes; nullopt when the image is empty, its palette holds more
// than 256 colours or an index past it, or a size leaves 32 bits.
std::optional<std::string> EightBitBmpBytes(const IndexedImage& image);

// The palette a file holds: an 8-bit BMP's (its colours used, else 256), a
// JASC or a Microsoft (RIFF) palette, or a 768-byte Adobe colour table
// (772 with its count). nullopt with `error` set when it is none of them.
std::optional<Palette> ReadPaletteFile(std::string_view bytes, std::string& error);
