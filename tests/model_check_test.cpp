/*
 * Runs CheckModel on model files written into a temporary folder, through a file system that
 * passes every call to the real POSIX one and counts header reads and folder listings. The
 * fixture's Check builds a fresh CheckContext for each call from its volume lists, the counting
 * file system and a fake surface. Only the caching test reuses one context, which it builds
 * itself. Further tests drive the name scanner, the piecewise file scan with its name limit, and
 * the whole-file read.
 */
#include "model_check/model_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "model_check/mod_utils.h"
#include "model_check/model_scan.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// Counts the header reads that reach the disk.
class CountingFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    return disk.OpenRegularFile(path, error);
  }
  EntryKind KindOf(const std::string& path) override { return disk.KindOf(path); }
  std::optional<int64_t> FileSize(const std::string& path) override { return disk.FileSize(path); }
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override {
    ++header_reads;
    return disk.ReadHeader(path, count);
  }
  FileRead ReadWholeFile(const std::string& path) override { return disk.ReadWholeFile(path); }
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override {
    ++listings;
    return disk.ListFolder(path);
  }
  std::optional<FolderId> IdentityOf(const std::string& path) override { return disk.IdentityOf(path); }

  PosixFileSystem disk;
  int header_reads = 0;
  int listings = 0;
};

// A model file naming the given bitmaps, each after a zero byte.
std::string ModelBytes(const std::vector<std::string>& names) {
  // The leading bytes end at the first zero without ".bmp", so they yield no name. Each given name
  // then follows a zero.
  std::string bytes = "\x01\x02header";
  for (const auto& name : names) bytes += '\0' + name;
  return bytes + '\0';
}

class ModelCheckTest : public ::testing::Test {
 protected:
  clsModelStatus Check(const std::string& path) {
    CheckContext context(lists, fs, surface, surface);
    return CheckModel(path, context);
  }

  TempFolder folder;
  // Names sit between double commas. strRBVol, the first list, holds inrb, both and fus; the
  // second holds inpatch and both.
  VolumeLists lists{",,inrb.bmp,,both.bmp,,fus.bmp,,", ",,inpatch.bmp,,both.bmp,,"};
  CountingFileSystem fs;
  FakeSurface surface;
};

