// The mend: the 8-bit BMP it writes, the palettes it reads, the plan it
// makes from a run, carried out on files real encoders wrote, stopped at
// every write, and put back.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mend/eight_bit_bmp.h"
#include "mend/image_conversion.h"
#include "mend/image_headers.h"
#include "mend/mend_apply.h"
#include "mend/mend_plan.h"
#include "model_check/bitmap_formats.h"
#include "model_check/folder_check.h"
#include "runs/mend_session.h"
#include "runs/run.h"
#include "tests/image_files.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// Status line for runs started by these tests; it drops every text it is given, so a run prints
// nothing.
class QuietStatus final : public StatusLine {
 public:
  void SetStatus(std::string_view /*text*/) override {}
  void ClearStatus() override {}
};

// A file passes when the checker's own form test calls it a valid BMP, so "passes" here means the
// same rules the run applies to the models' bitmaps.
bool PassesRules(std::string_view bytes) { return FormOfBytes(bytes) == BitmapForm::kBmp; }

// ---------------------------------------------------------------------------
// The 8-bit BMP written byte by byte

TEST(EightBitBmp, PassesTheHeaderRulesWithEveryPaletteEntryAndBottomUpRows) {
  // Each case gives the size in pixels and how many palette colours the image uses; the widths are
  // chosen to cover rows with and without padding.
  const struct {
    const char* name;
    int32_t width, height;
    size_t colours;
  } cases[] = {
      {"one pixel", 1, 1, 1}, {"padded rows", 3, 2, 2}, {"a row of four", 4, 1, 4}, {"256 colours", 256, 1, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedImage image{c.width, c.height, {}, {}};
    for (size_t i = 0; i < c.colours; ++i) image.palette.push_back({static_cast<uint8_t>(i), 1, 2});
    // Indexes cycle through i % colours, so every pixel names a colour in the palette. With 2
    // colours and 3×2 pixels the indexes are 0,1,0,1,0,1.
    for (int32_t i = 0; i < c.width * c.height; ++i) image.indexes.push_back(static_cast<uint8_t>(i % c.colours));
    const auto bytes = EightBitBmpBytes(image);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(PassesRules(*bytes));
    const auto* u = reinterpret_cast<const uint8_t*>(bytes->data());
    // 1078 is the 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes
    // each. Byte 10 holds the pixel data's offset, byte 14 the info header's size, and byte 46 the
    // count of colours, which stays 256 even when fewer are used.
    EXPECT_EQ(ReadLe32s(u + 10), 1078);
    EXPECT_EQ(ReadLe32s(u + 14), 40);
    EXPECT_EQ(ReadLe32s(u + 46), 256);
    // BMP rows are padded to a multiple of 4 bytes. A width of 3 gives (3 + 3) / 4 * 4 = 4, so the
    // 3×2 case is 1078 + 4 × 2 = 1086 bytes.
    const int32_t padded = (c.width + 3) / 4 * 4;
    EXPECT_EQ(bytes->size(), static_cast<size_t>(1078 + padded * c.height));
    // An entry past the colours used is black.
    if (c.colours < 256) {
      // The palette starts at byte 54 with 4 bytes an entry, so 54 + 4 × colours is the first
      // entry past those used.
      EXPECT_EQ(bytes->substr(54 + 4 * c.colours, 4), std::string(4, '\0'));
    }
    // The top row comes last.
    const size_t last_row = 1078 + static_cast<size_t>(padded) * static_cast<size_t>(c.height - 1);
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[last_row]), image.indexes[0]);
  }
}

