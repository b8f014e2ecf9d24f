#include "model_check/folder_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "model_check/mod_utils.h"
#include "tests/test_support.h"

namespace {

// Records what a folder check delivers, in order.
class RecordingSink final : public FolderSink {
 public:
  void FolderChecked(clsFolderStatus folder, const std::string& /*folder_path*/, RecordPart part,
                     const std::vector<std::string>& names) override {
    parts.push_back(part);
    file_names.insert(file_names.end(), names.begin(), names.end());
    folders.push_back(std::move(folder));
  }
  void FolderUnreadable(const std::string& heading, const std::string& /*folder_path*/) override {
    unreadable.push_back(heading);
    order.push_back("unreadable " + heading);
  }
  std::vector<std::string> Headings() const {
    std::vector<std::string> headings;
    for (const auto& f : folders) headings.push_back(f.strName);
    return headings;
  }
  std::vector<clsFolderStatus> folders;
  std::vector<RecordPart> parts;
  std::vector<std::string> file_names;  // of every record, in order
  std::vector<std::string> unreadable;
  std::vector<std::string> order;
};

using Lines = std::vector<std::pair<std::string, int16_t>>;

Lines ModelLines(const clsFolderStatus& folder) {
  Lines lines;
  for (const auto& m : folder.colModels) lines.emplace_back(m.strName, m.intStatus);
  return lines;
}

class FolderCheckTest : public ::testing::Test {
 protected:
  void Run(const std::string& folder_path, bool with_subfolders) {
    CheckContext context(lists, fs, surface, surface);
    CheckFolder(folder_path, with_subfolders, context, sink);
  }
  void RunAt(bool with_subfolders) { Run(root.path().string(), with_subfolders); }

