// The two accepted bitmap forms: an uncompressed 8-bit palette BMP and a
// "Phoenix Bitmap" (PBMP). Each test reads a fixed header and compares it
// with the file's size on disk; pixels are never read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class FileSystem;

inline constexpr size_t kBmpHeaderSize = 54;
inline constexpr size_t kPbmpHeaderSize = 44;

// Fields are little-endian and signed at their own width.
int32_t ReadLe16s(const uint8_t* p);
int32_t ReadLe32s(const uint8_t* p);

inline constexpr int32_t kTypeBM = 19778;        // "BM"
inline constexpr int32_t kTagPBMP = 0x504D4250;  // "PBMP"
inline constexpr int32_t kTagHead = 0x64616568;  // "head"
inline constexpr int32_t kTagData = 0x61746164;  // "data"

// The fields of a BMP header (the file header and the 40-byte info header)
// as its rules read them, in the header's order; the reserved words, the
// image size and the resolutions are not read.
struct BmpHeaderFields {
  int32_t type, file_size, pixel_offset, info_size, width, height, planes, bits_per_pixel, compression,
      colours_used, important_colours;
};
BmpHeaderFields ReadBmpFields(const uint8_t* header);

// The fields of a PBMP header, in its order.
struct PbmpHeaderFields {
  int32_t file_tag, length, header_tag, header_length, value_16, width, height, value_28, value_32, data_tag,
      data_size;
};
PbmpHeaderFields ReadPbmpFields(const uint8_t* header);

// Signed 32-bit sum and product; nullopt when the result leaves the range.
std::optional<int32_t> Add32(int32_t a, int32_t b);
std::optional<int32_t> Mul32(int32_t a, int32_t b);

// Width rounded up to a multiple of 4 (remainder taken with the width's
// sign); nullopt on overflow.
std::optional<int32_t> PaddedWidth(int32_t width);

// The rules alone, on a header already read (zero-padded) and a size on disk.
bool BmpHeaderIsValid(const std::array<uint8_t, kBmpHeaderSize>& header, int64_t size_on_disk);
bool PbmpHeaderIsValid(const std::array<uint8_t, kPbmpHeaderSize>& header, int64_t size_on_disk);

// The tests on a file: false whenever the file cannot be read or sized. The
// check asks TestBitmapForms below; these two are the reference forms it is
// tested and fuzzed against.
bool IsValidBmp(const std::string& path, FileSystem& fs);
bool IsPhoenixBmp(const std::string& path, FileSystem& fs);

// What the two tests read of one file: the first 54 bytes, zero beyond the
// end of a short file, and then the size on disk.
struct BitmapHeaderRead {
  bool readable = false;  // both the bytes and the size were had
  std::array<uint8_t, kBmpHeaderSize> header{};
  size_t bytes_read = 0;  // how many of the header bytes the file held
  int64_t size_on_disk = 0;
};
BitmapHeaderRead ReadBitmapHeader(const std::string& path, FileSystem& fs);

// IsValidBmp, then IsPhoenixBmp, answered from one read of the file: the
// PBMP header is the first 44 of the 54 bytes the BMP test reads.
enum class BitmapForm { kNeither, kBmp, kPbmp };
BitmapForm FormOf(const BitmapHeaderRead& read);
// The same for a file's whole content held in memory.
BitmapForm FormOfBytes(std::string_view bytes);
BitmapForm TestBitmapForms(const std::string& path, FileSystem& fs);