// Each case is an image the writer must turn down without writing bytes: no pixels, an index with
// no palette entry, more colours than 8 bits can index, too few indexes, or 65536 × 65536 = 2^32
// pixels, which no 32-bit size can hold.
TEST(EightBitBmp, RefusesWhatNoValidFileCanHold) {
  const struct {
    const char* name;
    IndexedImage image;
  } cases[] = {
      {"no pixels", {0, 0, {{1, 2, 3}}, {}}},
      {"an index past the palette", {1, 1, {{1, 2, 3}}, {1}}},
      {"257 colours", {1, 1, Palette(257), {0}}},
      {"fewer indexes than pixels", {2, 2, {{1, 2, 3}}, {0, 0, 0}}},
      {"a size past 32 bits", {65536, 65536, {{1, 2, 3}}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(EightBitBmpBytes(c.image));
  }
}

TEST(PaletteFile, ReadsEachFormItTakes) {
  // 768 bytes are 256 colours of red, green and blue. Colour 1 starts at byte 3, so that byte is
  // its red.
  std::string act(768, '\0');
  act[3] = 10;  // the second colour's red
  // Four bytes after the table make the counted form. The first two, read big-endian, give a count
  // of 2, which is the size this case expects.
  std::string act_counted = act + std::string("\x00\x02\xff\xff", 4);
  ByteBuilder riff;
  // The RIFF size of 24 is "PAL " (4 bytes), the data chunk's header (8) and its 12 bytes: a
  // 16-bit version and a 16-bit count of 2, then two 4-byte entries.
  riff.Text("RIFF").Le32(4 + 12 + 8).Text("PAL data").Le32(12).Le16(0x300).Le16(2);
  // Each entry is red, green and blue, then a flag byte, so the second colour is {4, 5, 6}.
  riff.U8(1).U8(2).U8(3).U8(0).U8(4).U8(5).U8(6).U8(0);
  const std::string bmp = MakeBmp(2, 2, 3);
  const struct {
    const char* name;
    std::string bytes;
    // Besides the count, each case checks palette[1] against `second`, so a table read from the
    // wrong offset fails.
    size_t colours;  // 0: refused
    Rgb second = {};
  } cases[] = {
      {"JASC", "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n10 20 30\r\n", 2, {10, 20, 30}},
      {"JASC, a colour past 255", "JASC-PAL\n0100\n1\n0 0 256\n", 0},
      {"JASC, fewer colours than said", "JASC-PAL\n0100\n3\n0 0 0\n", 0},
      {"RIFF", riff.bytes(), 2, {4, 5, 6}},
      {"Adobe colour table", act, 256, {10, 0, 0}},
      {"Adobe colour table with its count", act_counted, 2, {10, 0, 0}},
      {"8-bit BMP", bmp, 3, {0, 0, 0}},
      {"24-bit BMP", Bmp24(), 0},
      {"text", "red green blue", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto palette = ReadPaletteFile(c.bytes, error);
    // A refusal must both return nothing and give an error text.
    if (c.colours == 0) {
      EXPECT_FALSE(palette);
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(palette) << error;
    EXPECT_EQ(palette->size(), c.colours);
    EXPECT_EQ((*palette)[1], c.second);
  }
}

// The format is judged from the leading bytes. A BMP named .png is still a BMP. TGA, which these
// cases show needs both its header and a .tga name (in any case), is the one form where the name
// counts. Text forms such as SVG get no format at all.
TEST(ImageFormat, ComesFromTheBytesNeverTheNameAlone) {
  const struct {
    const char* name;
    std::string bytes;
    const char* file;
    std::optional<ImageFormat> format;
  } cases[] = {
      {"BMP", "BM....", "a.png", ImageFormat::kBmp},
      {"PNG", "\x89PNG\r\n\x1A\n....", "a.bmp", ImageFormat::kPng},
      {"JPEG", "\xFF\xD8\xFF\xE0", "a", ImageFormat::kJpeg},
      {"GIF", "GIF89a", "a", ImageFormat::kGif},
      {"TIFF", std::string("II*\0", 4), "a", ImageFormat::kTiff},
      {"TGA by name and header", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18), "a.TGA", ImageFormat::kTga},
      {"TGA bytes under another name", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18), "a.png", std::nullopt},
      {"a .tga name without the header", "hello, world......", "a.tga", std::nullopt},
      {"an SVG", "<svg xmlns=", "a.svg", std::nullopt},
      {"a script", "push graphic-context", "a.mvg", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageFormatOf(c.bytes, c.file), c.format);
  }
}

TEST(ImageConversion, MapsFewColoursExactlyAndReadsOnlyWithTheCoderGiven) {
  // A 3×2 image of three colours. Converting its own BMP maps each colour exactly, so `exact`
  // holds and the sizes come back as 3 and 2.
  IndexedImage image{3, 2, {{255, 0, 0}, {0, 0, 255}, {9, 9, 9}}, {0, 1, 2, 2, 1, 0}};
  const auto bmp = EightBitBmpBytes(image);
  ASSERT_TRUE(bmp);
  std::string error;
  const auto conversion = ConvertToEightBitBmp(*bmp, ImageFormat::kBmp, {}, error);
  ASSERT_TRUE(conversion) << error;
  EXPECT_TRUE(conversion->exact);
  EXPECT_EQ(conversion->width, 3);
  EXPECT_EQ(conversion->height, 2);
  // The same three colours in the order first met: the same bytes.
  EXPECT_EQ(conversion->bmp, *bmp);
  // The same BMP bytes, passed as any other format, are refused. The conversion decodes only with
  // the coder of the format it is handed and never judges the bytes again.
  for (const ImageFormat other : {ImageFormat::kPng, ImageFormat::kGif, ImageFormat::kTga, ImageFormat::kPcx}) {
    SCOPED_TRACE(static_cast<int>(other));
    EXPECT_FALSE(ConvertToEightBitBmp(*bmp, other, {}, error));
  }
}

// ---------------------------------------------------------------------------
// Images judged before they are decoded, and what the decoder is handed

using namespace image_files;

// The refusals are the mend's own words, from the file's own header; the
// decoder, which would say something else or nothing, never sees them.
TEST(ImageConversion, RefusesFromTheHeaderInItsOwnWords) {
  const std::string png = Png(64, 64);
  const std::string bmp24 = Bmp24();
  const std::string jpeg_start = std::string("\xFF\xD8", 2);
  // A JPEG start-of-frame segment: marker FF C0, a 2-byte length of 17, precision 8, then height
  // and width in 2 bytes each (the low half of Be32), and three components of 3 bytes. That is 2 +
  // 1 + 2 + 2 + 1 + 9 = 17.
  const auto jpeg_frame = [](uint32_t width, uint32_t height) {
    std::string frame = "\xFF\xC0" + Be32(17).substr(2) + "\x08" + Be32(height).substr(2) + Be32(width).substr(2);
    return frame + std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
  };
  // A start-of-scan segment of length 8: the length (2 bytes), a count of 1, 2 bytes for the
  // component and 3 more. The case that uses it adds scan bytes and no end marker, so it ends
  // early.
  const std::string jpeg_scan = "\xFF\xDA" + Be32(8).substr(2) + std::string("\x01\x01\x00\x00\x3F\x00", 6);
  // An 18-byte TGA header: byte 2 is the image type, bytes 12–13 the width as little-endian 17000,
  // byte 14 a height of 1, and byte 16 a depth of 24 bits. No pixels follow.
  std::string tga(18, '\0');
  tga[2] = 2;  // uncompressed true colour
  tga[12] = static_cast<char>(17000 & 0xFF);
  tga[13] = static_cast<char>(17000 >> 8);
  tga[14] = 1;
  tga[16] = 24;
  // A PCX header of 128 bytes plus one. The width is xmax − xmin + 1 = 16000 − 0 + 1 = 16,001, one
  // past the limit.
  std::string pcx(129, '\0');
  pcx[0] = 0x0A;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = static_cast<char>(16000 & 0xFF);  // xmax; xmin, ymin and ymax 0
  pcx[9] = static_cast<char>(16000 >> 8);
  // A little-endian TIFF with its first directory at offset 8 and two entries. The width is 10 as
  // a SHORT (type 3) and the height 70000 as a LONG (type 4), so both integer types must be read.
  // The last 0 ends the directory chain.
  ByteBuilder tiff;
  tiff.Text("II").Le16(42).Le32(8).Le16(2);
  tiff.Le16(256).Le16(3).Le32(1).Le16(10).Le16(0);  // width, a SHORT
  tiff.Le16(257).Le16(4).Le32(1).Le32(70000);       // height, a LONG
  tiff.Le32(0);
  ByteBuilder big_bmp;
  // The headers of a 24-bit BMP alone, with width 4096 and height −4096 (rows top down). Each side
  // is within 16,000, but 4096 × 4096 = 16,777,216 pixels is twice the 8,388,608 allowed in all.
  big_bmp.Text("BM").Le32(54).Le32(0).Le32(54).Le32(40).Le32(4096).Le32(-4096).Le16(1).Le16(24).Le32(0).Zeros(20);
  std::string corrupt = png;
  corrupt[corrupt.size() - 20] ^= 0x55;  // inside IDAT: its CRC no longer holds

  const struct {
    const char* name;
    std::string bytes;
    ImageFormat format;
    const char* error;
  } cases[] = {
      {"a PNG 65,535 pixels wide", Png(65535, 1), ImageFormat::kPng, "65,535 pixels wide; at most 16,000"},
      {"a PNG of no rows", Png(3, 0), ImageFormat::kPng, "0 pixels high; at least 1"},
      {"a PNG cut in its pixel data", png.substr(0, png.size() - 20), ImageFormat::kPng, "the file ends early"},
      {"a PNG without IEND", png.substr(0, png.size() - 12), ImageFormat::kPng, "the file ends early"},
      {"a PNG whose pixel data is damaged", corrupt, ImageFormat::kPng, "the file is damaged"},
      {"a GIF whose first image is 20,000 high", GifScreen(1, 1) + GifImage(1, 20000, 0) + "\x3B", ImageFormat::kGif,
       "20,000 pixels high; at most 16,000"},
      {"a GIF cut in its first image", (GifScreen(1, 1) + GifImage(1, 1, 0)).substr(0, 24), ImageFormat::kGif,
       "the file ends early"},
      {"a GIF with no image", GifScreen(1, 1) + "\x3B", ImageFormat::kGif, "the file is damaged"},
      {"a BMP of 4,096 × 4,096", big_bmp.bytes(), ImageFormat::kBmp, "4,096 × 4,096 pixels; at most 8,388,608 in all"},
      {"a BMP whose pixels stop short", bmp24.substr(0, bmp24.size() - 10), ImageFormat::kBmp, "the file ends early"},
      {"a JPEG 20,000 wide", jpeg_start + jpeg_frame(20000, 8) + "\xFF\xD9", ImageFormat::kJpeg,
       "20,000 pixels wide; at most 16,000"},
      {"a JPEG without its end", jpeg_start + jpeg_frame(8, 8) + jpeg_scan + "\x12\xFF\x00\x34", ImageFormat::kJpeg,
       "the file ends early"},
      {"a TGA 17,000 wide", tga, ImageFormat::kTga, "17,000 pixels wide; at most 16,000"},
      {"a TGA whose pixels stop short", tga.substr(0, 12) + std::string("\x02\x00\x02\x00\x18\x00", 6) + "abc",
       ImageFormat::kTga, "the file ends early"},
      {"a TIFF 70,000 high", tiff.bytes(), ImageFormat::kTiff, "70,000 pixels high; at most 16,000"},
      {"a PCX 16,001 wide", pcx, ImageFormat::kPcx, "16,001 pixels wide; at most 16,000"},
  };
  // Each case is checked twice, once with the header look alone and once with the full conversion.
  // The error is cleared between them, so both must give the same words on their own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(LookAtImage(c.bytes, c.format, error));
    EXPECT_EQ(error, c.error);
    error.clear();
    EXPECT_FALSE(ConvertToEightBitBmp(c.bytes, c.format, {}, error));
    EXPECT_EQ(error, c.error);
  }
}

// The largest image taken, of thousands of colours, is converted within the
// decoder's limits; a column more is refused from its header.
TEST(ImageConversion, TheLargestImageTakenIsConverted) {
  std::string row;
  // Pixel x has red x & 0xFF, green (x >> 4) & 0xFF and blue 0x40. Together red and green fix bits
  // 0–11 of x, so a row holds 4096 different colours. That is far past 256, so the mapping cannot
  // be exact.
  for (uint32_t x = 0; x < 4096; ++x) row += std::string{static_cast<char>(x), static_cast<char>(x >> 4), '\x40'};
  // 4096 × 2048 = 8,388,608 is exactly the area allowed, so this image is taken. 4097 × 2048 =
  // 8,390,656 is past it, which is why the next look refuses that size.
  const std::string png = std::string(kPngSignature) + PngHeaderChunk(4096, 2048) + PngDataChunk(2048, row) +
                          PngChunk("IEND", "");
  std::string error;
  const auto conversion = ConvertToEightBitBmp(png, ImageFormat::kPng, {}, error);
  ASSERT_TRUE(conversion) << error;
  EXPECT_FALSE(conversion->exact);
  EXPECT_TRUE(PassesRules(conversion->bmp));
  EXPECT_FALSE(LookAtImage(Png(4097, 2048), ImageFormat::kPng, error));
  EXPECT_EQ(error, "4,097 × 2,048 pixels; at most 8,388,608 in all");
}

// A PNG's chunks other than those of its pixels and a GIF's frames after
// its first are never handed to the decoder, and the image is the same.
TEST(ImageConversion, HandsTheDecoderOnlyWhatTheFirstImagesPixelsNeed) {
  const std::string row = std::string("\x40\x20\x10\x80\x20\x10", 6);
  const std::string ihdr = PngHeaderChunk(2, 2);
  // tRNS changes what the pixels look like, so it stays among the chunks the decoder is given.
  const std::string trns = PngChunk("tRNS", std::string(6, '\0'));
  const std::string idat = PngDataChunk(2, row);
  const std::string iend = PngChunk("IEND", "");
  // Text and colour-profile chunks; zTXt and iCCP each carry 64 KiB of deflated bytes. Dropping
  // them means the decoder never inflates them.
  const std::string text = PngChunk("tEXt", "Comment\0hello"s) +
                           PngChunk("zTXt", "Comment\0\0"s + Deflated(std::string(1 << 16, 'a'))) +
                           PngChunk("iCCP", "icc\0\0"s + Deflated(std::string(1 << 16, 'b')));
  // What must be left: the signature, IHDR, tRNS, IDAT and IEND in their order. The unknown vpAg
  // chunk is dropped as well.
  const std::string plain = std::string(kPngSignature) + ihdr + trns + idat + iend;
  const std::string png = std::string(kPngSignature) + ihdr + text + trns + idat + PngChunk("vpAg", "x") + iend;
  EXPECT_EQ(PixelBytesOnly(png, ImageFormat::kPng), plain);

  // A comment extension and the NETSCAPE2.0 looping extension, neither of which bears on the first
  // image's pixels.
  const std::string comment = "\x21\xFE\x05hello\x00"s;
  const std::string looping = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"s;
  const std::string first = GifImage(1, 1, 1);
  const std::string gif = GifScreen(1, 1) + comment + looping + GifControl() + first + GifControl() +
                          GifImage(1, 1, 0) + GifImage(1, 1, 0) + "\x3B";
  // The screen, the control block before the first image, that image and the trailer are kept. The
  // comment, the looping block and each later frame with its control block are dropped.
  EXPECT_EQ(PixelBytesOnly(gif, ImageFormat::kGif), GifScreen(1, 1) + GifControl() + first + "\x3B");
  // A BMP has nothing to drop here, so nothing is returned for it.
  EXPECT_EQ(PixelBytesOnly(Bmp24(), ImageFormat::kBmp), std::nullopt);

  std::string error;
  const auto from_png = ConvertToEightBitBmp(png, ImageFormat::kPng, {}, error);
  const auto from_plain = ConvertToEightBitBmp(plain, ImageFormat::kPng, {}, error);
  ASSERT_TRUE(from_png && from_plain) << error;
  // Both PNGs convert to the same bytes, so the dropped chunks changed nothing in the image.
  EXPECT_EQ(from_png->bmp, from_plain->bmp);
  // The first frame's white, not the black of the frames after it.
  const auto from_gif = ConvertToEightBitBmp(gif, ImageFormat::kGif, {}, error);
  ASSERT_TRUE(from_gif) << error;
  // The palette starts at byte 54, so these are the first entry's three colour bytes.
  EXPECT_EQ(from_gif->bmp.substr(54, 3), "\xFF\xFF\xFF");
}

TEST(PaletteFile, IsReadToABoundOrFromAnEightBitBmpsHead) {
  TempFolder folder;
  PassThroughFileSystem disk;
  // The pixel rows of a 2048 × 1024 8-bit BMP come to 2,097,152 bytes, past the 1 MiB read bound.
  // The palette is still read, because it lies in the file's head.
  const std::string big_bmp = folder.Write("big.bmp", MakeBmp(2048, 1024));  // 2 MiB
  const std::string big_act = folder.Write("big.act", std::string(768, '\0'));
  // truncate extends the 768-byte table to 2 << 20 = 2,097,152 bytes, so the size bound refuses it
  // before any parsing.
  ASSERT_EQ(::truncate(big_act.c_str(), off_t{2} << 20), 0);
  std::string error;
  EXPECT_EQ(ReadPalette(disk, big_bmp, error).value_or(Palette()).size(), 256U) << error;
  EXPECT_FALSE(ReadPalette(disk, big_act, error));
  EXPECT_EQ(error, "the file is 2,097,152 bytes; the mend reads at most 1,048,576");
  // A missing file gives the system's own error text, with no path in front.
  EXPECT_FALSE(ReadPalette(disk, folder.prefix() + "missing.act", error));
  EXPECT_EQ(error, "No such file or directory");
}

// ---------------------------------------------------------------------------
// The plan and its application on files real encoders wrote

std::string FindOnPath(const std::string& program) {
  // Searches PATH the way a shell does. Entries are split at ':', an empty entry stands for the
  // current folder, and the first candidate that is executable is returned. With PATH unset or no
  // match, the result is empty.
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    // When no colon is left this was the last entry, and the loop ends once it has been tried.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A model naming `names`, each after a zero byte.
std::string Model(const std::vector<std::string>& names) {
  // {"a.bmp", "b.bmp"} gives "\0a.bmp\0b.bmp\0": a zero byte before each name and one at the end.
  std::string bytes;
  for (const std::string& name : names) bytes += std::string(1, '\0') + name;
  return bytes + std::string(1, '\0');
}

class MendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every MendTest encodes its files with ImageMagick, so each test is skipped where convert
    // cannot be found.
    convert_ = FindOnPath("convert");
    if (convert_.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs it)";
  }

  // Writes `relative` with ImageMagick: `args` then "FORMAT:file".
  void Encode(const std::string& relative, std::vector<std::string> args, const std::string& format) {
    // Parent folders are made first because convert does not make them. The child runs in folder_
    // and keeps its output in output_, and a nonzero status fails the test with its error text.
    const std::string path = folder_.prefix() + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    args.push_back(format + ":" + path);
    const ChildOutcome made = RunChild({.program = convert_, .args = args, .working_folder = folder_.path().string(),
                                        .output_folder = output_.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // Runs a full check of folder_ and its subfolders with every fact. The planner, when given,
  // receives the run's findings as a sink. The walked bitmaps are kept and handed out, because the
  // planner looks among them for sources.
  RunOutcome Check(MendPlanner* planner, std::unique_ptr<WalkedBitmaps>* walked = nullptr) {
    QuietStatus status;
    ::Run run(disk_, status);
    if (planner != nullptr) run.AddSink(*planner);
    run.SetFacts(RunFacts::kAll);
    run.KeepWalkedBitmaps(true);
    const RunOutcome outcome = run.Start(lists_, RunTarget::Folder(folder_.path().string(), true), {});
    if (walked != nullptr) *walked = run.TakeWalkedBitmaps();
    return outcome;
  }

  // The plan is made from the findings of one run and the bitmaps that run walked, so it describes
  // the tree as it was at that run.
  MendPlan Plan() {
    MendPlanner planner(false);
    std::unique_ptr<WalkedBitmaps> walked;
    Check(&planner, &walked);
    return planner.Plan(disk_, walked.get());
  }

  // The backups go inside the tree in its backup folder, under `name`. A second application in the
  // same test needs another name, as "test-2" below shows.
  ApplySettings Settings(const std::string& name = "test-1") {
    ApplySettings settings;
    settings.backup_parent = folder_.prefix() + std::string(kBackupFolderName);
    settings.backup_name = name;
    settings.roots = {*disk_.ResolvedPath(folder_.path().string())};
    settings.pid = 1;
    return settings;
  }

  // Every file below the folder, the backup folder left out: its path and
  // the SHA-256 of its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    // A folder named as the backup folder is skipped at any depth, so backups and journals never
    // count as the tree's own files.
    for (auto it = std::filesystem::recursive_directory_iterator(folder_.path()); it != decltype(it)(); ++it) {
      if (it->path().filename() == kBackupFolderName) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) {
        files[it->path().lexically_relative(folder_.path()).string()] = Sha256Hex(ReadWhole(it->path()));
      }
    }
    return files;
  }

  // Keyed by file name alone, so two targets with the same name in different folders would take
  // one entry.
  static std::map<std::string, MendKind> KindsByTarget(const MendPlan& plan) {
    std::map<std::string, MendKind> kinds;
    for (const MendAction& action : plan.actions) {
      kinds[std::filesystem::path(action.target).filename().string()] = action.kind;
    }
    return kinds;
  }

  // A tree with one problem of each sure kind, written by ImageMagick.
  void MakeEveryAction() {
    // Nine names. ok8.bmp is a valid 8-bit BMP (its negative height means rows top down) and needs
    // nothing. pb.bmp is a PBMP with trailing bytes, which the plan leaves out.
    folder_.Write("m/PLANE.DML", Model({"w24.bmp", "rle.bmp", "os2.bmp", "v5a.bmp", "stem.bmp", "near.bmp",
                                        "far.bmp", "ok8.bmp", "pb.bmp"}));
    const std::vector<std::string> gradient = {"-size", "24x10", "gradient:red-blue"};
    Encode("m/w24.bmp", gradient, "BMP3");
    // A 16-colour RLE-compressed BMP is invalid as it stands and is converted in place, as are the
    // OS/2 BMP2 file and the 24-bit ones.
    Encode("m/rle.bmp", {"-size", "13x7", "gradient:red-blue", "-colors", "16", "-type", "Palette", "-compress", "RLE"},
           "BMP3");
    Encode("m/os2.bmp", gradient, "BMP2");
    Encode("m/v5a.bmp", {"-size", "9x9", "xc:orange", "-alpha", "on", "-channel", "A", "-evaluate", "set", "40%"},
           "BMP");
    Encode("m/stem.png", {"-size", "17x5", "gradient:green-white"}, "PNG");
    // near.bmp sits in another folder and is valid, so it is copied without change. far.bmp is
    // deeper and 24-bit, so its copy must also be converted.
    folder_.Write("n/near.bmp", MakeBmp(6, 6));
    Encode("x/y/far.bmp", gradient, "BMP3");
    folder_.Write("m/ok8.bmp", MakeBmp(5, -3));
    folder_.Write("m/pb.bmp", MakePbmp(4, 4) + "extra");
  }

  TempFolder folder_;
  TempFolder output_;
  PassThroughFileSystem disk_;
  VolumeLists lists_;
  std::string convert_;
};

TEST_F(MendTest, PlansOneActionPerProblemItCanMendAndCarriesThemOut) {
  MakeEveryAction();
  const auto before = Files();
  const MendPlan plan = Plan();
  // Seven actions: one for each problem the plan can mend. ok8.bmp and pb.bmp have none.
  EXPECT_EQ(KindsByTarget(plan), (std::map<std::string, MendKind>{{"w24.bmp", MendKind::kConvert},
                                                                   {"rle.bmp", MendKind::kConvert},
                                                                   {"os2.bmp", MendKind::kConvert},
                                                                   {"v5a.bmp", MendKind::kConvert},
                                                                   {"stem.bmp", MendKind::kConvertFrom},
                                                                   {"near.bmp", MendKind::kCopy},
                                                                   {"far.bmp", MendKind::kCopy}}));
  for (const MendAction& action : plan.actions) {
    SCOPED_TRACE(action.target);
    // Only the BMP with alpha keeps its alpha, and only the copy from a 24-bit source converts on
    // the way.
    EXPECT_EQ(action.alpha, action.target.ends_with("v5a.bmp"));
    EXPECT_EQ(action.convert, action.target.ends_with("far.bmp"));
  }

  const ApplyOutcome applied = ApplyPlan(plan, disk_, Settings());
  ASSERT_EQ(applied.error, "");
  for (const StepOutcome& step : applied.steps) EXPECT_EQ(step.end, StepEnd::kApplied) << step.why;
  const RunOutcome after = Check(nullptr);
  // After the mend the one invalid bitmap left is the untouched PBMP, and no named bitmap is
  // missing.
  EXPECT_EQ(after.summary.bitmaps.invalid, 1);  // the PBMP, never touched
  EXPECT_EQ(after.summary.bitmaps.missing, 0);
  const auto now = Files();
  EXPECT_EQ(now.at("m/pb.bmp"), before.at("m/pb.bmp"));
  EXPECT_EQ(now.at("m/ok8.bmp"), before.at("m/ok8.bmp"));
  EXPECT_EQ(now.at("m/stem.png"), before.at("m/stem.png"));
  EXPECT_EQ(now.at("m/near.bmp"), before.at("n/near.bmp"));  // valid: copied as it is
  for (const char* made : {"m/w24.bmp", "m/rle.bmp", "m/os2.bmp", "m/v5a.bmp", "m/stem.bmp", "m/far.bmp"}) {
    SCOPED_TRACE(made);
    EXPECT_TRUE(PassesRules(ReadWhole(folder_.prefix() + made)));
  }
  // Sizes in pixels kept.
  const std::string w24_bytes = ReadWhole(folder_.prefix() + "m/w24.bmp");
  const auto* w24 = reinterpret_cast<const uint8_t*>(w24_bytes.data());
  // Bytes 18 and 22 of a BMP hold its width and height, so the 24×10 gradient keeps its size.
  EXPECT_EQ(ReadLe32s(w24 + 18), 24);
  EXPECT_EQ(ReadLe32s(w24 + 22), 10);

  // Twice: nothing more to do, nothing written.
  const MendPlan again = Plan();
  // A plan of the mended tree may only hold unsure rows, which ApplyPlan does not carry out. So
  // the second application writes no journal and no file.
  EXPECT_TRUE(std::none_of(again.actions.begin(), again.actions.end(),
                           [](const MendAction& action) { return action.kind != MendKind::kUnsure; }));
  const ApplyOutcome second = ApplyPlan(again, disk_, Settings("test-2"));
  EXPECT_EQ(second.journal, "");
  EXPECT_EQ(Files(), now);

  // Undone: byte for byte as before.
  const UndoOutcome undone = UndoMend(applied.journal, disk_, 1);
  EXPECT_EQ(undone.error, "");
  EXPECT_TRUE(undone.left.empty());
  EXPECT_EQ(undone.restored.size(), 4U);
  EXPECT_EQ(undone.removed.size(), 3U);
  EXPECT_EQ(Files(), before);
}

// A source too large to read or to convert, or that ends early, is a row
// that cannot be mended, with the reason and no pick list, and nothing is
// done with it.
TEST_F(MendTest, ASourceThatCannotBeUsedIsARowThatCannotBeMended) {
  folder_.Write("m/PLANE.DML", Model({"big.bmp", "wide.bmp", "cut.bmp", "stem.bmp"}));
  const std::string big = folder_.Write("m/big.bmp", Bmp24());
  // truncate makes the file 3 << 30 = 3,221,225,472 bytes, which no reader takes. Where the disk
  // cannot hold such a file the test is skipped.
  if (::truncate(big.c_str(), off_t{3} << 30) != 0) GTEST_SKIP() << "no 3 GiB file can be made here";
  folder_.Write("m/wide.bmp", Png(65535, 1));
  const std::string png = Png(8, 8);
  folder_.Write("m/cut.bmp", png.substr(0, png.size() - 20));
  folder_.Write("m/stem.png", png.substr(0, png.size() - 20));
  const MendPlan plan = Plan();
  std::map<std::string, std::string> reasons;
  for (const MendAction& action : plan.actions) {
    SCOPED_TRACE(action.target);
    EXPECT_EQ(action.kind, MendKind::kCannot);
    EXPECT_TRUE(action.suggestions.empty());
    EXPECT_FALSE(action.source.empty());
    reasons[std::filesystem::path(action.target).filename().string()] = action.reason;
  }
  // Each reason names what the source is and then why it cannot be used. The BMP is refused by its
  // 64 MiB read bound; the PNG sources by their header or their early end.
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                         {"big.bmp",
                          "a BMP of 24 bits per pixel, 4 × 4; the file is 3,221,225,472 bytes; the mend reads at most "
                          "67,108,864"},
                         {"wide.bmp",
                          "not a BMP file; a PNG that cannot be converted: 65,535 pixels wide; at most 16,000"},
                         {"cut.bmp", "not a BMP file; a PNG that cannot be converted: the file ends early"},
                         {"stem.bmp",
                          "the same name, as a .png file; a PNG that cannot be converted: the file ends early"},
                     }));
  const std::string text = PlanText(plan);
  // The text's first line counts each kind. Each row shows its kind in a padded column, then its
  // source, an arrow and its target.
  EXPECT_TRUE(text.starts_with("Mend plan: 0 actions, 0 unsure, 4 cannot be mended\n")) << text;
  EXPECT_NE(text.find("  cannot       " + folder_.prefix() + "m/stem.png -> " + folder_.prefix() + "m/stem.bmp\n"),
            std::string::npos)
      << text;
  const std::string json = PlanJson(plan);
  // Counts every place `piece` occurs, searching again from one past the last find.
  const auto count = [&json](std::string_view piece) {
    size_t found = 0;
    for (size_t at = json.find(piece); at != std::string::npos; at = json.find(piece, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count("\"kind\":\"cannot\""), 4U);
  EXPECT_EQ(count("\"converts\":false"), 4U);
  // A row that cannot be mended offers no action, even for its own model, bitmap and target.
  EXPECT_FALSE(ActionFor(plan, plan.actions[0].model, plan.actions[0].bitmap, plan.actions[0].target));
  const ApplyOutcome applied = ApplyPlan(plan, disk_, Settings());
  EXPECT_TRUE(applied.steps.empty());
  EXPECT_EQ(applied.journal, "");
  // With no step to take, the backup folder is not even made.
  EXPECT_FALSE(std::filesystem::exists(folder_.prefix() + std::string(kBackupFolderName)));
}

TEST_F(MendTest, UnsureWhenMoreThanOneFileMayBeMeant) {
  // Three kinds of doubt. two.bmp has a PNG and a GIF of its name, twice.bmp is found in two
  // folders, and similr.bmp has one file with a similar name. None of them is sure, so none is
  // done.
  folder_.Write("m/PLANE.DML", Model({"two.bmp", "twice.bmp", "similr.bmp"}));
  Encode("m/two.png", {"-size", "4x4", "xc:red"}, "PNG");
  Encode("m/two.gif", {"-size", "4x4", "xc:red"}, "GIF");
  folder_.Write("a/twice.bmp", MakeBmp(2, 2));
  folder_.Write("b/twice.bmp", MakeBmp(3, 3));
  folder_.Write("m/similar.bmp", MakeBmp(3, 3));
  const auto before = Files();
  const MendPlan plan = Plan();
  ASSERT_EQ(plan.actions.size(), 3U);
  for (const MendAction& action : plan.actions) {
    SCOPED_TRACE(action.target);
    EXPECT_EQ(action.kind, MendKind::kUnsure);
    EXPECT_EQ(action.suggestions.size(), action.target.ends_with("similr.bmp") ? 1U : 2U);
  }
  const ApplyOutcome applied = ApplyPlan(plan, disk_, Settings());
  EXPECT_TRUE(applied.steps.empty());
  EXPECT_EQ(applied.journal, "");
  EXPECT_EQ(Files(), before);
}

TEST_F(MendTest, AnUnsureActionIsCarriedOutOnlyWithTheSuggestionPicked) {
  folder_.Write("m/PLANE.DML", Model({"twice.bmp", "similr.bmp"}));
  folder_.Write("a/twice.bmp", MakeBmp(2, 2));
  folder_.Write("b/twice.bmp", MakeBmp(3, 3));
  Encode("m/similar.bmp", {"-size", "5x5", "gradient:red-blue"}, "BMP3");  // 24-bit: converted on the way
  MendPlan plan = Plan();
  ASSERT_EQ(plan.actions.size(), 2U);
  for (MendAction& action : plan.actions) {
    SCOPED_TRACE(action.target);
    // Picking a path that is not among the suggestions (here the model file) is refused. The last
    // suggestion is then picked, which turns the row into a copy from that file.
    EXPECT_FALSE(PickSuggestion(action, folder_.prefix() + "m/PLANE.DML", disk_));
    ASSERT_FALSE(action.suggestions.empty());
    const std::string picked = action.suggestions.back().path;
    EXPECT_TRUE(PickSuggestion(action, picked, disk_));
    EXPECT_EQ(action.kind, MendKind::kCopy);
    EXPECT_EQ(action.source, picked);
  }
  const ApplyOutcome applied = ApplyPlan(plan, disk_, Settings());
  for (const StepOutcome& step : applied.steps) EXPECT_EQ(step.end, StepEnd::kApplied) << step.why;
  EXPECT_EQ(Check(nullptr).summary.bitmaps.missing, 0);
  // similar.bmp was 24-bit, so the copy made from it passes only because it was converted on the
  // way.
  EXPECT_TRUE(PassesRules(ReadWhole(folder_.prefix() + "m/similr.bmp")));
}

TEST_F(MendTest, SkipsAFileChangedSinceTheRunAndALinkOutOfTheTree) {
  TempFolder outside;
  folder_.Write("m/PLANE.DML", Model({"changed.bmp", "linked.bmp"}));
  Encode("m/changed.bmp", {"-size", "4x4", "gradient:red-blue"}, "BMP3");
  Encode("elsewhere.bmp", {"-size", "4x4", "gradient:red-blue"}, "BMP3");
  std::filesystem::rename(folder_.prefix() + "elsewhere.bmp", outside.prefix() + "linked.bmp");
  // linked.bmp in the tree is a symbolic link to a file outside it, which the mend must not write
  // through.
  std::filesystem::create_symlink(outside.prefix() + "linked.bmp", folder_.prefix() + "m/linked.bmp");
  const MendPlan plan = Plan();
  ASSERT_EQ(plan.actions.size(), 2U);
  // The file is rewritten after the plan was made, so its bytes no longer match what the plan saw.
  folder_.Write("m/changed.bmp", Bmp24());
  const auto before = Files();
  const std::string outside_before = ReadWhole(outside.prefix() + "linked.bmp");
  const ApplyOutcome applied = ApplyPlan(plan, disk_, Settings());
  ASSERT_EQ(applied.steps.size(), 2U);
  // Both steps are skipped and nothing changes, neither in the tree nor at the link's outside
  // target.
  for (const StepOutcome& step : applied.steps) EXPECT_EQ(step.end, StepEnd::kSkipped);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(ReadWhole(outside.prefix() + "linked.bmp"), outside_before);
}

TEST_F(MendTest, UndoLeavesAFileChangedSinceTheMend) {
  folder_.Write("m/PLANE.DML", Model({"a.bmp", "b.bmp"}));
  Encode("m/a.bmp", {"-size", "4x4", "gradient:red-blue"}, "BMP3");
  Encode("m/b.bmp", {"-size", "5x4", "gradient:red-blue"}, "BMP3");
  const auto before = Files();
  const ApplyOutcome applied = ApplyPlan(Plan(), disk_, Settings());
  // b.bmp is rewritten after the mend, so undo leaves it and lists it. a.bmp is still put back.
  folder_.Write("m/b.bmp", MakeBmp(7, 7));
  const UndoOutcome undone = UndoMend(applied.journal, disk_, 1);
  ASSERT_EQ(undone.left.size(), 1U);
  EXPECT_TRUE(undone.left[0].path.ends_with("m/b.bmp"));
  EXPECT_EQ(Files().at("m/a.bmp"), before.at("m/a.bmp"));
  EXPECT_EQ(ReadWhole(folder_.prefix() + "m/b.bmp"), MakeBmp(7, 7));
}

// A disk that stops writing after a number of writes, as a mend killed, a
// full disk or a folder made read-only would: every write after them fails
// and changes nothing.
class StoppingDisk final : public PassThroughFileSystem {
 public:
  // `writes` is how many write calls succeed; every call after them fails with the error a full or
  // read-only disk would give.
  explicit StoppingDisk(int writes) : left_(writes) {}
  // Each opened folder is wrapped, so its write calls count against the one shared budget.
  std::unique_ptr<FolderHandle> OpenFolderNoLinks(const std::string& path, int& error) override {
    auto folder = PassThroughFileSystem::OpenFolderNoLinks(path, error);
    return folder ? std::make_unique<Folder>(std::move(folder), *this) : nullptr;
  }
  // True once some call was refused. A run that used exactly its budget ends with left_ at 0 and
  // is not stopped.
  bool Stopped() const { return left_ < 0; }

 private:
  class Folder final : public PassThroughFolder {
   public:
    Folder(std::unique_ptr<FolderHandle> folder, StoppingDisk& disk) : PassThroughFolder(std::move(folder)), disk_(disk) {}
    int MakeFolder(std::string_view name) override { return disk_.Take() ? PassThroughFolder::MakeFolder(name) : EROFS; }
    int CreateFile(std::string_view name, std::string_view bytes, const NameStatus* like) override {
      return disk_.Take() ? PassThroughFolder::CreateFile(name, bytes, like) : ENOSPC;
    }
    int AppendToFile(std::string_view name, std::string_view bytes, bool sync) override {
      return disk_.Take() ? PassThroughFolder::AppendToFile(name, bytes, sync) : ENOSPC;
    }
    int Rename(std::string_view from, std::string_view to) override {
      return disk_.Take() ? PassThroughFolder::Rename(from, to) : EROFS;
    }
    int Link(std::string_view from, std::string_view to) override {
      return disk_.Take() ? PassThroughFolder::Link(from, to) : EROFS;
    }
    int Remove(std::string_view name) override { return disk_.Take() ? PassThroughFolder::Remove(name) : EROFS; }

   protected:
    // Folders opened from a wrapped folder are wrapped as well, so writes deep in the tree also
    // count.
    std::unique_ptr<FolderHandle> Wrap(std::unique_ptr<FolderHandle> folder) override {
      return std::make_unique<Folder>(std::move(folder), disk_);
    }

   private:
    StoppingDisk& disk_;
  };

  // With writes = 2, the first two calls see 2 and 1 and pass. The third sees 0, fails, and leaves
  // left_ at −1.
  bool Take() { return left_-- > 0; }
  int left_;
};

// A disk that writes as asked and keeps the order of what it was asked:
// each write, rename and sync with its folder's path.
class WatchingDisk final : public PassThroughFileSystem {
 public:
  // Wraps each opened folder so its writes, renames and syncs are logged in `taken` in the order
  // they were asked for, then carried out as usual.
  std::unique_ptr<FolderHandle> OpenFolderNoLinks(const std::string& path, int& error) override {
    auto folder = PassThroughFileSystem::OpenFolderNoLinks(path, error);
    return folder ? std::make_unique<Folder>(std::move(folder), *this) : nullptr;
  }
  std::vector<std::string> taken;

 private:
  class Folder final : public PassThroughFolder {
   public:
    Folder(std::unique_ptr<FolderHandle> folder, WatchingDisk& disk) : PassThroughFolder(std::move(folder)), disk_(disk) {}
    int CreateFile(std::string_view name, std::string_view bytes, const NameStatus* like) override {
      Note("create and sync", name);
      return PassThroughFolder::CreateFile(name, bytes, like);
    }
    int AppendToFile(std::string_view name, std::string_view bytes, bool sync) override {
      Note(sync ? "append and sync" : "append", name);
      return PassThroughFolder::AppendToFile(name, bytes, sync);
    }
    int Rename(std::string_view from, std::string_view to) override {
      Note("rename", std::string(from) + " -> " + std::string(to));
      return PassThroughFolder::Rename(from, to);
    }
    int Sync() override {
      Note("sync folder", "");
      return PassThroughFolder::Sync();
    }

   protected:
    std::unique_ptr<FolderHandle> Wrap(std::unique_ptr<FolderHandle> folder) override {
      return std::make_unique<Folder>(std::move(folder), disk_);
    }

   private:
    void Note(std::string_view what, std::string_view name) {
      // An entry is the operation, the folder's path and, when a name is given, "/" and that name.
      // A folder's own sync has no name.
      disk_.taken.push_back(std::string(what) + " " + path() + (name.empty() ? "" : "/") + std::string(name));
    }
    WatchingDisk& disk_;
  };
};

// A power cut at any moment leaves a mended bitmap whole, as it was or as
// planned, with its kept original and the journal line that names both on
// the disk first: each file is stored before a rename puts it in place, and
// the rename is stored with its folder.
TEST_F(MendTest, EveryFileIsStoredBeforeItTakesItsPlaceAndTheRenameWithItsFolder) {
  folder_.Write("m/PLANE.DML", Model({"a.bmp"}));
  Encode("m/a.bmp", {"-size", "6x4", "gradient:red-blue"}, "BMP3");
  WatchingDisk watching;
  const ApplyOutcome applied = ApplyPlan(Plan(), watching, Settings());
  ASSERT_EQ(applied.steps.size(), 1U);
  ASSERT_EQ(applied.steps[0].end, StepEnd::kApplied);
  std::vector<std::string> taken;
  const std::string root = folder_.path().string();
  for (const std::string& step : watching.taken) {
    std::string shown = step;
    // The temporary root is replaced by "ROOT" so the expected list does not depend on where the
    // test runs.
    for (size_t at; (at = shown.find(root)) != std::string::npos;) shown.replace(at, root.size(), "ROOT");
    taken.push_back(shown);
  }
  // The backup folder named by Settings() inside the tree, where the journal and the kept
  // originals go.
  const std::string kept = "ROOT/.brindleck-backup/test-1";
  EXPECT_EQ(taken, (std::vector<std::string>{
                       "sync folder ROOT",
                       "sync folder ROOT/.brindleck-backup",
                       "create and sync " + kept + "/journal.txt",
                       "sync folder " + kept,
                       // The original kept and the journal's line for it,
                       "create and sync " + kept + "/originals/1-a.bmp",
                       "sync folder " + kept + "/originals",
                       "append and sync " + kept + "/journal.txt",
                       // before the mended bytes, stored, take its place;
                       "create and sync ROOT/m/.brindleck-1-1.tmp",
                       "rename ROOT/m/.brindleck-1-1.tmp -> a.bmp",
                       "sync folder ROOT/m",
                       // and the step's end, which undo does not read.
                       "append " + kept + "/journal.txt",
                   }));
}

TEST_F(MendTest, StoppedAfterAnyWriteEveryFileIsAsItWasOrAsPlannedAndUndoPutsItBack) {
  // A small plan: one file replaced, one made from another format, one copied.
  folder_.Write("m/PLANE.DML", Model({"a.bmp", "b.bmp", "c.bmp"}));
  Encode("m/a.bmp", {"-size", "6x4", "gradient:red-blue"}, "BMP3");
  Encode("m/b.png", {"-size", "3x3", "xc:red"}, "PNG");
  folder_.Write("n/c.bmp", MakeBmp(2, 2));
  TempFolder pristine;
  // A copy of the unmended tree, taken before any plan is carried out. make() restores it before
  // each try.
  std::filesystem::copy(folder_.path(), pristine.path(), std::filesystem::copy_options::recursive);
  const auto make = [&] {
    std::filesystem::remove_all(folder_.path());
    std::filesystem::copy(pristine.path(), folder_.path(), std::filesystem::copy_options::recursive);
  };
  const auto before = Files();
  const MendPlan plan = Plan();
  ASSERT_EQ(plan.actions.size(), 3U);
  // One full application on the plain disk gives each file's planned bytes. make() then wipes it,
  // backup folder included.
  ApplyPlan(plan, disk_, Settings());
  const auto planned = Files();

  // Tries a stop after 0, 1, 2, … writes, until a run finishes without a refused write, so every
  // write in the mend is a stop point once.
  for (int writes = 0;; ++writes) {
    SCOPED_TRACE("stopped after write " + std::to_string(writes));
    make();
    StoppingDisk stopping(writes);
    const ApplyOutcome applied = ApplyPlan(Plan(), stopping, Settings());
    const auto now = Files();
    for (const auto& [path, bytes] : planned) {
      SCOPED_TRACE(path);
      const auto was = before.find(path);
      const auto is = now.find(path);
      // For a file the tree did not hold before, "as it was" means still absent. Otherwise its
      // bytes must not have changed.
      const bool as_before = was == before.end() ? is == now.end() : is != now.end() && is->second == was->second;
      EXPECT_TRUE(as_before || (is != now.end() && is->second == bytes));
    }
    // Besides them, only a temporary file the journal names.
    const std::string journal = applied.journal.empty() ? std::string() : ReadWhole(applied.journal);
    for (const auto& [path, bytes] : now) {
      if (planned.count(path) != 0) continue;
      const std::string name = std::filesystem::path(path).filename().string();
      EXPECT_TRUE(name.ends_with(".tmp") && journal.find("/" + name + "\n") != std::string::npos) << "stray " << path;
    }
    // Undo runs on the plain disk, and nothing may be left behind. A run that stopped before
    // writing its journal must already have left the tree as it was.
    if (!applied.journal.empty()) {
      const UndoOutcome undone = UndoMend(applied.journal, disk_, 1);
      EXPECT_TRUE(undone.left.empty());
    }
    EXPECT_EQ(Files(), before);
    if (!stopping.Stopped()) break;
  }
}

TEST_F(MendTest, RunsAndLeadsSkipTheBackupFolder) {
  folder_.Write("m/PLANE.DML", Model({"a.bmp"}));
  // A model and bitmaps inside backup folders, at the root and within m, must not be counted, nor
  // offered as sources.
  folder_.Write(std::string(kBackupFolderName) + "/x/m/OLD.DML", Model({"gone.bmp"}));
  folder_.Write(std::string(kBackupFolderName) + "/a.bmp", MakeBmp(2, 2));
  folder_.Write("m/" + std::string(kBackupFolderName) + "/a.bmp", MakeBmp(2, 2));
  const RunOutcome outcome = Check(nullptr);
  EXPECT_EQ(outcome.summary.models, 1);
  EXPECT_EQ(outcome.summary.bitmaps.missing, 1);
  // The only copy of a.bmp is in a backup folder, so the bitmap is missing and the plan offers
  // nothing for it.
  EXPECT_TRUE(Plan().actions.empty());
}

TEST_F(MendTest, CalledOffBetweenStepsTheRestIsNotTriedAndUndoPutsItBack) {
  folder_.Write("m/PLANE.DML", Model({"a.bmp", "b.bmp", "c.bmp"}));
  for (const char* name : {"m/a.bmp", "m/b.bmp", "m/c.bmp"}) Encode(name, {"-size", "8x4", "gradient:red-blue"}, "BMP3");
  const auto before = Files();
  const RunTarget target = RunTarget::Folder(folder_.path().string(), true);
  const PlannedRun planned = PlanRun(disk_, lists_, target, false);
  ASSERT_EQ(planned.outcome.end, RunOutcome::End::kFinished);
  ASSERT_EQ(planned.plan.actions.size(), 3U);

  // With no backup parent given, a folder run keeps its backups in the tree's own backup folder.
  ApplySettings settings = SettingsFor(target, disk_, "", 1);
  EXPECT_EQ(settings.backup_parent, folder_.prefix() + std::string(kBackupFolderName));
  std::vector<std::pair<size_t, size_t>> asked;
  // proceed is asked before each step and lets only step 0 go. Once it says no it is not asked
  // again, and each remaining step is marked as not tried.
  settings.proceed = [&asked](size_t step, size_t steps) {
    asked.emplace_back(step, steps);
    return step < 1;
  };
  const ApplyOutcome applied = ApplyPlan(planned.plan, disk_, settings);
  EXPECT_TRUE(applied.called_off);
  EXPECT_EQ(asked, (std::vector<std::pair<size_t, size_t>>{{0, 3}, {1, 3}}));  // not asked again once stopped
  ASSERT_EQ(applied.steps.size(), 3U);
  EXPECT_EQ(applied.steps[0].end, StepEnd::kApplied);
  for (size_t step = 1; step < 3; ++step) {
    EXPECT_EQ(applied.steps[step].end, StepEnd::kSkipped);
    EXPECT_EQ(applied.steps[step].why, "not tried: called off");
  }
  const auto now = Files();
  EXPECT_NE(now.at("m/a.bmp"), before.at("m/a.bmp"));
  EXPECT_EQ(now.at("m/b.bmp"), before.at("m/b.bmp"));
  // Undo needs only the journal of the one step taken to bring the whole tree back.
  EXPECT_TRUE(UndoMend(applied.journal, disk_, 1).left.empty());
  EXPECT_EQ(Files(), before);
}

TEST(MendSession, FindsTheChosenActionsAndTheOneThatMendsABitmap) {
  const auto action = [](MendKind kind, const char* bitmap, const char* source, const char* target) {
    MendAction made;
    made.kind = kind;
    made.model = "/m/A.DML";
    made.bitmap = bitmap;
    made.source = source;
    made.target = target;
    return made;
  };
  MendPlan plan;
  plan.actions = {action(MendKind::kConvert, "x.bmp", "/m/X.BMP", "/m/X.BMP"), action(MendKind::kUnsure, "y.bmp", "", ""),
                  action(MendKind::kCopy, "z.bmp", "/n/z.bmp", "/m/z.bmp")};
  // The flags pick rows by position, in order, so the copy of z.bmp comes second among the two
  // kept.
  const MendPlan chosen = ChosenActions(plan, {true, false, true});
  ASSERT_EQ(chosen.actions.size(), 2U);
  EXPECT_EQ(chosen.actions[1].target, "/m/z.bmp");

  struct Case {
    const char* model;
    const char* bitmap;
    const char* file;
    std::optional<size_t> action;
  };
  // A row is found by its model and bitmap name, or by the file when that is a row's target. That
  // is how a second model naming X.bmp gets row 0. An unsure row offers nothing, and another
  // model's z.bmp with no file matches no row.
  for (const Case& c : std::initializer_list<Case>{
           {"/m/A.DML", "z.bmp", "", 2},
           {"/m/B.DML", "X.bmp", "/m/X.BMP", 0},  // another model's name for a file rewritten once
           {"/m/A.DML", "y.bmp", "", std::nullopt},  // unsure: nothing to offer
           {"/m/B.DML", "z.bmp", "", std::nullopt},
       }) {
    EXPECT_EQ(ActionFor(plan, c.model, c.bitmap, c.file), c.action) << c.model << " " << c.bitmap;
  }
}

TEST(MendSession, AFileRunKeepsItsBackupsBesideTheFirstModelAndWritesOnlyInTheModelsFolders) {
  TempFolder folder;
  PassThroughFileSystem disk;
  const std::string first = folder.Write("a/ONE.DML", "");
  const std::string second = folder.Write("b/TWO.DML", "");
  // For a run of model files the backups go beside the first model. The roots are each model's
  // resolved folder, and the name ends with the given process number.
  const ApplySettings settings = SettingsFor(RunTarget::Files({first, second}), disk, "", 7);
  EXPECT_EQ(settings.backup_parent, folder.prefix() + "a/" + std::string(kBackupFolderName));
  EXPECT_EQ(settings.roots, (std::vector<std::string>{*disk.ResolvedPath(folder.prefix() + "a"),
                                                      *disk.ResolvedPath(folder.prefix() + "b")}));
  EXPECT_TRUE(settings.backup_name.ends_with("-7"));
  // A backup parent given outright is used as it stands.
  EXPECT_EQ(SettingsFor(RunTarget::Files({first}), disk, "/elsewhere", 7).backup_parent, "/elsewhere");

  // A folder taken in the same second: the next application has its own.
  folder.MakeFolder("a/" + std::string(kBackupFolderName) + "/" + settings.backup_name);
  const ApplySettings next = SettingsFor(RunTarget::Files({first}), disk, "", 7);
  EXPECT_NE(next.backup_name, settings.backup_name);
}

}  // namespace
