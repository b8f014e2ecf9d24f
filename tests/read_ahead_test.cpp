// Reading model files ahead on a second thread: the report must be the same,
// byte for byte and in the same order, as a run on one thread.

#include "model_check/model_read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include <gtest/gtest.h>

#include "model_check/model_check.h"
#include "model_check/model_scan.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// A tree of folders whose models share their folder's bitmaps: valid BMPs,
// PBMPs, invalid files, names that differ in case on disk, names only the
// lists know, missing names, default mapped bitmaps, DTS files present,
// missing and left over. One folder holds more models than a read-ahead
// keeps in hand.
class SharedBitmapTree {
 public:
  explicit SharedBitmapTree(const TempFolder& root) {
    std::mt19937 random(2024);
    const std::vector<std::string> folders = {"", "a/", "a/deep/", "b/", "crowded/"};
    for (const std::string& folder : folders) {
      // The folder's shared bitmaps.
      for (int k = 0; k < 12; ++k) {
        const std::string name = "tex" + std::to_string(k) + ".bmp";
        switch (random() % 6) {
          case 0: root.Write(folder + name, MakeBmp(8, 8)); break;
          case 1: root.Write(folder + name, MakePbmp(8, 8)); break;
          case 2: root.Write(folder + name, "BM but no bitmap"); break;
          case 3: root.Write(folder + "TEX" + std::to_string(k) + ".BMP", MakeBmp(4, 4)); break;
          default: break;  // no file: listed or missing
        }
      }
      root.Write(folder + "03001004.bmp", MakeBmp(4, 4));  // fus.bmp mapped for the models "MA00..."
      const int models = folder == "crowded/" ? 150 : 7;
      for (int m = 0; m < models; ++m) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "M%c%02d1XYZ", 'A' + m / 100, m % 100);
        std::string bytes = "DMLX\x01\x02"s;
        for (int n = 0; n < 6; ++n) bytes += '\0' + ("tex" + std::to_string(random() % 14) + ".bmp");
        bytes += "\0fus.bmp\0inrb.bmp\0INPATCH.BMP\0gone.bmp\0"s + std::string(random() % 3000, 'g');
        root.Write(folder + stem + (m % 4 == 0 ? ".dml" : ".DML"), bytes);
        if (m % 5 != 1) root.Write(folder + std::string(stem, 4) + "8" + std::string(stem + 5, 3) + ".DTS", "");
      }
      root.Write(folder + "LONE8XYZ.DTS", "");
    }
  }
};

class ReadAheadTest : public ::testing::TestWithParam<size_t> {
 protected:
  ReadAheadTest() : tree(root) {}

  // The RTF of a folder run over the tree, with or without a read-ahead.
  std::string FolderRun(ModelReadAhead* read_ahead) {
    CheckContext context(lists, fs, surface, surface);
    context.SetReadAhead(read_ahead);
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    ProcessFolder(root.path().string(), true, context, report);
    return surface.report_rtf;
  }

  // The RTF of a file run over every model of the tree and a path that is
  // no file.
  std::string FileRun(ModelReadAhead* read_ahead) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
      if (entry.path().extension() == ".DML" || entry.path().extension() == ".dml") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    paths.insert(paths.begin() + 3, root.prefix() + "NOSUCH.DML");
    CheckContext context(lists, fs, surface, surface);
    context.SetReadAhead(read_ahead);
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    ProcessFiles(paths, context, report);
    return surface.report_rtf;
  }

  TempFolder root;
  SharedBitmapTree tree;
  VolumeLists lists{",,inrb.bmp,,tex13.bmp,,", ",,inpatch.bmp,,tex12.bmp,,"};
  PosixFileSystem fs;
  FakeSurface surface;
};

TEST_P(ReadAheadTest, FolderRunGivesTheSameReport) {
  for (const int16_t mapped_defaults : {0, 1}) {
    SCOPED_TRACE(mapped_defaults);
    surface.mapped_defaults = mapped_defaults;
    const std::string alone = FolderRun(nullptr);
    ModelReadAhead read_ahead(fs, GetParam());
    EXPECT_EQ(FolderRun(&read_ahead), alone);
    // The tree holds every kind of line the check can give.
    for (const char* line : {"Phoenix Bitmap", "Invalid BMP Type", "In RB.vol", "In 3dpatch.vol", "Missing",
                             "No corresponding DTS file", "No corresponding DML file"}) {
      EXPECT_NE(alone.find(line), std::string::npos) << line;
    }
  }
}

