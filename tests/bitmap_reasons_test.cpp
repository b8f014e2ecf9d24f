// Why a bitmap file is neither form: each kind of file and each broken rule
// gives its own words, from headers built here and from files written by a
// real encoder.
#include "facts/bitmap_reasons.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// Patched32 and Patched16 take the bytes by value and return the patched copy, so patches nest
// inside one expression, as the several-rule cases do.
std::string Patched32(std::string bytes, size_t offset, int64_t value) {
  return bytes.replace(offset, 4, ByteBuilder().Le32(value).bytes());
}

std::string Patched16(std::string bytes, size_t offset, int32_t value) {
  return bytes.replace(offset, 2, ByteBuilder().Le16(value).bytes());
}

// A 10 x 10 BMP with 16 colours: offset 118, rows of 12 bytes, 238 bytes.
std::string Bmp10x10() { return MakeBmp(10, 10, 16); }
// A 10 x 10 PBMP: data size 120, length 152, 176 bytes.
std::string Pbmp10x10() { return MakePbmp(10, 10); }

// Unlike the format tests, bytes is built once, when the suite is instantiated; reason is the
// whole text expected.
struct ReasonCase {
  const char* name;
  std::string bytes;
  std::string reason;
};

std::ostream& operator<<(std::ostream& os, const ReasonCase& c) { return os << c.name; }

class InvalidBitmapReasons : public ::testing::TestWithParam<ReasonCase> {};

// The assertion stops a case if the file passes as either form, since a reason is only meant for
// files that are neither; after that the three-argument InvalidBitmapReason must give the exact
// text.
TEST_P(InvalidBitmapReasons, NameWhatTheFileIsOrTheRuleItBreaks) {
  TempFolder folder;
  const std::string path = folder.Write("case.bmp", GetParam().bytes);
  PosixFileSystem fs;
  const BitmapHeaderRead read = ReadBitmapHeader(path, fs);
  ASSERT_EQ(FormOf(read), BitmapForm::kNeither);
  EXPECT_EQ(InvalidBitmapReason(read, path, fs), GetParam().reason);
}

