// The mend end to end on hostile images and palettes, each made here small
// or sparse: every run ends, in bounded memory, and says in its own words
// what it cannot do.

#include <cctype>

#include "model_check/bitmap_formats.h"
#include "tests/hostile_support.h"
#include "tests/image_files.h"

namespace {

using namespace image_files;

constexpr off_t kThreeGiB = off_t{3} << 30;

struct HostileMendCase {
  const char* name;
  // Writes the folder's one bitmap, named by its one model; gives false
  // when the disk cannot hold it.
  std::function<bool(const TempFolder& root, const TempFolder& io)> make;
  std::vector<std::string> args;  // "io/" in one stands for that folder
  int status;
  std::string out;  // what standard output says, in part
  std::string err;  // all standard error says, "io/" as in `args`
  // The bitmap after the run: its size in pixels as an 8-bit BMP, or 0 for
  // a file left as it was.
  int32_t side_after = 0;
};

void PrintTo(const HostileMendCase& c, std::ostream* os) { *os << c.name; }

class HostileMendTest : public CheckerRun, public ::testing::WithParamInterface<HostileMendCase> {};

TEST_P(HostileMendTest, EndsInBoundedMemoryWithTheMendsOwnReason) {
  const HostileMendCase& c = GetParam();
  root.Write("MEND1ABC.DML", "\0wing.bmp\0"s);
  root.Write("MEND8ABC.DTS", "");
  if (!c.make(root, io)) GTEST_SKIP() << "no 3 GiB file can be made here";
  const std::string bitmap = root.prefix() + "wing.bmp";
  const uintmax_t size_before = fs::file_size(bitmap);
  const auto in_io = [this](std::string text) {
    if (const size_t at = text.find("io/"); at != std::string::npos) text.replace(at, 3, io.prefix());
    return text;
  };
  std::vector<std::string> args = {"--fix"};
  for (const std::string& arg : c.args) args.push_back(in_io(arg));
  args.insert(args.end(), {"--folder", "."});
  const Outcome outcome = Run(args);
  EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, in_io(c.err));
  if (c.side_after == 0) {
    EXPECT_EQ(fs::file_size(bitmap), size_before);
  } else {
    const std::string made = ReadWhole(bitmap);
    ASSERT_GE(made.size(), kBmpHeaderSize);
    const auto* header = reinterpret_cast<const uint8_t*>(made.data());
    EXPECT_EQ(ReadLe32s(header + 18), c.side_after);
    EXPECT_EQ(ReadLe32s(header + 22), c.side_after);
    EXPECT_EQ(ReadLe16s(header + 28), 8);
  }
  RecordProperty("peak_rss_kib", std::to_string(outcome.peak_rss_kib));
  // Under the sanitizers freed memory waits in their quarantine, which the
  // figure would measure instead.
  if (kSanitized) GTEST_SKIP() << "peak memory is the sanitizers' quarantine here, not the run's";
  EXPECT_LT(outcome.peak_rss_kib, 100 * 1024) << "peak resident size in KiB";
}

bool SparseBitmap(const TempFolder& root, const TempFolder& /*io*/) {
  const std::string path = root.Write("wing.bmp", Bmp24());
  return ::truncate(path.c_str(), kThreeGiB) == 0;
}

bool ThirtyThousandFrames(const TempFolder& root, const TempFolder& /*io*/) {
  root.Write("wing.bmp", GifOfFrames(30000));  // 450 KB
  return true;
}

bool TextChunkOf256MiB(const TempFolder& root, const TempFolder& /*io*/) {
  const std::string text = PngChunk("zTXt", "Comment\0\0"s + DeflatedZeros(uint64_t{256} << 20));  // 260 KB
  root.Write("wing.bmp", Png(1, 1, text));
  return true;
}

bool SparsePalette(const TempFolder& root, const TempFolder& io) {
  root.Write("wing.bmp", Bmp24());
  const std::string path = io.Write("big.act", std::string(768, '\0'));
  return ::truncate(path.c_str(), kThreeGiB) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Images, HostileMendTest,
    ::testing::Values(
        HostileMendCase{"a sparse 3 GiB bitmap", SparseBitmap, {"--apply"}, 1,
                        "Mend plan: 0 actions, 0 unsure, 1 cannot be mended\n"
                        "  cannot       ./wing.bmp\n"
                        "               why: a BMP of 24 bits per pixel, 4 × 4; the file is 3,221,225,472 bytes; "
                        "the mend reads at most 67,108,864\n",
                        ""},
        HostileMendCase{"a GIF of 30,000 frames", ThirtyThousandFrames, {"--apply"}, 0, "applied: ./wing.bmp\n", "", 1},
        HostileMendCase{"a PNG with a 256 MiB text chunk", TextChunkOf256MiB, {"--apply"}, 0,
                        "applied: ./wing.bmp\n", "", 1},
        HostileMendCase{"a 3 GiB palette file", SparsePalette, {"--palette=io/big.act"}, 2, "",
                        "brindleck-check: io/big.act: the file is 3,221,225,472 bytes; the mend reads at most "
                        "1,048,576\n"}),
    [](const ::testing::TestParamInfo<HostileMendCase>& info) {
      std::string name;
      for (const char c : std::string_view(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
      }
      return name;
    });

}  // namespace
