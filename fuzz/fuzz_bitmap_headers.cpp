// The two bitmap header tests.
//
// Input: the first byte chooses the size on disk (the bytes held, the
// header's own size field, the end of its pixel data, or a size taken from
// the input) and whether the header can be read at all; the rest is the
// start of the file.
//
// Holds when:
// - BmpHeaderIsValid and PbmpHeaderIsValid agree with the rules worked out
//   in 64-bit arithmetic, where a value that leaves 32 bits makes a header
//   not valid;
// - IsValidBmp and IsPhoenixBmp on a file give what the validators give on
//   its zero-padded header and its size on disk, and false when the file
//   cannot be read, and TestBitmapForms gives the first of the two that
//   holds.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/memory_file_system.h"
#include "model_check/bitmap_formats.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

bool Fits32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// A 32-bit step worked out exactly; nullopt when the result leaves 32 bits.
std::optional<int64_t> Checked(int64_t value) {
  if (!Fits32(value)) return std::nullopt;
  return value;
}

template <size_t N>
std::array<uint8_t, N> HeaderOf(const std::string& bytes) {
  std::array<uint8_t, N> header{};
  for (size_t i = 0; i < N && i < bytes.size(); ++i) header[i] = static_cast<uint8_t>(bytes[i]);
  return header;
}

int64_t Le16s(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int64_t Le32s(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Width plus what the remainder (with the width's sign) lacks of 4.
std::optional<int64_t> ReferencePadded(int64_t width) {
  const int64_t remainder = width % 4;
  return remainder == 0 ? std::optional<int64_t>(width) : Checked(width + 4 - remainder);
}

bool ReferenceBmp(const std::array<uint8_t, kBmpHeaderSize>& h, int64_t size) {
  if (!Fits32(size)) return false;
  const int64_t colours = Le32s(h.data() + 46) == 0 ? 256 : Le32s(h.data() + 46);
  const auto palette = Checked(colours * 4);
  const auto offset = palette ? Checked(*palette + 54) : std::nullopt;
  const auto padded = ReferencePadded(Le32s(h.data() + 18));
  const auto pixels = padded ? Checked(*padded * Le32s(h.data() + 22)) : std::nullopt;
  const auto data_end = pixels ? Checked(*pixels + Le32s(h.data() + 10)) : std::nullopt;
  if (!offset || !data_end) return false;
  return Le16s(h.data()) == 19778 && Le32s(h.data() + 2) == size && Le32s(h.data() + 10) == *offset &&
         Le32s(h.data() + 14) == 40 && Le16s(h.data() + 26) == 1 && Le16s(h.data() + 28) == 8 &&
         Le32s(h.data() + 30) == 0 && colours < 257 && Le32s(h.data() + 50) < 257 && *data_end <= size;
}

bool ReferencePbmp(const std::array<uint8_t, kPbmpHeaderSize>& h, int64_t size) {
  if (!Fits32(size)) return false;
  const int64_t data_size = Le32s(h.data() + 40);
  const auto padded = ReferencePadded(Le32s(h.data() + 20));
  const auto pixels = padded ? Checked(*padded * Le32s(h.data() + 24)) : std::nullopt;
  const auto length = Checked(data_size + 32);
  const auto whole = Checked(data_size + 56);
  if (!pixels || !length || !whole) return false;
  return Le32s(h.data()) == 0x504D4250 && Le32s(h.data() + 16) == 2 && Le32s(h.data() + 12) == 20 &&
         Le32s(h.data() + 36) == 0x61746164 && Le32s(h.data() + 28) == 8 && Le32s(h.data() + 32) == 8 &&
         Le32s(h.data() + 8) == 0x64616568 && *pixels == data_size && Le32s(h.data() + 4) == *length &&
         *whole == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint8_t choice = input.ConsumeIntegral<uint8_t>();
  const int64_t any_size = input.ConsumeIntegral<int64_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const auto bmp = HeaderOf<kBmpHeaderSize>(bytes);
  const auto pbmp = HeaderOf<kPbmpHeaderSize>(bytes);
  int64_t size_on_disk = static_cast<int64_t>(bytes.size());
  switch (choice & 0x07) {
    case 1: size_on_disk = Le32s(bmp.data() + 2); break;              // BMP size field
    case 2: size_on_disk = Le32s(pbmp.data() + 40) + 56; break;       // PBMP data size + 56
    case 3: size_on_disk = any_size; break;
    case 4: size_on_disk = any_size & 0xFFFFFFFF; break;
    case 5: size_on_disk = Le32s(bmp.data() + 2) + (any_size & 0xFF); break;
    default: break;
  }

  const bool bmp_valid = BmpHeaderIsValid(bmp, size_on_disk);
  const bool pbmp_valid = PbmpHeaderIsValid(pbmp, size_on_disk);
  Require(bmp_valid == ReferenceBmp(bmp, size_on_disk));
  Require(pbmp_valid == ReferencePbmp(pbmp, size_on_disk));

  // The same through a file whose size on disk is not its bytes'.
  MemoryFileSystem fs;
  const std::string path = "/b/x.bmp";
  if (choice & 0x08) {
    fs.AddNode(path, (choice & 0x10) ? EntryKind::kFolder : EntryKind::kOther);
    Require(!IsValidBmp(path, fs) && !IsPhoenixBmp(path, fs));
    Require(TestBitmapForms(path, fs) == BitmapForm::kNeither);
  } else {
    fs.AddFile(path, bytes, size_on_disk);
    Require(IsValidBmp(path, fs) == bmp_valid);
    Require(IsPhoenixBmp(path, fs) == pbmp_valid);
    Require(TestBitmapForms(path, fs) == (bmp_valid    ? BitmapForm::kBmp
                                          : pbmp_valid ? BitmapForm::kPbmp
                                                       : BitmapForm::kNeither));
  }
  Require(!IsValidBmp("/b/missing.bmp", fs) && !IsPhoenixBmp("/b/missing.bmp", fs));
  return 0;
}
