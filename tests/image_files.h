// Image files built byte by byte for the mend's tests, hostile ones among
// them: PNGs (their data deflated by zlib), GIFs of any number of frames,
// and the fixed headers of the other formats the mend reads.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace image_files {

inline std::string Be32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}
inline std::string Le16(uint32_t value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }

// A zlib stream of `bytes`.
inline std::string Deflated(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), 9);
  out.resize(size);
  return out;
}

// A zlib stream of `count` zero bytes, deflated a megabyte at a time: the
// stream is about a thousandth of them.
inline std::string DeflatedZeros(uint64_t count) {
  z_stream stream{};
  deflateInit(&stream, 9);
  const std::string zeros(size_t{1} << 20, '\0');
  std::string out;
  char piece[1 << 16];
  for (uint64_t left = count;;) {
    const size_t now = left < zeros.size() ? static_cast<size_t>(left) : zeros.size();
    left -= now;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(now);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(piece);
      stream.avail_out = sizeof piece;
      deflate(&stream, flush);
      out.append(piece, sizeof piece - stream.avail_out);
    } while (stream.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&stream);
  return out;
}

inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

// A chunk: length, type, data, CRC of type and data.
inline std::string PngChunk(std::string_view type, std::string_view data) {
  std::string typed = std::string(type) + std::string(data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  return Be32(static_cast<uint32_t>(data.size())) + typed + Be32(static_cast<uint32_t>(crc));
}

// IHDR of an 8-bit RGB image.
inline std::string PngHeaderChunk(uint32_t width, uint32_t height) {
  return PngChunk("IHDR", Be32(width) + Be32(height) + std::string("\x08\x02\x00\x00\x00", 5));
}

// IDAT of an RGB image whose every row is `row` (filter byte 0 added).
inline std::string PngDataChunk(uint32_t height, std::string_view row) {
  std::string rows;
  for (uint32_t y = 0; y < height; ++y) rows += '\0' + std::string(row);
  return PngChunk("IDAT", Deflated(rows));
}

// An RGB PNG of one colour, `extra` chunks between IHDR and IDAT.
inline std::string Png(uint32_t width, uint32_t height, std::string_view extra = {}, char red = 0x40) {
  std::string row;
  for (uint32_t x = 0; x < width; ++x) row += std::string{red, 0x20, 0x10};
  return std::string(kPngSignature) + PngHeaderChunk(width, height) + std::string(extra) +
         PngDataChunk(height, row) + PngChunk("IEND", "");
}

// The header, logical screen and global colour table (black, white) of a
// GIF of width × height.
inline std::string GifScreen(uint32_t width, uint32_t height) {
  return "GIF89a" + Le16(width) + Le16(height) + std::string("\x80\x00\x00", 3) +
         std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
}

// One image of width × height at the top left, every pixel colour `index`
// (0 or 1) where it is 1 × 1: codes clear, the index, end, of three bits.
inline std::string GifImage(uint32_t width, uint32_t height, int index) {
  const char data = static_cast<char>(index == 0 ? 0x44 : 0x4C);
  return "\x2C" + Le16(0) + Le16(0) + Le16(width) + Le16(height) + std::string("\x00\x02\x02", 3) + data +
         std::string("\x01\x00", 2);
}

// A graphic control block: no transparency, no delay.
inline std::string GifControl() { return std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8); }

inline std::string GifOfFrames(size_t frames) {
  std::string gif = GifScreen(1, 1);
  for (size_t i = 0; i < frames; ++i) gif += GifImage(1, 1, static_cast<int>(i % 2));
  return gif + "\x3B";
}

}  // namespace image_files