TEST_F(ModelCheckTest, GivesEachOfTheSixOutcomes) {
  folder.Write("good.bmp", MakeBmp(10, 10, 16));
  folder.Write("phoenix.bmp", MakePbmp(10, 10));
  folder.Write("broken.bmp", "BM not really");
  folder.Write("both.bmp", "also broken");  // a file beats the lists
  const std::string model = folder.Write(
      "TEST.DML", ModelBytes({"good.bmp", "phoenix.bmp", "broken.bmp", "inrb.bmp", "inpatch.bmp", "gone.bmp",
                              "both.bmp"}));

  const clsModelStatus result = Check(model);

  EXPECT_EQ(result.strName, "TEST.DML");
  EXPECT_EQ(result.intStatus, modelBadBitmaps);
  // None of these names is a standard part, so nothing is mapped.
  EXPECT_TRUE(result.colMappedBitmaps.empty());
  std::vector<std::pair<std::string, int16_t>> got;
  for (const auto& b : result.colStandardBitmaps) got.emplace_back(b.strName, b.intStatus);
  // Statuses follow the order of names in the model. inrb.bmp and inpatch.bmp exist only in a
  // list. both.bmp exists on disk, so its broken file decides rather than the lists.
  const std::vector<std::pair<std::string, int16_t>> expected = {
      {"good.bmp", bmpOK},       {"phoenix.bmp", bmpPhoenix}, {"broken.bmp", bmpInvalid}, {"inrb.bmp", bmpInRBVol},
      {"inpatch.bmp", bmpInPatchVol}, {"gone.bmp", bmpMissing},   {"both.bmp", bmpInvalid}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(surface.status, "Checking " + model);
}

TEST_F(ModelCheckTest, ModelStatusFollowsTheWorstBitmap) {
  folder.Write("good.bmp", MakeBmp(4, 4));
  // A name found only in a volume list leaves the model OK, while one missing name makes it bad.
  const struct {
    const char* name;
    std::vector<std::string> bitmaps;
    int16_t status;
  } cases[] = {
      {"FoundEverywhere", {"good.bmp", "inrb.bmp", "inpatch.bmp"}, modelOK},
      {"OneMissing", {"good.bmp", "gone.bmp"}, modelBadBitmaps},
      {"NoBitmaps", {}, modelOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(folder.Write("CASE.DML", ModelBytes(c.bitmaps))).intStatus, c.status);
  }
}

TEST_F(ModelCheckTest, UnreadableModelCountsAsEmpty) {
  // A missing file, a folder and a character device each give an OK model with no names.
  for (const std::string& path : {folder.prefix() + "NOPE.DML", folder.MakeFolder("DIR.DML"), "/dev/zero"s}) {
    SCOPED_TRACE(path);
    const clsModelStatus result = Check(path);
    EXPECT_EQ(result.intStatus, modelOK);
    EXPECT_TRUE(result.colStandardBitmaps.empty());
    EXPECT_TRUE(result.colMappedBitmaps.empty());
  }
}

TEST_F(ModelCheckTest, FifoModelDoesNotBlock) {
  const std::string fifo = folder.prefix() + "PIPE.DML";
  // Opening a FIFO for reading waits for a writer, and none comes here. The check must still
  // return, finding no names.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const clsModelStatus result = Check(fifo);
  EXPECT_EQ(result.intStatus, modelOK);
  EXPECT_TRUE(result.colStandardBitmaps.empty());
}

TEST_F(ModelCheckTest, NamesAreLowerCasedFromTheFile) {
  folder.Write("wing.bmp", MakeBmp(4, 4));
  // WING.BMP is read as wing.bmp and found on disk, and the missing Gone.Bmp is reported as
  // gone.bmp.
  const clsModelStatus result = Check(folder.Write("TEST.DML", ModelBytes({"WING.BMP", "Gone.Bmp"})));
  ASSERT_EQ(result.colStandardBitmaps.size(), 2u);
  EXPECT_EQ(result.colStandardBitmaps[0].strName, "wing.bmp");
  EXPECT_EQ(result.colStandardBitmaps[0].intStatus, bmpOK);
  EXPECT_EQ(result.colStandardBitmaps[1].strName, "gone.bmp");
}

TEST_F(ModelCheckTest, FindsBitmapsWhateverTheCaseOfTheirFileNames) {
  // A model name of 4 characters maps nothing, so "fus.bmp" is looked up as is.
  folder.Write("FUS.BMP", MakeBmp(4, 4));
  folder.Write("Wing.Bmp", MakePbmp(4, 4));
  // Exact match wins over an earlier case-insensitive one.
  folder.Write("TAIL.BMP", "broken");
  folder.Write("tail.bmp", MakeBmp(4, 4));
  // Without an exact match the first name in byte order is taken.
  folder.Write("FIN.bmp", MakeBmp(4, 4));
  folder.Write("Fin.bmp", "broken");
  // Only regular files count: a folder of that name is no file.
  folder.MakeFolder("hull.bmp");
  const clsModelStatus result =
      Check(folder.Write("M.DM", ModelBytes({"fus.bmp", "wing.bmp", "tail.bmp", "fin.bmp", "hull.bmp"})));
  std::vector<int16_t> statuses;
  for (const auto& b : result.colStandardBitmaps) statuses.push_back(b.intStatus);
  // Traced: fus.bmp finds FUS.BMP and is good, even though fus is also listed. wing.bmp finds the
  // PBMP Wing.Bmp. tail.bmp takes the exact tail.bmp over the broken TAIL.BMP. fin.bmp takes
  // FIN.bmp, because 'I' (0x49) comes before 'i' (0x69). hull.bmp is a folder, so it is missing.
  EXPECT_EQ(statuses, (std::vector<int16_t>{bmpOK, bmpPhoenix, bmpOK, bmpOK, bmpMissing}));
}

TEST_F(ModelCheckTest, FifoNamedLikeABitmapIsNoFile) {
  const std::string fifo = folder.prefix() + "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const clsModelStatus result = Check(folder.Write("M.DML", ModelBytes({"pipe.bmp"})));
  ASSERT_EQ(result.colStandardBitmaps.size(), 1u);
  EXPECT_EQ(result.colStandardBitmaps[0].intStatus, bmpMissing);
}

TEST_F(ModelCheckTest, BitmapNamesNeverReachOutsideTheModelsFolder) {
  folder.Write("outside.bmp", MakeBmp(4, 4));
  // The list holds the name with its "..", so an in-list status shows that the file one level
  // above sub was not used. The unlisted second name comes out missing.
  lists.strRBVol = ",,../outside.bmp,,";
  const clsModelStatus result =
      Check(folder.Write("sub/M.DML", ModelBytes({"../outside.bmp", "../missing/x.bmp"})));
  ASSERT_EQ(result.colStandardBitmaps.size(), 2u);
  EXPECT_EQ(result.colStandardBitmaps[0].intStatus, bmpInRBVol);
  EXPECT_EQ(result.colStandardBitmaps[1].intStatus, bmpMissing);
}

TEST_F(ModelCheckTest, MappedBitmapsUnexaminedWhileOptionUnticked) {
  const std::string model = folder.Write("ABCD1XYZ.DML", ModelBytes({"fus.bmp", "gone.bmp"}));
  surface.mapped_defaults = 0;
  const clsModelStatus result = Check(model);
  ASSERT_EQ(result.colMappedBitmaps.size(), 1u);
  // With mapped defaults off, fus.bmp is listed as mapped under 03CD1004.bmp and reported OK,
  // although no file of either name exists.
  EXPECT_EQ(result.colMappedBitmaps[0].strName, "fus.bmp");
  EXPECT_EQ(result.colMappedBitmaps[0].strMappedName, "03CD1004.bmp");
  EXPECT_EQ(result.colMappedBitmaps[0].intStatus, bmpOK);
  ASSERT_EQ(result.colStandardBitmaps.size(), 1u);
  EXPECT_EQ(result.colStandardBitmaps[0].strMappedName, "");
}

TEST_F(ModelCheckTest, MappedBitmapsTestedUnderMappedNameListsUnderOwnName) {
  const std::string model = folder.Write("ABCD1XYZ.DML", ModelBytes({"fus.bmp", "uwt.bmp", "rud.bmp"}));
  folder.Write("03cd1104.BMP", MakeBmp(4, 4));  // uwt.bmp's mapped file, case-shifted
  folder.Write("rud.bmp", MakeBmp(4, 4));       // own name on disk does not count
  // With mapped defaults on, a part's file is sought only under its mapped name, case-blind, while
  // the lists are still matched under its own name.
  surface.mapped_defaults = 1;
  const clsModelStatus result = Check(model);
  ASSERT_EQ(result.colMappedBitmaps.size(), 3u);
  EXPECT_EQ(result.colMappedBitmaps[0].intStatus, bmpInRBVol);  // "fus.bmp" listed, 03CD1004.bmp absent
  EXPECT_EQ(result.colMappedBitmaps[1].intStatus, bmpOK);
  // rud.bmp maps to 03CD1704.bmp, which is absent. Its own file does not count and it is in no
  // list, so it is missing.
  EXPECT_EQ(result.colMappedBitmaps[2].intStatus, bmpMissing);
  EXPECT_EQ(result.intStatus, modelBadBitmaps);
}

TEST_F(ModelCheckTest, ShortModelNameMapsNothing) {
  surface.mapped_defaults = 1;
  // X.DM has four characters, too few to map, so fus.bmp stays standard and is found in the first
  // list.
  const clsModelStatus result = Check(folder.Write("X.DM", ModelBytes({"fus.bmp"})));
  EXPECT_TRUE(result.colMappedBitmaps.empty());
  ASSERT_EQ(result.colStandardBitmaps.size(), 1u);
  EXPECT_EQ(result.colStandardBitmaps[0].intStatus, bmpInRBVol);
}

TEST_F(ModelCheckTest, BarePathLooksInTheCurrentFolder) {
  folder.Write("here.bmp", MakeBmp(4, 4));
  folder.Write("BARE.DML", ModelBytes({"here.bmp"}));
  // Moves the working folder to the temporary one for this scope, so the bare model name and its
  // bitmap resolve there.
  const ScopedWorkingFolder here(folder.path());
  const clsModelStatus result = Check("BARE.DML");
  EXPECT_EQ(result.strName, "BARE.DML");
  ASSERT_EQ(result.colStandardBitmaps.size(), 1u);
  EXPECT_EQ(result.colStandardBitmaps[0].intStatus, bmpOK);
}

TEST_F(ModelCheckTest, SharedBitmapIsReadOnceAndFolderListedOncePerRun) {
  folder.Write("shared.bmp", MakePbmp(4, 4));
  // One context serves all three models, so what it learns carries across them.
  CheckContext context(lists, fs, surface, surface);
  for (const char* name : {"A.DML", "B.DML", "C.DML"}) {
    const clsModelStatus result = CheckModel(folder.Write(name, ModelBytes({"shared.bmp", "shared.bmp"})), context);
    ASSERT_EQ(result.colStandardBitmaps.size(), 2u);
    EXPECT_EQ(result.colStandardBitmaps[1].intStatus, bmpPhoenix);
  }
  EXPECT_EQ(fs.header_reads, 1);  // the BMP and the PBMP test share one read
  // The folder is listed once, even though B.DML and C.DML are written into it after the first
  // check.
  EXPECT_EQ(fs.listings, 1);
}

// The scanner must find what the plain extraction finds on the lower-cased
// bytes, whatever the bytes.
TEST(ModelScan, AgreesWithPlainExtraction) {
  std::mt19937 random(11);
  // The length 11 takes in the literal's terminating zero. The zero byte is therefore in the
  // alphabet twice and drawn twice as often as each other byte.
  const std::string alphabet = std::string("\0.bBmMpPx/", 11);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    // The scanner gets raw bytes and the plain extraction gets lower-cased bytes, so the scanner
    // must fold case itself.
    ASSERT_EQ(ScanBmpNames(bytes), modUtils::ExtractBmpNames(modUtils::AsciiLower(bytes), ".bmp", '\0'))
        << ::testing::PrintToString(bytes);
  }
}