// The s suffix makes std::string literals that keep embedded NUL bytes, where a plain literal
// would end at the first \0. The TGA case is told by its footer text at the end, after a header
// whose image-type byte is 2. UTF-8 with non-ASCII letters still counts as text. A file with no
// known signature is shown in hex: the 12-byte executable shows only its first 8 bytes, and two
// bytes show both.
INSTANTIATE_TEST_SUITE_P(
    NotABitmap, InvalidBitmapReasons,
    ::testing::Values(
        ReasonCase{"Empty", "", "empty file (0 bytes)"},
        ReasonCase{"Png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "a PNG image, not a BMP or PBMP"},
        ReasonCase{"Jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, "a JPEG image, not a BMP or PBMP"},
        ReasonCase{"Gif", "GIF89a\x10\0\x10\0"s, "a GIF image, not a BMP or PBMP"},
        ReasonCase{"TiffLittleEndian", "II*\0\x08\0\0\0"s, "a TIFF image, not a BMP or PBMP"},
        ReasonCase{"TiffBigEndian", "MM\0*\0\0\0\x08"s, "a TIFF image, not a BMP or PBMP"},
        ReasonCase{"Dds", "DDS |\0\0\0"s, "a DDS texture, not a BMP or PBMP"},
        ReasonCase{"Pcx", "\x0A\x05\x01\x08\0\0\0\0\x0F\0\x0F\0"s, "a PCX image, not a BMP or PBMP"},
        ReasonCase{"WebP", "RIFF\x20\0\0\0WEBPVP8 "s, "a WebP image, not a BMP or PBMP"},
        ReasonCase{"Photoshop", "8BPS\0\x01"s, "a Photoshop image, not a BMP or PBMP"},
        ReasonCase{"Tga", ByteBuilder().Zeros(2).U8(2).Zeros(15).Zeros(16).Zeros(8).Text("TRUEVISION-XFILE.").U8(0).bytes(),
                   "a TGA image, not a BMP or PBMP"},
        ReasonCase{"Text", "wing texture goes here\r\nsee notes\n", "a text file, not a BMP or PBMP"},
        ReasonCase{"Utf8Text", "caf\xC3\xA9 \xE2\x80\x94 notes\n", "a text file, not a BMP or PBMP"},
        ReasonCase{"Executable", "MZ\x90\0\x03\0\0\0\x04\0\0\0"s,
                   "not a BMP or PBMP (starts with 4D 5A 90 00 03 00 00 00 \xE2\x80\xA6)"},
        ReasonCase{"TwoBytes", "\x01\x02", "not a BMP or PBMP (starts with 01 02)"}));

// Counts print with thousands separators. Bmp24's expected offset is 54 + 256 * 4 = 1,078, so its
// offset 54 fails too and is named after the depth. The 300-colour case moves the offset to 300 *
// 4 + 54 = 1,254, so 1,254 + 16 pixel bytes = 1,270 exceed the 1,094-byte file. The overflow
// case's padded width 2^30 times 16 rows has no 32-bit value. In CutShort every byte past the
// fourth reads as zero.
INSTANTIATE_TEST_SUITE_P(
    BmpRule, InvalidBitmapReasons,
    ::testing::Values(
        ReasonCase{"TwentyFourBitsNamesDepthBeforeOffset", Bmp24(),
                   "24 bits per pixel; needs 8 with a palette; also: pixel data at byte 54; a 256-colour palette "
                   "puts it at 1,078"},
        ReasonCase{"BitsPerPixel", Patched16(Bmp10x10(), 28, 4), "4 bits per pixel; needs 8 with a palette"},
        ReasonCase{"Rle8", Patched32(Bmp10x10(), 30, 1), "RLE8-compressed; needs uncompressed"},
        ReasonCase{"Rle4", Patched32(Bmp10x10(), 30, 2), "RLE4-compressed; needs uncompressed"},
        ReasonCase{"OtherCompression", Patched32(Bmp10x10(), 30, 77), "compression type 77; needs uncompressed"},
        ReasonCase{"Os2Header", Patched32(Bmp10x10(), 14, 12), "OS/2 header (12 bytes); needs the 40-byte header"},
        ReasonCase{"V4Header", Patched32(Bmp10x10(), 14, 108), "V4 header (108 bytes); needs the 40-byte header"},
        ReasonCase{"V5Header", Patched32(Bmp10x10(), 14, 124), "V5 header (124 bytes); needs the 40-byte header"},
        ReasonCase{"OddHeader", Patched32(Bmp10x10(), 14, 41), "header of 41 bytes; needs the 40-byte header"},
        ReasonCase{"Planes", Patched16(Bmp10x10(), 26, 2), "2 planes; needs 1"},
        ReasonCase{"PaletteColoursAndTheOffsetTheyNeed",
                   Patched32(Patched32(MakeBmp(4, 4), 46, 300), 10, 300 * 4 + 54),
                   "300 palette colours; needs at most 256; also: file is 1,094 bytes; its header needs 1,270"},
        ReasonCase{"ImportantColours", Patched32(Bmp10x10(), 50, 300), "300 important colours; needs at most 256"},
        ReasonCase{"PixelOffset", Patched32(Bmp10x10(), 10, 54), "pixel data at byte 54; a 16-colour palette puts it at 118"},
        ReasonCase{"FileSizeField", Bmp10x10() + '\0', "header gives the file size as 238; the file is 239 bytes"},
        // 64 x 48 with 256 colours needs 1,078 + 3,072 bytes.
        ReasonCase{"DataSize", Patched32(MakeBmp(64, 48).substr(0, 3000), 2, 3000),
                   "file is 3,000 bytes; its header needs 4,150"},
        ReasonCase{"Overflow", Patched32(Patched32(Bmp10x10(), 18, 0x40000000), 22, 16),
                   "a 1,073,741,824 x 16 image is too large"},
        ReasonCase{"CutShort", "BM\0\0"s,
                   "file is 4 bytes; a BMP header needs 54; also: 0 bits per pixel; needs 8 with a palette; also: 0 "
                   "planes; needs 1; also: pixel data at byte 0; a 256-colour palette puts it at 1,078; also: header "
                   "gives the file size as 0; the file is 4 bytes"}));

// In CutShort the 4-byte file reads as zeros past the magic: the data size is 0, so the length
// field needs 32 and the file 56, and the too-short message (44 bytes, through the data-size field
// at 40) leads the list. Unprintable tag bytes show as dots, so dat followed by byte 01 reads dat.
// and four zero bytes read as four dots. The rule on the values at 28 and 32 names both, even when
// only one is off.
INSTANTIATE_TEST_SUITE_P(
    PbmpRule, InvalidBitmapReasons,
    ::testing::Values(
        ReasonCase{"OneByteShort", Pbmp10x10().substr(0, 175), "file is 175 bytes; its header needs 176"},
        ReasonCase{"UnpaddedDataSize",
                   Patched32(Patched32(Pbmp10x10(), 40, 100), 4, 132).substr(0, 156),
                   "data size 100; a 10 x 10 image needs 120 (rows of 12 bytes)"},
        ReasonCase{"HeadTag", Pbmp10x10().replace(8, 4, "HEAD"), "\"HEAD\" at byte 8; needs the \"head\" block"},
        ReasonCase{"HeadLength", Patched32(Pbmp10x10(), 12, 24), "\"head\" block of 24 bytes; needs 20"},
        ReasonCase{"Value16", Patched32(Pbmp10x10(), 16, 3), "value 3 at byte 16; needs 2"},
        ReasonCase{"Value28", Patched32(Pbmp10x10(), 28, 16), "values 16 and 8 at bytes 28 and 32; need 8 and 8"},
        ReasonCase{"DataTag", Pbmp10x10().replace(36, 4, "dat\x01"), "\"dat.\" at byte 36; needs the \"data\" block"},
        ReasonCase{"LengthField", Patched32(Pbmp10x10(), 4, 150), "length field 150; needs the data size + 32 = 152"},
        ReasonCase{"CutShort", "PBMP"s,
                   "file is 4 bytes; a PBMP header needs 44; also: value 0 at byte 16; needs 2; also: values 0 and 0 "
                   "at bytes 28 and 32; need 8 and 8; also: \"....\" at byte 36; needs the \"data\" block; also: "
                   "length field 0; needs the data size + 32 = 32; also: file is 4 bytes; its header needs 56"}));

// A header that breaks several rules names each, in the order of the
// format's rules whatever the header test's own order, and the reason says
// them all in one line.
struct RulesCase {
  const char* name;
  std::string bytes;
  std::vector<HeaderRule> rules;
};

std::ostream& operator<<(std::ostream& os, const RulesCase& c) { return os << c.name; }

class InvalidBitmapRuleLists : public ::testing::TestWithParam<RulesCase> {};

// Each failed rule must carry text, the rules must come in the expected order, and both
// InvalidBitmapReason and ReasonText must equal the texts joined by "; also: ", so the reason is
// exactly that list with nothing added.
TEST_P(InvalidBitmapRuleLists, NameEveryRuleBrokenInOrder) {
  TempFolder folder;
  const std::string path = folder.Write("case.bmp", GetParam().bytes);
  PosixFileSystem fs;
  const BitmapHeaderRead read = ReadBitmapHeader(path, fs);
  ASSERT_EQ(FormOf(read), BitmapForm::kNeither);
  const std::vector<FailedRule> failed = InvalidBitmapRules(read, path, fs);
  std::vector<HeaderRule> rules;
  std::string joined;
  for (const FailedRule& rule : failed) {
    EXPECT_FALSE(rule.text.empty());
    rules.push_back(rule.rule);
    joined += (joined.empty() ? "" : "; also: ") + rule.text;
  }
  EXPECT_EQ(rules, GetParam().rules);
  EXPECT_EQ(InvalidBitmapReason(read, path, fs), joined);
  EXPECT_EQ(ReasonText(failed), joined);
}

// In HeaderDepthCompressionPlanes a 12-byte header does not stop the depth, compression and planes
// rules from being checked. BothColourCounts also breaks the pixel offset, since 300 colours put
// it at 54 + 1,200 = 1,254, not 118. FileSizeAndDataSize keeps 150 of the 238 bytes the size field
// names. In PbmpTagsAndSizes a data size of 100 fails padding (needs 120), and the unchanged
// length 152 and file size 176 no longer match 100 + 32 and 100 + 56.
INSTANTIATE_TEST_SUITE_P(
    Several, InvalidBitmapRuleLists,
    ::testing::Values(
        RulesCase{"TwentyFourBits", Bmp24(), {HeaderRule::kBmpBitsPerPixel, HeaderRule::kBmpPixelOffset}},
        RulesCase{"HeaderDepthCompressionPlanes",
                  Patched16(Patched32(Patched16(Patched32(Bmp10x10(), 14, 12), 28, 24), 30, 1), 26, 2),
                  {HeaderRule::kBmpHeaderSize, HeaderRule::kBmpBitsPerPixel, HeaderRule::kBmpCompression,
                   HeaderRule::kBmpPlanes}},
        RulesCase{"BothColourCounts", Patched32(Patched32(Bmp10x10(), 46, 300), 50, 300),
                  {HeaderRule::kBmpColoursUsed, HeaderRule::kBmpImportantColours, HeaderRule::kBmpPixelOffset}},
        RulesCase{"FileSizeAndDataSize", Patched32(Bmp10x10(), 2, 238).substr(0, 150),
                  {HeaderRule::kBmpFileSize, HeaderRule::kBmpDataSize}},
        RulesCase{"BmpCutShort", "BM\0\0"s,
                  {HeaderRule::kBmpHeaderSize, HeaderRule::kBmpBitsPerPixel, HeaderRule::kBmpPlanes,
                   HeaderRule::kBmpPixelOffset, HeaderRule::kBmpFileSize}},
        RulesCase{"PbmpValues", Patched32(Patched32(Pbmp10x10(), 16, 3), 32, 4),
                  {HeaderRule::kPbmpValue16, HeaderRule::kPbmpValues28And32}},
        RulesCase{"PbmpTagsAndSizes", Patched32(Pbmp10x10().replace(8, 4, "HEAD").replace(36, 4, "DATA"), 40, 100),
                  {HeaderRule::kPbmpHeadBlock, HeaderRule::kPbmpDataTag, HeaderRule::kPbmpDataSize,
                   HeaderRule::kPbmpLength, HeaderRule::kPbmpFileSize}},
        RulesCase{"PbmpCutShort", "PBMP"s,
                  {HeaderRule::kPbmpHeadBlock, HeaderRule::kPbmpValue16, HeaderRule::kPbmpValues28And32,
                   HeaderRule::kPbmpDataTag, HeaderRule::kPbmpLength, HeaderRule::kPbmpFileSize}},
        RulesCase{"NoBitmapAtAll", "\x89PNG\r\n\x1a\n"s, {HeaderRule::kNotABitmap}}));

// A default BitmapHeaderRead gives the text for a file that could not be read; this overload takes
// no path or file system.
TEST(InvalidBitmapReason, AFileThatCannotBeReadSaysSo) {
  EXPECT_EQ(InvalidBitmapReason(BitmapHeaderRead{}), "the file cannot be read");
}

// Given a file that passes, the reason reports that the file changed during the run rather than
// naming a broken rule.
TEST(InvalidBitmapReason, AFileThatPassesNowSaysItChanged) {
  TempFolder folder;
  const std::string path = folder.Write("ok.bmp", Bmp10x10());
  PosixFileSystem fs;
  EXPECT_EQ(InvalidBitmapReason(ReadBitmapHeader(path, fs)), "reads now as a valid BMP; it changed during the run");
}

// The expected full digits show that the most negative value is handled as well, though its
// magnitude has no int64_t value.
TEST(InvalidBitmapReason, CountsWithThousands) {
  EXPECT_EQ(WithThousands(0), "0");
  EXPECT_EQ(WithThousands(999), "999");
  EXPECT_EQ(WithThousands(1000), "1,000");
  EXPECT_EQ(WithThousands(-4150), "-4,150");
  EXPECT_EQ(WithThousands(INT64_MIN), "-9,223,372,036,854,775,808");
}

// ImageMagick's convert, found on PATH; empty when it is not installed.
std::string FindConvert() {
  // An unset PATH is treated as empty, so nothing is found and the encoder test is skipped.
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    // With no colon left, substr(0, npos) takes the whole remainder and rest becomes empty, so the
    // loop ends after the last entry.
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty PATH entry means the current folder, as POSIX has it.
    const std::string candidate = (folder.empty() ? "." : folder) + "/convert";
    // The first executable candidate in PATH order is used.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// BMPs written by a real encoder: each fails for the reason an ordinary
// image tool gives it.
TEST(InvalidBitmapReason, NamesTheRuleOfFilesAnEncoderWrote) {
  const std::string convert = FindConvert();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs it)";
  const struct {
    const char* name;
    std::vector<std::string> args;  // before the output file
    const char* format;             // ImageMagick's output format
    const char* reason_start;
  } cases[] = {
      {"24-bit", {}, "BMP3", "24 bits per pixel; needs 8 with a palette"},
      {"RLE8", {"-type", "Palette", "-compress", "RLE"}, "BMP3", "RLE8-compressed; needs uncompressed"},
      {"OS/2 header", {}, "BMP2", "OS/2 header (12 bytes); needs the 40-byte header"},
      {"V5 header", {}, "BMP", "V5 header (124 bytes); needs the 40-byte header"},
  };
  TempFolder folder;
  PosixFileSystem fs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = folder.prefix() + "out.bmp";
    // gradient:red-blue draws a 16 x 16 image, each case's own options follow it, and the
    // FORMAT:file prefix picks ImageMagick's encoder; BMP2 and BMP yield the 12- and 124-byte
    // headers that the expected reasons name.
    std::vector<std::string> args = {"-size", "16x16", "gradient:red-blue"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(std::string(c.format) + ":" + out);
    const ChildOutcome made = RunChild(
        {.program = convert, .args = args, .working_folder = folder.path().string(), .output_folder = folder.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const BitmapHeaderRead read = ReadBitmapHeader(out, fs);
    ASSERT_EQ(FormOf(read), BitmapForm::kNeither);
    // Only the start of the reason is compared, because an encoder's file may break further rules
    // whose texts follow after "; also: ".
    EXPECT_TRUE(InvalidBitmapReason(read, out, fs).starts_with(c.reason_start)) << InvalidBitmapReason(read, out, fs);
    // Removing the output means each case reads only the file its own run wrote.
    std::filesystem::remove(out);
  }
}

}  // namespace
