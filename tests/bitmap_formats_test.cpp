/*
 * Checks the BMP and PBMP acceptance rules end to end: each case builds file bytes in memory,
 * writes them to a temporary file and asks IsValidBmp or IsPhoenixBmp, through PosixFileSystem,
 * for a verdict. Most cases start from one known-good file per format and patch a single
 * little-endian field, so each rule is broken on its own. Further tests cover missing files,
 * folders and FIFOs, the checked 32-bit arithmetic and row padding the rules rest on, and a file
 * size beyond 32 bits. The last tests check the header facts and their wording, which are read
 * back whether or not the file passes.
 */
#include "model_check/bitmap_formats.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "facts/bitmap_header_facts.h"
#include "platform/file_system.h"
#include "tests/test_support.h"

namespace {

// Overwrites a little-endian field of a header held in a string.
void Patch32(std::string& bytes, size_t offset, int64_t value) {
  // The value is int64_t so callers can pass both a size_t length cast to int64_t and negative
  // heights such as -10.
  const std::string field = ByteBuilder().Le32(value).bytes();
  bytes.replace(offset, 4, field);
}

// Two-byte counterpart, used for the BMP planes field at 26 and the bits-per-pixel field at 28.
void Patch16(std::string& bytes, size_t offset, int32_t value) {
  const std::string field = ByteBuilder().Le16(value).bytes();
  bytes.replace(offset, 2, field);
}

// One file and the verdict expected of it; bytes is a function, so each test builds its own bytes
// when it runs rather than when the suite is instantiated.
struct FileCase {
  const char* name;
  std::function<std::string()> bytes;
  bool valid;
};

// Lets gtest print a failing parameter by its name instead of its raw contents.
std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

class BmpFileRules : public ::testing::TestWithParam<FileCase> {};

// Each case goes through a real file on disk, so the checker's file reading is exercised along
// with its header rules.
TEST_P(BmpFileRules, DecidesAsTheHeaderRulesSay) {
  TempFolder folder;
  const std::string path = folder.Write("case.bmp", GetParam().bytes());
  PosixFileSystem fs;
  EXPECT_EQ(IsValidBmp(path, fs), GetParam().valid);
}

// A 10 x 10 BMP with 16 colours: offset 118, rows of 12 bytes, 238 bytes.
std::string Bmp10x10() { return MakeBmp(10, 10, 16); }

// The last argument names each test after its case, and gtest requires those names to be unique
// and made only of letters, digits and underscores. Patched offsets follow the 40-byte info header
// layout: 2 file size, 10 pixel offset, 14 header size, 18 width, 22 height, 26 planes, 28 bits
// per pixel, 30 compression, 46 colours used, 50 important colours.
INSTANTIATE_TEST_SUITE_P(
    Bmp, BmpFileRules,
    ::testing::Values(
        FileCase{"ExampleOf238Bytes", [] { return Bmp10x10(); }, true},
        FileCase{"AppendedByteButFieldStill238", [] { return Bmp10x10() + '\0'; }, false},
        FileCase{"AppendedByteAndField239",
                 [] {
                   // The file grows to 239 bytes and the size field now says so; trailing bytes
                   // beyond the pixels are accepted once the field matches the file.
                   std::string b = Bmp10x10() + '\0';
                   Patch32(b, 2, 239);
                   return b;
                 },
                 true},
        FileCase{"ColoursZeroMeans256", [] { return MakeBmp(4, 4, 0); }, true},
        FileCase{"Colours256SameAsZero", [] { return MakeBmp(4, 4, 256); }, true},
        FileCase{"Colours257",
                 [] {
                   std::string b = MakeBmp(4, 4, 256);
                   Patch32(b, 46, 257);
                   // Moves the pixel offset to 257 * 4 + 54 = 1082, where a 257-entry palette
                   // would end, so the offset matches what the colour count implies.
                   Patch32(b, 10, 257 * 4 + 54);
                   return b;
                 },
                 false},
        FileCase{"ImportantColours257",
                 [] {
                   // Important colours above 256 fail even though the colours-used field is still
                   // 16.
                   std::string b = Bmp10x10();
                   Patch32(b, 50, 257);
                   return b;
                 },
                 false},
        FileCase{"WrongPixelOffset",
                 [] {
                   std::string b = Bmp10x10();
                   // 54 is where pixels would start with no palette; 16 colours put them at 54 +
                   // 16 * 4 = 118.
                   Patch32(b, 10, 54);
                   return b;
                 },
                 false},
        FileCase{"NotBM",
                 [] {
                   std::string b = Bmp10x10();
                   b[0] = 'B', b[1] = 'A';
                   return b;
                 },
                 false},
        FileCase{"InfoHeaderNot40",
                 [] {
                   std::string b = Bmp10x10();
                   Patch32(b, 14, 108);
                   return b;
                 },
                 false},
        FileCase{"TwoPlanes",
                 [] {
                   std::string b = Bmp10x10();
                   // Planes must be 1.
                   Patch16(b, 26, 2);
                   return b;
                 },
                 false},
        FileCase{"FourBitsPerPixel",
                 [] {
                   std::string b = Bmp10x10();
                   // Only 8 bits per pixel passes; 4 and 24 both fail.
                   Patch16(b, 28, 4);
                   return b;
                 },
                 false},
        FileCase{"TwentyFourBitsPerPixel",
                 [] {
                   std::string b = Bmp10x10();
                   Patch16(b, 28, 24);
                   return b;
                 },
                 false},
        FileCase{"Compressed",
                 [] {
                   std::string b = Bmp10x10();
                   // Compression code 1 is RLE8; only an uncompressed file passes.
                   Patch32(b, 30, 1);
                   return b;
                 },
                 false},
        FileCase{"PixelsCutShort",
                 [] {
                   std::string b = Bmp10x10();
                   // Drops the last pixel byte and makes the size field agree, so only the data
                   // size fails: 118 + 12 * 10 = 238 bytes are needed and 237 are there.
                   b.resize(b.size() - 1);
                   Patch32(b, 2, static_cast<int64_t>(b.size()));
                   return b;
                 },
                 false},
        // A negative height asks for less than the pixels would fill.
        FileCase{"NegativeHeightAsksForLittle",
                 [] {
                   // Keeps only the 118 bytes of header and 16-colour palette, with a matching
                   // size field; with height -10 the rows give 12 * -10 = -120, so the required
                   // size falls below 118 and the file passes with no pixel bytes.
                   std::string b = Bmp10x10().substr(0, 118);
                   Patch32(b, 2, 118);
                   Patch32(b, 22, -10);
                   return b;
                 },
                 true},
        // width * height leaves 32 bits: not valid, never undefined.
        FileCase{"ProductOverflows",
                 [] {
                   std::string b = Bmp10x10();
                   // Padded width 65536 times height 65536 is 2^32, which has no signed 32-bit
                   // value, so the check must reject the file rather than wrap to 0.
                   Patch32(b, 18, 0x10000);
                   Patch32(b, 22, 0x10000);
                   return b;
                 },
                 false},
        FileCase{"PaddedWidthOverflows",
                 [] {
                   std::string b = Bmp10x10();
                   // PaddedWidth(INT32_MAX) itself overflows, and height 0 keeps the product from
                   // being the step that fails.
                   Patch32(b, 18, INT32_MAX);
                   Patch32(b, 22, 0);
                   return b;
                 },
                 false},
        FileCase{"ColoursTimesFourOverflows",
                 [] {
                   std::string b = Bmp10x10();
                   // 0x40000000 * 4 is 2^32, so the palette size behind the expected pixel offset
                   // cannot be formed in 32 bits.
                   Patch32(b, 46, 0x40000000);
                   return b;
                 },
                 false},
        FileCase{"ShortFileReadsAsZeros", [] { return std::string("BM"); }, false},
        FileCase{"Empty", [] { return std::string(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Same per-file scheme as BmpFileRules, asking IsPhoenixBmp instead.
class PbmpFileRules : public ::testing::TestWithParam<FileCase> {};

TEST_P(PbmpFileRules, DecidesAsTheHeaderRulesSay) {
  TempFolder folder;
  const std::string path = folder.Write("case.bmp", GetParam().bytes());
  PosixFileSystem fs;
  EXPECT_EQ(IsPhoenixBmp(path, fs), GetParam().valid);
}

// A 10 x 10 PBMP: data 120, length field 152, 176 bytes in all.
std::string Pbmp10x10() { return MakePbmp(10, 10); }

// PBMP offsets as the cases patch them: 4 length field, 8 head tag, 12 head length (20), 16 a
// value that must be 2, 28 and 32 values that must be 8, 36 data tag, 40 data size. For 10 x 10
// the data size is 12 * 10 = 120, the length field 120 + 32 = 152 and the file exactly 120 + 56 =
// 176 bytes, so one byte more or less fails.
INSTANTIATE_TEST_SUITE_P(
    Pbmp, PbmpFileRules,
    ::testing::Values(
        FileCase{"ExampleOf176Bytes", [] { return Pbmp10x10(); }, true},
        FileCase{"OneByteShort", [] { return Pbmp10x10().substr(0, 175); }, false},
        FileCase{"OneByteLong", [] { return Pbmp10x10() + '\0'; }, false},
        FileCase{"UnpaddedDataSize",
                 [] {
                   // 156 = 100 + 56 and 132 = 100 + 32, so the file length and the length field
                   // both agree with the unpadded 10 * 10 = 100; only the padded size 12 * 10 =
                   // 120 is broken.
                   std::string b = Pbmp10x10().substr(0, 156);
                   Patch32(b, 40, 100);
                   Patch32(b, 4, 132);
                   return b;
                 },
                 false},
        FileCase{"WrongLength",
                 [] {
                   std::string b = Pbmp10x10();
                   Patch32(b, 4, 153);
                   return b;
                 },
                 false},
        FileCase{"WrongHeadTag",
                 [] {
                   std::string b = Pbmp10x10();
                   // Tags are compared byte for byte, so an upper-case first letter fails.
                   b[8] = 'H';
                   return b;
                 },
                 false},
        FileCase{"HeaderLengthNot20",
                 [] {
                   std::string b = Pbmp10x10();
                   Patch32(b, 12, 24);
                   return b;
                 },
                 false},
        FileCase{"ValueAt16Not2",
                 [] {
                   std::string b = Pbmp10x10();
                   Patch32(b, 16, 1);
                   return b;
                 },
                 false},
        FileCase{"ValueAt28Not8",
                 [] {
                   std::string b = Pbmp10x10();
                   Patch32(b, 28, 16);
                   return b;
                 },
                 false},
        FileCase{"ValueAt32Not8",
                 [] {
                   std::string b = Pbmp10x10();
                   Patch32(b, 32, 16);
                   return b;
                 },
                 false},
        FileCase{"WrongDataTag",
                 [] {
                   std::string b = Pbmp10x10();
                   b[36] = 'D';
                   return b;
                 },
                 false},
        FileCase{"DataSizePlus56Overflows",
                 [] {
                   std::string b = Pbmp10x10();
                   // (INT32_MAX - 20) + 56 exceeds INT32_MAX, so the expected file size cannot be
                   // formed in 32 bits.
                   Patch32(b, 40, INT32_MAX - 20);
                   return b;
                 },
                 false},
        FileCase{"NotPBMP", [] { return MakeBmp(10, 10, 16); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing path and a folder both fail in each checker instead of being read.
TEST(BitmapTests, NoFileMeansNotValid) {
  TempFolder folder;
  PosixFileSystem fs;
  const std::string missing = folder.prefix() + "missing.bmp";
  EXPECT_FALSE(IsValidBmp(missing, fs));
  EXPECT_FALSE(IsPhoenixBmp(missing, fs));
  EXPECT_FALSE(IsValidBmp(folder.prefix(), fs));  // a folder is no file
}

// Opening a FIFO for reading blocks until a writer appears, so this test hangs unless the checkers
// reject it without waiting for one.
TEST(BitmapTests, FifoIsNotValidAndDoesNotBlock) {
  TempFolder folder;
  const std::string fifo = folder.prefix() + "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PosixFileSystem fs;
  EXPECT_FALSE(IsValidBmp(fifo, fs));
  EXPECT_FALSE(IsPhoenixBmp(fifo, fs));
}

// Add32 and Mul32 give no value on overflow and the exact result otherwise; -65536 * 32768 = -2^31
// is exactly INT32_MIN, while 65536 * 32768 = 2^31 is one past INT32_MAX.
TEST(BitmapArithmetic, CheckedSumsAndProducts) {
  EXPECT_EQ(Add32(INT32_MAX - 1, 1), INT32_MAX);
  EXPECT_FALSE(Add32(INT32_MAX, 1));
  EXPECT_FALSE(Add32(INT32_MIN, -1));
  EXPECT_EQ(Mul32(-65536, 32768), INT32_MIN);
  EXPECT_FALSE(Mul32(65536, 32768));
}

// The cases trace as adding 4 minus the remainder when C++'s truncating remainder is not zero: 10
// % 4 = 2 gives 12, -4 % 4 = 0 leaves -4, and INT32_MAX % 4 = 3 needs +1, which has no value.
TEST(BitmapArithmetic, PaddedWidthKeepsTheWidthsSign) {
  EXPECT_EQ(PaddedWidth(1), 4);
  EXPECT_EQ(PaddedWidth(4), 4);
  EXPECT_EQ(PaddedWidth(5), 8);
  EXPECT_EQ(PaddedWidth(10), 12);
  EXPECT_EQ(PaddedWidth(0), 0);
  EXPECT_EQ(PaddedWidth(-5), 0);  // remainder -1: -5 + 5
  EXPECT_EQ(PaddedWidth(-4), -4);
  EXPECT_FALSE(PaddedWidth(INT32_MAX));
}

// A file whose size does not fit 32 bits is never valid, whatever its header.
TEST(BitmapTests, SizeBeyond32BitsIsNotValid) {
  // The header is zero-filled and then given the first kPbmpHeaderSize bytes of a valid 176-byte
  // PBMP, so only the size argument varies.
  std::array<uint8_t, kPbmpHeaderSize> header{};
  const std::string bytes = MakePbmp(10, 10);
  std::copy_n(bytes.begin(), kPbmpHeaderSize, header.begin());
  EXPECT_TRUE(PbmpHeaderIsValid(header, 176));
  // 176 + 2^32 would read as 176 if cut to 32 bits; passed as int64_t, it must fail instead.
  EXPECT_FALSE(PbmpHeaderIsValid(header, 176 + (int64_t{1} << 32)));
}

// What the header says, for a person: read from the file whatever the rules
// decide of it.
struct HeaderFactsCase {
  const char* name;
  std::function<std::string()> bytes;
  // kind, bits_per_pixel, width and height are the facts expected back; size_on_disk is checked
  // against the byte count instead.
  HeaderKind kind;
  int32_t bits_per_pixel;
  int32_t width;
  int32_t height;
};

std::ostream& operator<<(std::ostream& os, const HeaderFactsCase& c) { return os << c.name; }

class HeaderFacts : public ::testing::TestWithParam<HeaderFactsCase> {};

// Facts come from ReadBitmapHeader and then DescribeBitmapHeader with no validity check between
// them, so rejected files such as the 24-bit BMP still report their fields.
TEST_P(HeaderFacts, GivesTheFieldsAsTheFileHasThem) {
  TempFolder folder;
  const std::string bytes = GetParam().bytes();
  const std::string path = folder.Write("image.bmp", bytes);
  PosixFileSystem fs;
  const BitmapHeaderFacts facts = DescribeBitmapHeader(ReadBitmapHeader(path, fs));
  EXPECT_EQ(facts.kind, GetParam().kind);
  EXPECT_EQ(facts.bits_per_pixel, GetParam().bits_per_pixel);
  EXPECT_EQ(facts.width, GetParam().width);
  EXPECT_EQ(facts.height, GetParam().height);
  EXPECT_EQ(facts.size_on_disk, static_cast<int64_t>(bytes.size()));
}

// ShortBmpReadsAsZeros keeps 20 bytes: the width field at 18 has only its low two bytes (10, 0),
// so width reads 10 while height and bits per pixel read 0. A lone B or plain text carries no
// signature, so the kind is kUnknown and every field 0.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderFacts,
    ::testing::Values(
        HeaderFactsCase{"ValidBmp", [] { return MakeBmp(10, 7); }, HeaderKind::kBmp, 8, 10, 7},
        HeaderFactsCase{"BmpOf24Bits",
                        [] {
                          std::string b = MakeBmp(3, 2);
                          Patch16(b, 28, 24);
                          return b;
                        },
                        HeaderKind::kBmp, 24, 3, 2},
        HeaderFactsCase{"TopDownBmp", [] { return MakeBmp(4, -4); }, HeaderKind::kBmp, 8, 4, -4},
        HeaderFactsCase{"ValidPbmp", [] { return MakePbmp(12, 5); }, HeaderKind::kPbmp, 8, 12, 5},
        HeaderFactsCase{"ShortBmpReadsAsZeros", [] { return MakeBmp(10, 10).substr(0, 20); }, HeaderKind::kBmp, 0,
                        10, 0},
        HeaderFactsCase{"OneByte", [] { return std::string("B"); }, HeaderKind::kUnknown, 0, 0, 0},
        HeaderFactsCase{"Text", [] { return std::string("not an image at all, just words"); }, HeaderKind::kUnknown,
                        0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderFacts, DimensionsInWords) {
  const struct {
    const char* name;
    BitmapHeaderFacts facts;
    const char* text;
  } cases[] = {
      {"bottom-up BMP", {.kind = HeaderKind::kBmp, .width = 6, .height = 5}, "6 \u00d7 5"},
      {"top-down BMP", {.kind = HeaderKind::kBmp, .width = 6, .height = -5}, "6 \u00d7 5 (top-down)"},
      {"the most negative height", {.kind = HeaderKind::kBmp, .width = 1, .height = INT32_MIN},
       "1 \u00d7 2147483648 (top-down)"},
      {"a PBMP keeps its field", {.kind = HeaderKind::kPbmp, .width = 6, .height = -5}, "6 \u00d7 -5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DimensionsText(c.facts), c.text);
  }
}

TEST(HeaderFacts, KindsInWords) {
  EXPECT_EQ(HeaderKindText(HeaderKind::kBmp), "BMP");
  EXPECT_EQ(HeaderKindText(HeaderKind::kPbmp), "PBMP");
  EXPECT_EQ(HeaderKindText(HeaderKind::kUnknown), "neither BMP nor PBMP");
}

}  // namespace