TEST(ModelScan, FileReadInPiecesGivesTheSameNames) {
  TempFolder folder;
  PosixFileSystem fs;
  constexpr size_t kPiece = size_t{1} << 20;
  // A suffix cut by the piece boundary at each point, and a name that begins
  // two pieces before its suffix.
  for (size_t cut = 0; cut <= 4; ++cut) {
    SCOPED_TRACE(cut);
    std::string bytes(3 * kPiece, 'x');
    bytes[10] = '\0';
    // For cut 0 the mixed-case suffix starts exactly at the first boundary, for cut 4 it ends
    // there, and between those it is split across the boundary.
    bytes.replace(kPiece - cut, 4, ".BmP");
    bytes.replace(2 * kPiece + 100, 4, ".bmp");
    const auto names = ScanModelFile(folder.Write("BIG.DML", bytes), fs);
    EXPECT_EQ(names, modUtils::ExtractBmpNames(modUtils::AsciiLower(bytes), ".bmp", '\0'));
    ASSERT_EQ(names.size(), 2u);
    // The second name runs from byte 11, after the only zero, through its suffix: 2 × 1,048,576 +
    // 104 − 11 bytes.
    EXPECT_EQ(names[1].size(), 2 * kPiece + 100 + 4 - 11);
  }
  EXPECT_TRUE(ScanModelFile(folder.prefix() + "missing.dml", fs).empty());
}

