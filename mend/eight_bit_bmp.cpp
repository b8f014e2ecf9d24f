/*
 * Writes the mend's 8-bit BMP byte by byte and reads the palettes it may draw with. Little-endian
 * helpers put and read 16- and 32-bit fields at fixed offsets. EightBitBmpBytes checks the image
 * and every size, then fills a zeroed buffer with the headers, palette and flipped rows.
 * ReadPaletteFile chooses a parser by the leading bytes, or else by the file size. Each parser
 * returns nullopt on malformed input, and ReadPaletteFile then sets one shared error text.
 */
#include "mend/eight_bit_bmp.h"

#include <charconv>

#include "model_check/bitmap_formats.h"

namespace {

// Writes the low 16 bits at `at`, low byte first; the caller ensures two bytes of room.
void PutLe16(std::string& out, size_t at, uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutLe32(std::string& out, size_t at, uint32_t value) {
  // Low half first: 0x12345678 becomes the bytes 78 56 34 12.
  PutLe16(out, at, value & 0xFFFF);
  PutLe16(out, at + 2, value >> 16);
}

uint32_t Le16(std::string_view bytes, size_t at) {
  // The caller ensures `at + 1` lies inside `bytes`.
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}

uint32_t Le32(std::string_view bytes, size_t at) { return Le16(bytes, at) | Le16(bytes, at + 2) << 16; }

// The next line of a text palette, without its line break.
std::string_view NextLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // The last line without a break leaves `text` empty, so later calls return empty lines.
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  // Also accepts lines ending CR LF.
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// "r g b" of 0 to 255 each, separated by spaces or tabs.
std::optional<Rgb> ParseRgb(std::string_view line) {
  std::array<int, 3> values{};
  const char* p = line.data();
  const char* const end = line.data() + line.size();
  for (int& value : values) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    // from_chars accepts no '+', so "-1" parses and is then refused by the range check; text after
    // the third number is ignored.
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || value < 0 || value > 255) return std::nullopt;
    p = next;
  }
  // "255 128 0" gives red 255, green 128 and blue 0.
  return Rgb{static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2])};
}

std::optional<Palette> JascPalette(std::string_view text) {
  // The first line is not checked because ReadPaletteFile matched that prefix.
  NextLine(text);  // "JASC-PAL"
  if (NextLine(text) != "0100") return std::nullopt;
  const std::string_view count_line = NextLine(text);
  size_t count = 0;
  const auto [end, error] = std::from_chars(count_line.data(), count_line.data() + count_line.size(), count);
  // The whole line must be the number, so "16 " fails; the count must be 1 to 256.
  if (error != std::errc() || end != count_line.data() + count_line.size() || count == 0 || count > kPaletteSize) {
    return std::nullopt;
  }
  Palette palette;
  for (size_t i = 0; i < count; ++i) {
    const auto colour = ParseRgb(NextLine(text));
    // Fewer colour lines than the count refuses the file.
    if (!colour) return std::nullopt;
    palette.push_back(*colour);
  }
  return palette;
}

// "RIFF" size "PAL " "data" size, then the version, the count and the
// entries as red, green, blue, flags.
std::optional<Palette> RiffPalette(std::string_view bytes) {
  // The 24 bytes run through the count field; bytes 8 to 15 must hold the two chunk tags.
  if (bytes.size() < 24 || bytes.substr(8, 8) != "PAL data") return std::nullopt;
  // The count sits at byte 22, after the 16-bit version at 20.
  const uint32_t count = Le16(bytes, 22);
  // A count of 16 needs 24 + 64 = 88 bytes; each entry's flags byte is skipped.
  if (count == 0 || count > kPaletteSize || bytes.size() < 24 + size_t{4} * count) return std::nullopt;
  Palette palette;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 24 + size_t{4} * i;
    palette.push_back({static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]),
                       static_cast<uint8_t>(bytes[at + 2])});
  }
  return palette;
}

// 256 red, green, blue triples; a 772-byte table then gives the count used.
std::optional<Palette> AdobeColourTable(std::string_view bytes) {
  size_t count = kPaletteSize;
  if (bytes.size() == 772) {
    // The extra count is stored high byte first, unlike the other formats; a zero or oversized
    // count keeps all 256.
    const uint32_t given = static_cast<uint32_t>(static_cast<uint8_t>(bytes[768])) << 8 | static_cast<uint8_t>(bytes[769]);
    if (given != 0 && given <= kPaletteSize) count = given;
  }
  Palette palette;
  // The caller passes only 768 or 772 bytes, so 256 triples are always in range.
  for (size_t i = 0; i < count; ++i) {
    palette.push_back({static_cast<uint8_t>(bytes[3 * i]), static_cast<uint8_t>(bytes[3 * i + 1]),
                       static_cast<uint8_t>(bytes[3 * i + 2])});
  }
  return palette;
}