TEST_P(ReadAheadTest, FileRunGivesTheSameReport) {
  const std::string alone = FileRun(nullptr);
  ModelReadAhead read_ahead(fs, GetParam());
  EXPECT_EQ(FileRun(&read_ahead), alone);
  // One read-ahead serves run after run.
  EXPECT_EQ(FileRun(&read_ahead), alone);
}

// The disk, counting how often each file is opened, from either thread.
class CountingFileSystem final : public PassThroughFileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    {
      const std::lock_guard lock(mutex_);
      ++opened_[path];
    }
    return PassThroughFileSystem::OpenRegularFile(path, error);
  }

  int OpenedTimes(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return opened_[path];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> opened_;
};

// The models of the next folder are announced while one is still being
// checked; the check takes them in the order announced, so the read-ahead is
// never dropped and each model file is opened once.
TEST_P(ReadAheadTest, FolderRunReadsEachModelOnce) {
  const std::string alone = FolderRun(nullptr);
  CountingFileSystem counting;
  ModelReadAhead read_ahead(counting, GetParam());
  CheckContext context(lists, counting, surface, surface);
  context.SetReadAhead(&read_ahead);
  RtfDocument document(surface);
  ReportWriter report(surface, surface, {&document});
  ProcessFolder(root.path().string(), true, context, report);
  EXPECT_EQ(surface.report_rtf, alone);
  int models = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
    if (entry.path().extension() != ".DML" && entry.path().extension() != ".dml") continue;
    ++models;
    EXPECT_EQ(counting.OpenedTimes(entry.path().string()), 1) << entry.path();
  }
  EXPECT_GT(models, 150);
}

// Depths below, at and above the largest folder; 1 is taken as 2.
INSTANTIATE_TEST_SUITE_P(Depths, ReadAheadTest, ::testing::Values(1, 3, 64, 1000),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

TEST(ModelReadAhead, TakesOnlyTheNextExpectedFile) {
  TempFolder root;
  const std::string a = root.Write("A.DML", "\0a.bmp"s);
  const std::string b = root.Write("B.DML", "\0b.bmp\0B2.BMP"s);
  const std::string c = root.Write("C.DML", "\0c.bmp"s);
  PosixFileSystem fs;
  ModelReadAhead read_ahead(fs, 2);

  EXPECT_FALSE(read_ahead.Take(a));  // nothing expected
  read_ahead.Expect({a, b, c});
  EXPECT_EQ(read_ahead.Take(a), ScanModel(a, fs));
  // Out of order: the rest is dropped, and the caller reads for itself.
  EXPECT_FALSE(read_ahead.Take(c));
  EXPECT_FALSE(read_ahead.Take(b));
  read_ahead.Expect({b, b});
  EXPECT_EQ(read_ahead.Take(b)->names, (std::vector<std::string>{"b.bmp", "b2.bmp"}));
  EXPECT_EQ(read_ahead.Take(b)->names, (std::vector<std::string>{"b.bmp", "b2.bmp"}));
  // A file that cannot be read has no names, ahead or not.
  read_ahead.Expect({root.prefix() + "NONE.DML"});
  EXPECT_EQ(read_ahead.Take(root.prefix() + "NONE.DML"), (ScannedModel{{}, ENOENT}));
}

TEST(ModelReadAhead, StopsWithFilesStillExpected) {
  TempFolder root;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(root.Write("M" + std::to_string(i) + ".DML", "\0x.bmp"s));
  PosixFileSystem fs;
  ModelReadAhead read_ahead(fs, 4);
  read_ahead.Expect(paths);
  EXPECT_TRUE(read_ahead.Take(paths[0]));
  // Leaving scope with 39 files expected must neither hang nor leak.
}

}  // namespace