  TempFolder root;
  VolumeLists lists{",,", ",,"};
  PosixFileSystem fs;
  FakeSurface surface;
  RecordingSink sink;
};

TEST_F(FolderCheckTest, PairsModelsWithTheirDtsFiles) {
  root.Write("ABCD1XYZ.DML", std::string("\0gone.bmp", 9));  // bad bitmaps, but paired
  root.Write("ABCD2XYZ.DML", "");            // shares the DTS name, comes second
  root.Write("ABCD8XYZ.DTS", "");
  root.Write("A.DML", "");  // too short for a DTS name
  root.Write("A.DTS", "");
  root.Write("LONE8DTS.DTS", "");
  root.Write("notes.txt", "");
  RunAt(false);

  ASSERT_EQ(sink.folders.size(), 1u);
  const clsFolderStatus& folder = sink.folders[0];
  EXPECT_EQ(folder.strName, "/");
  EXPECT_FALSE(folder.blnOK);
  EXPECT_EQ(ModelLines(folder), (Lines{{"A.DML", modelNoDTS},
                                       {"ABCD1XYZ.DML", modelBadBitmaps},
                                       {"ABCD2XYZ.DML", modelNoDTS},
                                       {"A.DTS", modelNoDML},
                                       {"LONE8DTS.DTS", modelNoDML}}));
  EXPECT_TRUE(folder.colModels[3].colStandardBitmaps.empty());
}

// A folder of more models than a part holds comes in parts, in order, each
// OK by its own models; the lone DTS files come with the last part.
TEST_F(FolderCheckTest, LargeFolderComesInParts) {
  root.Write("ABCD1XYZ.DML", "");
  root.Write("ABCD8XYZ.DTS", "");
  root.Write("BBCD1XYZ.DML", "");  // no DTS file
  root.Write("CBCD1XYZ.DML", "");
  root.Write("CBCD8XYZ.DTS", "");
  root.Write("LONE8DTS.DTS", "");
  CheckContext context(lists, fs, surface, surface);
  CheckFolder(root.path().string(), false, context, sink, RecordPartLimits{.models = 2, .bytes = size_t{1} << 30});

  ASSERT_EQ(sink.folders.size(), 2u);
  EXPECT_TRUE(sink.parts[0].first);
  EXPECT_FALSE(sink.parts[0].last);
  EXPECT_FALSE(sink.parts[1].first);
  EXPECT_TRUE(sink.parts[1].last);
  EXPECT_EQ(sink.Headings(), (std::vector<std::string>{"/", "/"}));
  EXPECT_EQ(ModelLines(sink.folders[0]), (Lines{{"ABCD1XYZ.DML", modelOK}, {"BBCD1XYZ.DML", modelNoDTS}}));
  EXPECT_FALSE(sink.folders[0].blnOK);
  EXPECT_EQ(ModelLines(sink.folders[1]), (Lines{{"CBCD1XYZ.DML", modelOK}, {"LONE8DTS.DTS", modelNoDML}}));
  EXPECT_FALSE(sink.folders[1].blnOK);
}

TEST_F(FolderCheckTest, CleanFolderIsOk) {
  root.Write("ABCD1XYZ.DML", "");
  root.Write("ABCD8XYZ.DTS", "");
  RunAt(false);
  ASSERT_EQ(sink.folders.size(), 1u);
  EXPECT_TRUE(sink.folders[0].blnOK);
  EXPECT_EQ(ModelLines(sink.folders[0]), (Lines{{"ABCD1XYZ.DML", modelOK}}));
}

TEST_F(FolderCheckTest, ModelsOpenedUnderTheirOwnNameRecordedUpperCased) {
  root.Write("abcd1xyz.dml", std::string("\0fus.bmp", 8));
  root.Write("abcd8xyz.dts", "");
  root.Write("lone8Dts.dts", "");
  root.Write("03CD1004.bmp", MakeBmp(4, 4));
  surface.mapped_defaults = 1;
  RunAt(false);
  ASSERT_EQ(sink.folders.size(), 1u);
  const clsModelStatus& model = sink.folders[0].colModels.at(0);
  EXPECT_EQ(model.strName, "ABCD1XYZ.DML");
  EXPECT_EQ(model.intStatus, modelOK);
  ASSERT_EQ(model.colMappedBitmaps.size(), 1u);
  EXPECT_EQ(model.colMappedBitmaps[0].strMappedName, "03CD1004.bmp");
  EXPECT_EQ(model.colMappedBitmaps[0].intStatus, bmpOK);
  // The names on disk come beside the record, a lone DTS file's too.
  EXPECT_EQ(sink.file_names, (std::vector<std::string>{"abcd1xyz.dml", "lone8Dts.dts"}));
}

TEST_F(FolderCheckTest, NamesDifferingOnlyInCaseAreAllKept) {
  root.Write("abcd1xyz.dml", "");
  root.Write("ABCD1XYZ.DML", std::string("\0gone.bmp", 9));
  root.Write("ABCD8XYZ.DTS", "");
  root.Write("abcd8xyz.dts", "");
  RunAt(false);
  ASSERT_EQ(sink.folders.size(), 1u);
  // Upper-cased ties go in byte order: "ABCD1XYZ.DML" before "abcd1xyz.dml".
  EXPECT_EQ(ModelLines(sink.folders[0]), (Lines{{"ABCD1XYZ.DML", modelBadBitmaps}, {"ABCD1XYZ.DML", modelOK}}));
}

TEST_F(FolderCheckTest, FolderNamedLikeAModelIsCheckedLikeAFile) {
  root.MakeFolder("ABCDEFGH.DML");
  RunAt(false);
  ASSERT_EQ(sink.folders.size(), 1u);
  EXPECT_EQ(ModelLines(sink.folders[0]), (Lines{{"ABCDEFGH.DML", modelNoDTS}}));
}

TEST_F(FolderCheckTest, EmptyFoldersGiveNoSectionButAreWalked) {
  root.MakeFolder("Empty");
  root.Write("Empty/Deeper/ONLY8DTS.DTS", "");
  RunAt(true);
  EXPECT_EQ(sink.Headings(), (std::vector<std::string>{"/Empty/Deeper/"}));
}

TEST_F(FolderCheckTest, WalksDepthFirstInNameOrder) {
  for (const char* path : {"M.DML", "b/M.DML", "a/M.DML", "a/z/M.DML", "a/Y/M.DML", "C/M.DML"}) root.Write(path, "");
  RunAt(true);
  EXPECT_EQ(sink.Headings(), (std::vector<std::string>{"/", "/a/", "/a/Y/", "/a/z/", "/b/", "/C/"}));

  sink.folders.clear();
  RunAt(false);
  EXPECT_EQ(sink.Headings(), (std::vector<std::string>{"/"}));
}

TEST_F(FolderCheckTest, HeadingsLeaveOutTheFolderRun) {
  root.Write("Models/M.DML", "");
  root.Write("Models/Old/M.DML", "");
  const std::string models = root.prefix() + "Models";
  Run(models, true);
  EXPECT_EQ(sink.Headings(), (std::vector<std::string>{"/", "/Old/"}));
}

TEST_F(FolderCheckTest, LinkLoopsEndAndNothingIsReportedTwice) {
  root.Write("a/M.DML", "");
  root.Write("z/M.DML", "");
  std::filesystem::create_directory_symlink(root.path(), root.path() / "a" / "loop");
  // "b" sorts before its target "z": walked under the link's name only.
  std::filesystem::create_directory_symlink(root.path() / "z", root.path() / "b");
  std::filesystem::create_directory_symlink(root.path() / "nowhere", root.path() / "broken");
  RunAt(true);
  EXPECT_EQ(sink.Headings(), (std::vector<std::string>{"/a/", "/b/"}));
}

TEST_F(FolderCheckTest, UnreadableFolderIsReportedAndTheRunGoesOn) {
  root.Write("a/M.DML", "");
  root.Write("b/M.DML", "");
  root.Write("c/M.DML", "");
  // Root reads any folder, so a fake file system refuses one listing.
  class RefusingFileSystem final : public FileSystem {
   public:
    explicit RefusingFileSystem(std::string refused) : refused_(std::move(refused)) {}
    std::unique_ptr<OpenFile> OpenRegularFile(const std::string& p, int& e) override {
      return disk_.OpenRegularFile(p, e);
    }
    EntryKind KindOf(const std::string& p) override { return disk_.KindOf(p); }
    std::optional<int64_t> FileSize(const std::string& p) override { return disk_.FileSize(p); }
    std::optional<std::string> ReadHeader(const std::string& p, size_t n) override { return disk_.ReadHeader(p, n); }
    FileRead ReadWholeFile(const std::string& p) override { return disk_.ReadWholeFile(p); }
    std::optional<std::vector<FolderEntry>> ListFolder(const std::string& p) override {
      if (p == refused_) return std::nullopt;
      return disk_.ListFolder(p);
    }
    std::optional<FolderId> IdentityOf(const std::string& p) override { return disk_.IdentityOf(p); }

   private:
    PosixFileSystem disk_;
    std::string refused_;
  } refusing(root.prefix() + "b/");
  CheckContext context(lists, refusing, surface, surface);
  CheckFolder(root.path().string(), true, context, sink);
  EXPECT_EQ(sink.Headings(), (std::vector<std::string>{"/a/", "/c/"}));
  EXPECT_EQ(sink.unreadable, (std::vector<std::string>{"/b/"}));
}

TEST_F(FolderCheckTest, WalksDeepTrees) {
  // As deep as full paths allow here.
  std::string relative;
  for (int depth = 0; depth < 1000; ++depth) relative += "d/";
  root.Write(relative + "M.DML", "");
  RunAt(true);
  ASSERT_EQ(sink.folders.size(), 1u);
  EXPECT_EQ(sink.folders[0].strName, "/" + relative);
}

// Calls the run off once the status line shows a given text.
class CancelWhenShown final : public RunCancel {
 public:
  CancelWhenShown(const FakeSurface& surface, std::string text) : surface_(surface), text_(std::move(text)) {}
  bool CancelRequested() override {
    ++times_asked;
    return surface_.status == text_;
  }
  int times_asked = 0;

