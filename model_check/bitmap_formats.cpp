/*
 * Decides whether a file is an uncompressed 8-bit palette BMP or a PBMP by reading a fixed
 * little-endian header and checking its fields against each other and against the file's size on
 * disk. The field readers turn the header into a struct. Add32, Mul32 and PaddedWidth derive
 * offsets and data sizes with overflow checks, so no intermediate value wraps. The *HeaderIsValid
 * functions hold only the rules. IsValidBmp and IsPhoenixBmp each read their header and then ask
 * for the size separately, while ReadBitmapHeader and FormOf answer both tests from one 54-byte
 * read.
 */
#include "model_check/bitmap_formats.h"

#include <algorithm>

#include "platform/file_system.h"

int32_t ReadLe16s(const uint8_t* p) {
  // The two bytes form an unsigned value that is then reinterpreted as int16_t, so the sign comes
  // from bit 15: bytes FF FF read as -1, not 65535.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t ReadLe32s(const uint8_t* p) {
  // The value is assembled in uint32_t so that the shift into bit 31 is defined; the final cast
  // gives the signed value, so FF FF FF FF reads as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Reads at offsets up to 53, so the caller must pass at least kBmpHeaderSize bytes; type, planes
// and bits per pixel are the 16-bit fields.
BmpHeaderFields ReadBmpFields(const uint8_t* h) {
  // 6, 8: reserved; 34 image size, 38 and 42 resolutions: not examined
  return BmpHeaderFields{ReadLe16s(h + 0),  ReadLe32s(h + 2),  ReadLe32s(h + 10), ReadLe32s(h + 14),
                         ReadLe32s(h + 18), ReadLe32s(h + 22), ReadLe16s(h + 26), ReadLe16s(h + 28),
                         ReadLe32s(h + 30), ReadLe32s(h + 46), ReadLe32s(h + 50)};
}

// Eleven consecutive 32-bit fields at offsets 0 to 40, so the caller must pass at least
// kPbmpHeaderSize (44) bytes.
PbmpHeaderFields ReadPbmpFields(const uint8_t* h) {
  return PbmpHeaderFields{ReadLe32s(h + 0),  ReadLe32s(h + 4),  ReadLe32s(h + 8),  ReadLe32s(h + 12),
                          ReadLe32s(h + 16), ReadLe32s(h + 20), ReadLe32s(h + 24), ReadLe32s(h + 28),
                          ReadLe32s(h + 32), ReadLe32s(h + 36), ReadLe32s(h + 40)};
}

namespace {

// The header bytes, zero beyond the end of a short file; nullopt when the
// file cannot be read.
template <size_t N>
std::optional<std::array<uint8_t, N>> ReadFixedHeader(const std::string& path, FileSystem& fs) {
  const auto bytes = fs.ReadHeader(path, N);
  if (!bytes) return std::nullopt;
  std::array<uint8_t, N> header{};
  // Copies at most N bytes, even if ReadHeader hands back more than was asked for.
  for (size_t i = 0; i < bytes->size() && i < N; ++i) header[i] = static_cast<uint8_t>((*bytes)[i]);
  return header;
}

}  // namespace

std::optional<int32_t> Add32(int32_t a, int32_t b) {
  int32_t sum = 0;
  // The builtin computes the exact sum and reports whether it fits in int32_t, avoiding
  // signed-overflow undefined behaviour; INT32_MAX + 1 gives nullopt.
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

std::optional<int32_t> Mul32(int32_t a, int32_t b) {
  int32_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

std::optional<int32_t> PaddedWidth(int32_t width) {
  // With width 5, r is 1 and the result is 8; with width -5, r is -1 and the result is 0; with
  // INT32_MAX, r is 3 and adding 1 overflows, giving nullopt.
  const int32_t r = width % 4;  // truncating: takes the width's sign
  if (r == 0) return width;
  return Add32(width, 4 - r);
}

bool BmpHeaderIsValid(const std::array<uint8_t, kBmpHeaderSize>& header, int64_t size_on_disk) {
  // A size outside int32_t can never equal the 32-bit file-size field, so it is rejected before
  // the narrowing cast.
  if (size_on_disk < INT32_MIN || size_on_disk > INT32_MAX) return false;
  const auto size = static_cast<int32_t>(size_on_disk);
  const uint8_t* h = header.data();

  const auto [type, file_size, pixel_offset, info_size, width, height, planes, bits_per_pixel, compression,
              colours_used, important_colours] = ReadBmpFields(h);

  // A colours-used field of 0 is taken as 256, so the expected pixel offset is then 256 * 4 + 54 =
  // 1078.
  const int32_t colours = colours_used == 0 ? 256 : colours_used;
  const auto palette = Mul32(colours, 4);
  if (!palette) return false;
  // The pixel data must start right after the 54 header bytes and a palette of 4 bytes per colour.
  const auto expected_offset = Add32(*palette, 54);
  if (!expected_offset) return false;
  const auto padded = PaddedWidth(width);
  if (!padded) return false;
  // Each row takes its padded width in bytes at 8 bits per pixel; for example, width 10 and height
  // 3 give 12 * 3 = 36 bytes, and with offset 1078 the data must end at or before byte 1114.
  const auto pixels = Mul32(*padded, height);
  if (!pixels) return false;
  const auto data_end = Add32(*pixels, pixel_offset);
  if (!data_end) return false;

  // Every rule must hold; the early returns above only cover values that could not be represented.
  return type == kTypeBM &&
         file_size == size &&
         pixel_offset == *expected_offset &&
         info_size == 40 &&
         planes == 1 &&
         bits_per_pixel == 8 &&
         compression == 0 &&
         colours < 257 &&
         important_colours < 257 &&
         *data_end <= size;
}

bool PbmpHeaderIsValid(const std::array<uint8_t, kPbmpHeaderSize>& header, int64_t size_on_disk) {
  if (size_on_disk < INT32_MIN || size_on_disk > INT32_MAX) return false;
  const auto size = static_cast<int32_t>(size_on_disk);
  const uint8_t* h = header.data();

  const auto [file_tag, length, header_tag, header_length, value_16, width, height, value_28, value_32, data_tag,
              data_size] = ReadPbmpFields(h);

  const auto padded = PaddedWidth(width);
  if (!padded) return false;
  const auto pixels = Mul32(*padded, height);
  if (!pixels) return false;
  // The length field must be data_size + 32 and the file data_size + 56; for example, a 4x4 image
  // has data_size 16, length 48 and a 72-byte file.
  const auto expected_length = Add32(data_size, 32);
  if (!expected_length) return false;
  const auto expected_size = Add32(data_size, 56);
  if (!expected_size) return false;

  return file_tag == kTagPBMP &&
         value_16 == 2 &&
         header_length == 20 &&
         data_tag == kTagData &&
         value_28 == 8 &&
         value_32 == 8 &&
         header_tag == kTagHead &&
         *pixels == data_size &&
         length == *expected_length &&
         *expected_size == size;
}

bool IsValidBmp(const std::string& path, FileSystem& fs) {
  const auto header = ReadFixedHeader<kBmpHeaderSize>(path, fs);
  if (!header) return false;
  // The file is closed by now; only then is its size asked for.
  const auto size = fs.FileSize(path);
  return size && BmpHeaderIsValid(*header, *size);
}

bool IsPhoenixBmp(const std::string& path, FileSystem& fs) {
  const auto header = ReadFixedHeader<kPbmpHeaderSize>(path, fs);
  if (!header) return false;
  const auto size = fs.FileSize(path);
  return size && PbmpHeaderIsValid(*header, *size);
}

// On failure, readable stays false and FormOf answers kNeither; otherwise bytes_read records how
// much of the header the file held, and unread header bytes stay zero from the initialiser.
BitmapHeaderRead ReadBitmapHeader(const std::string& path, FileSystem& fs) {
  BitmapHeaderRead read;
  // The header and the size come from one opening of the file.
  const auto bytes = fs.ReadHeaderAndSize(path, kBmpHeaderSize);
  if (!bytes) return read;
  read.bytes_read = std::min(bytes->bytes.size(), kBmpHeaderSize);
  for (size_t i = 0; i < read.bytes_read; ++i) read.header[i] = static_cast<uint8_t>(bytes->bytes[i]);
  read.size_on_disk = bytes->size;
  read.readable = true;
  return read;
}

// Treats the buffer as the whole file: its length is the size on disk and only its first 54 bytes
// serve as the header, as ReadBitmapHeader would give for the same content.
BitmapForm FormOfBytes(std::string_view bytes) {
  BitmapHeaderRead read;
  read.readable = true;
  read.bytes_read = std::min(bytes.size(), kBmpHeaderSize);
  std::copy_n(bytes.begin(), read.bytes_read, read.header.begin());
  read.size_on_disk = static_cast<int64_t>(bytes.size());
  return FormOf(read);
}

// The BMP rules are tried first, so a header that meets both sets of rules counts as kBmp.
BitmapForm FormOf(const BitmapHeaderRead& read) {
  if (!read.readable) return BitmapForm::kNeither;
  if (BmpHeaderIsValid(read.header, read.size_on_disk)) return BitmapForm::kBmp;
  std::array<uint8_t, kPbmpHeaderSize> pbmp_header{};
  // The PBMP test takes a 44-byte array, so only the first 44 bytes are copied; bytes 44 to 53
  // play no part in it.
  std::copy_n(read.header.begin(), kPbmpHeaderSize, pbmp_header.begin());
  return PbmpHeaderIsValid(pbmp_header, read.size_on_disk) ? BitmapForm::kPbmp : BitmapForm::kNeither;
}

BitmapForm TestBitmapForms(const std::string& path, FileSystem& fs) { return FormOf(ReadBitmapHeader(path, fs)); }