// Without zero bytes every name runs back to the start of the file, so their
// total grows with the square of the file's size.
TEST(ScanModelFile, NamesPastTheLimitGiveNothingAndAreTold) {
  TempFolder folder;
  PosixFileSystem fs;
  std::string quadratic;
  for (int i = 0; i < 40; ++i) quadratic += "a.bmp";  // 5 + 10 + ... + 200 = 4,100 bytes of names
  const std::string path = folder.Write("Q.DML", quadratic);
  const std::vector<std::string> all = ScanModelFile(path, fs);
  ASSERT_EQ(all.size(), 40u);

  const struct {
    const char* name;
    uint64_t limit;
    uint64_t held;
    bool within;
  } cases[] = {
      {"held whole", 5000, 5000, true},
      {"counted, then scanned again", 4100, 100, true},
      {"past the limit", 4099, 100, false},
      {"past the limit while held", 1000, 5000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is inclusive: the 4,100 bytes of names fit a limit of 4,100 but not one of 4,099.
    // When held is below that total, as 100 is, the case's name says the names are counted and
    // then scanned again, and the result is the same.
    NameLimit limit(c.limit, c.held);
    // Past the limit the scan gives no names at all rather than a partial list, and the limit
    // keeps the path of the file that went over.
    EXPECT_EQ(ScanModelFile(path, fs, &limit), c.within ? all : std::vector<std::string>{});
    EXPECT_EQ(limit.FirstExceeded(), c.within ? std::nullopt : std::optional<std::string>(path));
  }
}

TEST(ReadFileBytes, AddsOneZeroByteOrGivesNothing) {
  TempFolder folder;
  PosixFileSystem fs;
  // One zero byte is appended, so an empty file gives a one-byte result while a missing file gives
  // an empty string.
  EXPECT_EQ(ReadFileBytes(folder.Write("M.DML", "ab"), fs), std::string("ab\0", 3));
  EXPECT_EQ(ReadFileBytes(folder.Write("E.DML", ""), fs), std::string("\0", 1));
  EXPECT_EQ(ReadFileBytes(folder.prefix() + "missing", fs), "");
}

}  // namespace