 private:
  const FakeSurface& surface_;
  std::string text_;
};

// The models whose check began, in order.
std::vector<std::string> CheckedModels(const FakeSurface& surface) {
  std::vector<std::string> checked;
  for (const std::string& text : surface.status_history) {
    if (text.rfind("Checking ", 0) == 0) checked.push_back(text.substr(9));
  }
  return checked;
}

TEST_F(FolderCheckTest, ACancelStopsBeforeTheNextModelAndDropsTheFolderItWasIn) {
  // Three folders of three models, walked a, b, c.
  std::vector<std::string> models;
  for (const char* folder : {"a", "b", "c"}) {
    for (const char* name : {"M1.DML", "M2.DML", "M3.DML"}) {
      models.push_back(root.Write(std::string(folder) + "/" + name, ""));
    }
  }
  const struct {
    const char* name;
    size_t cancelled_after;  // models checked when the cancel is seen
    std::vector<std::string> headings;
    bool seen;  // false: nothing was left to check when it came
  } cases[] = {
      {"after the first model", 1, {}, true},
      {"in the middle of a folder", 5, {"/a/"}, true},
      {"after a folder's last model", 6, {"/a/", "/b/"}, true},
      {"after the last model", 9, {"/a/", "/b/", "/c/"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sink.folders.clear();
    surface.status_history.clear();
    CheckContext context(lists, fs, surface, surface);
    CancelWhenShown cancel(surface, "Checking " + models[c.cancelled_after - 1]);
    context.SetCancel(&cancel);
    CheckFolder(root.path().string(), true, context, sink);
    EXPECT_EQ(CheckedModels(surface),
              std::vector<std::string>(models.begin(), models.begin() + static_cast<long>(c.cancelled_after)));
    EXPECT_EQ(sink.Headings(), c.headings);
    EXPECT_EQ(context.WasCancelled(), c.seen);
  }
}

TEST_F(FolderCheckTest, ACancelStopsAWalkOfFoldersWithoutModels) {
  for (int i = 0; i < 20; ++i) root.MakeFolder("empty" + std::to_string(i) + "/deeper");
  class CancelAtAsk final : public RunCancel {
   public:
    bool CancelRequested() override { return ++times_asked == 5; }
    int times_asked = 0;
  } cancel;
  CheckContext context(lists, fs, surface, surface);
  context.SetCancel(&cancel);
  CheckFolder(root.path().string(), true, context, sink);
  // Asked once per folder: the walk stopped at the fifth.
  EXPECT_EQ(cancel.times_asked, 5);
  EXPECT_TRUE(context.WasCancelled());
}

TEST(FindFiles, MatchesExtensionInAnyCaseWhateverTheEntry) {
  FolderListing listing;
  for (const char* name : {".dml", "A.DML", "b.Dml", "c.dmlx", "d.dts", "e.DML"}) {
    listing.entries.push_back({name, modUtils::AsciiUpper(name), EntryKind::kUnknown});
  }
  std::vector<std::string> names;
  for (const auto* entry : FindFiles(listing, ".dml")) names.push_back(entry->name);
  EXPECT_EQ(names, (std::vector<std::string>{".dml", "A.DML", "b.Dml", "e.DML"}));
}

}  // namespace