// An 8-bit BMP's palette: after the information header, blue, green, red
// and a reserved byte per entry.
std::optional<Palette> BmpPalette(std::string_view bytes) {
  if (bytes.size() < kBmpHeaderSize) return std::nullopt;
  const uint32_t info_size = Le32(bytes, 14);
  const uint32_t bits = Le16(bytes, 28);
  // Only 8-bit images, with an information header of 40 to 124 bytes.
  if (bits != 8 || info_size < 40 || info_size > 124) return std::nullopt;
  uint32_t count = Le32(bytes, 46);
  // A colours-used field of 0 means the full 256.
  if (count == 0 || count > kPaletteSize) count = kPaletteSize;
  // Entries follow the 14-byte file header and the information header: with a 40-byte header they
  // start at 54, and 256 entries need 1078 bytes.
  const size_t start = 14 + size_t{info_size};
  if (bytes.size() < start + size_t{4} * count) return std::nullopt;
  Palette palette;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = start + size_t{4} * i;
    // The stored blue-green-red order is turned to red, green, blue.
    palette.push_back({static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                       static_cast<uint8_t>(bytes[at])});
  }
  return palette;
}

}  // namespace

std::optional<std::string> EightBitBmpBytes(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.palette.size() > kPaletteSize) return std::nullopt;
  const auto padded = PaddedWidth(image.width);
  // Each checked helper returns nullopt when a size would leave 32 bits.
  if (!padded) return std::nullopt;
  const auto pixel_bytes = Mul32(*padded, image.height);
  if (!pixel_bytes) return std::nullopt;
  const auto file_size = Add32(*pixel_bytes, kEightBitPixelOffset);
  if (!file_size) return std::nullopt;
  const size_t width = static_cast<size_t>(image.width);
  const size_t height = static_cast<size_t>(image.height);
  // There must be exactly one index per pixel.
  if (image.indexes.size() != width * height) return std::nullopt;
  for (const uint8_t index : image.indexes) {
    // Every index must name a palette entry; an empty palette with pixels fails here.
    if (index >= image.palette.size()) return std::nullopt;
  }

  // Zero-filled, so unused palette entries stay black and row padding stays zero.
  std::string out(static_cast<size_t>(*file_size), '\0');
  out[0] = 'B';
  out[1] = 'M';
  PutLe32(out, 2, static_cast<uint32_t>(*file_size));
  // bytes 6 to 9: reserved, zero
  PutLe32(out, 10, kEightBitPixelOffset);
  PutLe32(out, 14, 40);  // information header size
  PutLe32(out, 18, static_cast<uint32_t>(image.width));
  PutLe32(out, 22, static_cast<uint32_t>(image.height));  // positive: bottom up
  PutLe16(out, 26, 1);                                    // planes
  PutLe16(out, 28, 8);                                    // bits per pixel
  PutLe32(out, 30, 0);                                    // no compression
  PutLe32(out, 34, static_cast<uint32_t>(*pixel_bytes));
  PutLe32(out, 38, 2835);  // 72 dots per inch, as metres
  PutLe32(out, 42, 2835);
  // Always 256, because every entry is present in the file, unused ones as zeros.
  PutLe32(out, 46, kPaletteSize);  // colours used: all 256 entries
  PutLe32(out, 50, 0);             // important colours: all
  for (size_t i = 0; i < image.palette.size(); ++i) {
    const size_t at = kBmpHeaderSize + 4 * i;
    out[at] = static_cast<char>(image.palette[i].blue);
    out[at + 1] = static_cast<char>(image.palette[i].green);
    out[at + 2] = static_cast<char>(image.palette[i].red);
  }
  const size_t row_bytes = static_cast<size_t>(*padded);
  for (size_t row = 0; row < height; ++row) {
    const uint8_t* from = image.indexes.data() + row * width;
    // Rows are reversed: with height 3, image row 0 is written as file row 2.
    char* to = out.data() + kEightBitPixelOffset + (height - 1 - row) * row_bytes;
    for (size_t x = 0; x < width; ++x) to[x] = static_cast<char>(from[x]);
  }
  return out;
}

std::optional<Palette> ReadPaletteFile(std::string_view bytes, std::string& error) {
  std::optional<Palette> palette;
  if (bytes.starts_with("JASC-PAL")) {
    palette = JascPalette(bytes);
  } else if (bytes.starts_with("RIFF")) {
    palette = RiffPalette(bytes);
  } else if (bytes.starts_with("BM")) {
    palette = BmpPalette(bytes);
  } else if (bytes.size() == 768 || bytes.size() == 772) {
    palette = AdobeColourTable(bytes);
  }
  // Every kind of failure gives this same message.
  if (!palette) error = "neither an 8-bit BMP, a JASC or RIFF palette nor a 768-byte colour table";
  return palette;
}
