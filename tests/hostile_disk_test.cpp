// Files and folders that change between the check's steps or cannot be
// read.

#include "tests/hostile_support.h"

namespace {

// --- Files that change or cannot be read --------------------------------------

// The real disk, with hooks that change it between the check's steps and
// paths it refuses to read, as a file or folder without read permission
// would for any user but the superuser.
class HookedFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    if (refused.contains(path)) {
      error = EACCES;
      return nullptr;
    }
    auto file = disk_.OpenRegularFile(path, error);
    if (file && after_open) after_open(path);
    return file;
  }
  EntryKind KindOf(const std::string& path) override { return disk_.KindOf(path); }
  std::optional<int64_t> FileSize(const std::string& path) override { return disk_.FileSize(path); }
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override {
    if (refused.contains(path)) return std::nullopt;
    auto header = disk_.ReadHeader(path, count);
    if (after_header) after_header(path);
    return header;
  }
  FileRead ReadWholeFile(const std::string& path) override {
    if (refused.contains(path)) return FileRead{{}, EACCES};
    return disk_.ReadWholeFile(path);
  }
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override {
    if (refused.contains(path)) return std::nullopt;
    auto entries = disk_.ListFolder(path);
    if (after_listing) after_listing(path);
    return entries;
  }
  std::optional<FolderId> IdentityOf(const std::string& path) override { return disk_.IdentityOf(path); }

  std::set<std::string> refused;
  std::function<void(const std::string&)> after_open;
  std::function<void(const std::string&)> after_header;
  std::function<void(const std::string&)> after_listing;

 private:
  PosixFileSystem disk_;
};

class ChangingDiskTest : public ::testing::Test {
 protected:
  // A folder run over `root` with subfolders; gives the report's text.
  std::string RunFolder() {
    CheckContext context(lists, disk, surface, surface);
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    ProcessFolder(root.path().string(), true, context, report);
    EXPECT_TRUE(IsValidReport(surface.report_rtf));
    return surface.ReportText();
  }

  TempFolder root;
  VolumeLists lists{",,kept.bmp,,", ",,"};
  HookedFileSystem disk;
  FakeSurface surface;
};

TEST_F(ChangingDiskTest, FilesThatVanishOrChangeBetweenListingAndReading) {
  for (const char* stem : {"GONE", "GROW", "SHRK", "SWAP"}) root.Write(stem + "8XYZ.DTS"s, "");
  root.Write("GONE1XYZ.DML", "\0gone.bmp"s);
  root.Write("GROW1XYZ.DML", "\0here.bmp"s);
  root.Write("SHRK1XYZ.DML", "\0kept.bmp"s + std::string(100'000, 'x') + "\0lost.bmp"s);
  root.Write("SWAP1XYZ.DML", "\0swap.bmp"s);
  root.Write("here.bmp", MakeBmp(4, 4));
  root.Write("swap.bmp", MakeBmp(4, 4));
  root.Write("sub/SUB1XYZ.DML", "");
  root.Write("loop/LOOP1XYZ.DML", "");

  disk.after_listing = [&](const std::string& path) {
    if (path != root.prefix()) return;
    fs::remove(root.path() / "GONE1XYZ.DML");
    fs::remove_all(root.path() / "sub");
    fs::remove_all(root.path() / "loop");
    fs::create_directory_symlink(root.path(), root.path() / "loop");
  };
  disk.after_open = [&](const std::string& path) {
    if (path == root.prefix() + "GROW1XYZ.DML") std::ofstream(path, std::ios::app) << "\0late.bmp"s;
    if (path == root.prefix() + "SHRK1XYZ.DML") fs::resize_file(path, 50'000);
  };
  disk.after_header = [&](const std::string& path) {
    if (path == root.prefix() + "swap.bmp") std::ofstream(path, std::ios::app) << "more";
  };

  EXPECT_EQ(RunFolder(),
            "/\n"
            " GONE1XYZ.DML\n\n"
            " GROW1XYZ.DML\n   Other Bmps\n     here.bmp\n     late.bmp\tMissing\n\n"
            " SHRK1XYZ.DML\n   Other Bmps\n     kept.bmp\tIn RB.vol\n\n"
            " SWAP1XYZ.DML\n   Other Bmps\n     swap.bmp\tInvalid BMP Type\n\n"
            "/sub/\n Folder could not be read\n");
}

// What a user without read permission meets, for entries made by the test.
void LockEntries(const TempFolder& root) {
  root.Write("LOCK1XYZ.DML", "\0gone.bmp"s);
  root.Write("LOCK8XYZ.DTS", "");
  root.Write("OPEN1XYZ.DML", "\0locked.bmp"s);
  root.Write("OPEN8XYZ.DTS", "");
  root.Write("locked.bmp", MakeBmp(4, 4));
  root.Write("shut/SHUT1XYZ.DML", "");
  root.Write("after/AFTR1XYZ.DML", "");
}

// The report box's text; the checker's text says why beside the model.
constexpr std::string_view kLockedReport =
    "/\n"
    " LOCK1XYZ.DML\n\n"
    " OPEN1XYZ.DML\n   Other Bmps\n     locked.bmp\tInvalid BMP Type\n\n"
    "/after/\n AFTR1XYZ.DML\tNo corresponding DTS file\n\n"
    "/shut/\n Folder could not be read\n";

TEST_F(ChangingDiskTest, UnreadableFilesAndFolders) {
  LockEntries(root);
  disk.refused = {root.prefix() + "LOCK1XYZ.DML", root.prefix() + "locked.bmp", root.prefix() + "shut/"};
  EXPECT_EQ(RunFolder(), kLockedReport);

  disk.refused = {root.prefix() + "rbvol.txt"};
  std::string error;
  EXPECT_FALSE(LoadVolumeLists(root.path().string(), disk, error));
  EXPECT_EQ(error, root.prefix() + "rbvol.txt: Permission denied");
}

// A model a walk cannot read was not checked: whatever the options, its
// line says why in the text, the RTF keeps its plain model line and loses
// the clean line, the JSON is not clean, and every CI output names it.
TEST_F(ChangingDiskTest, AModelThatCannotBeReadIsNeverClean) {
  root.Write("GOOD1XYZ.DML", "\0ok.bmp"s);
  root.Write("GOOD8XYZ.DTS", "");
  root.Write("ok.bmp", MakeBmp(4, 4));
  root.Write("LOCK1XYZ.DML", "\0ok.bmp"s);
  root.Write("LOCK8XYZ.DTS", "");
  const std::string locked = root.prefix() + "LOCK1XYZ.DML";
  for (const bool refused : {false, true}) {
    for (const int16_t all_bmps : {1, 0}) {
      SCOPED_TRACE(std::string(refused ? "refused" : "readable") + (all_bmps != 0 ? ", all" : ", problems only"));
      disk.refused.clear();
      if (refused) disk.refused.insert(locked);
      surface.all_bmps = all_bmps;
      StringOutput rtf_out, text_out, json_out, github_out, junit_out, markdown_out;
      RtfStream rtf(rtf_out);
      TextReport text(text_out, false);
      text.ShowExplanations(true);
      JsonReport json(json_out, surface.options());
      GithubAnnotations github(github_out, FindingGate(), 10, "", "");
      JunitReport junit(junit_out, FindingGate());
      MarkdownSummary markdown(markdown_out, FindingGate(), "");
      FindingTally tally;
      CheckContext context(lists, disk, surface, surface);
      ReportWriter report(surface, surface, {&rtf, &text, &json, &github, &junit, &markdown, &tally});
      ASSERT_TRUE(ProcessFolder(root.path().string(), false, context, report));

      const bool clean = !refused;
      EXPECT_EQ(report.blnAllClean, clean);
      EXPECT_EQ(tally.Fails(FindingGate()), !clean);
      EXPECT_EQ(text_out.text.find("Congratulations") != std::string::npos, clean) << text_out.text;
      EXPECT_EQ(rtf_out.text.find("Congratulations") != std::string::npos, clean);
      EXPECT_EQ(json_out.text.find("\"clean\":true") != std::string::npos, clean) << json_out.text;
      if (!refused) continue;
      EXPECT_NE(text_out.text.find(" LOCK1XYZ.DML\tCould not be read: Permission denied [unreadable-model]\n"),
                std::string::npos)
          << text_out.text;
      // The RTF's model line is the plain one, with no reason in it.
      EXPECT_NE(rtf_out.text.find(" LOCK1XYZ.DML\\par"), std::string::npos) << rtf_out.text;
      EXPECT_EQ(rtf_out.text.find("Could not be read"), std::string::npos);
      EXPECT_NE(json_out.text.find("\"closing_line\":null"), std::string::npos);
      EXPECT_NE(json_out.text.find("{\"code\":\"unreadable-model\",\"path\":\"" + locked +
                                   "\",\"reason\":\"Permission denied\"}"),
                std::string::npos)
          << json_out.text;
      EXPECT_NE(github_out.text.find("::error file=" + GithubPropertyEscape(locked) +
                                     ",title=unreadable-model::LOCK1XYZ.DML: Could not be read: Permission denied\n"),
                std::string::npos)
          << github_out.text;
      EXPECT_NE(junit_out.text.find("<failure type=\"unreadable-model\" message=\"Could not be read: Permission denied\">"),
                std::string::npos)
          << junit_out.text;
      EXPECT_NE(markdown_out.text.find("`unreadable-model`"), std::string::npos) << markdown_out.text;
      ASSERT_EQ(tally.unreadable().size(), 1u);
      EXPECT_EQ(tally.unreadable()[0].path, locked);
    }
  }
}

// The same entries, really unreadable, for the checker run as an ordinary
// user.
TEST_F(CheckerRun, UnreadableForAnOrdinaryUser) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "the checker cannot be run as user " << kNobody << " here";
  LockEntries(root);
  for (const char* entry : {"LOCK1XYZ.DML", "locked.bmp", "shut"}) {
    fs::permissions(root.path() / entry, fs::perms::none);
  }
  const std::string report = io.prefix() + "report.rtf";
  fs::permissions(io.path(), fs::perms(0777));  // the report is written there
  Outcome outcome = Run({"-o", report, "--tree", "."}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_TRUE(IsValidReport(ReadWhole(report)));
  std::string text(kLockedReport);
  text.insert(text.find(" LOCK1XYZ.DML\n") + 13, "\tCould not be read: Permission denied");
  EXPECT_EQ(outcome.out, text);

  // Given as a model path, the unreadable model is named as well, and its
  // line says why.
  outcome = Run({"LOCK1XYZ.DML", "OPEN1XYZ.DML"}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "brindleck-check: LOCK1XYZ.DML: Permission denied\n");
  EXPECT_EQ(outcome.out,
            "Selected Files:\n LOCK1XYZ.DML\tCould not be read: Permission denied\n\n"
            " OPEN1XYZ.DML\n   Other Bmps\n     locked.bmp\tInvalid BMP Type\n\n");

  // A walk whose only problem is a model nobody could read gates the run.
  fs::remove_all(root.path() / "shut");
  fs::remove_all(root.path() / "after");
  fs::remove(root.path() / "OPEN1XYZ.DML");
  fs::remove(root.path() / "OPEN8XYZ.DTS");
  outcome = Run({"--folder", ".", "--json=-"}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.out.find("\"clean\":false,\"closing_line\":null"), std::string::npos) << outcome.out;
  outcome = Run({"--folder", ".", "--problems-only"}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.out, "/\n LOCK1XYZ.DML\tCould not be read: Permission denied\n\n");

  fs::permissions(io.path() / "lists" / "rbvol.txt", fs::perms::none);
  outcome = Run({"OPEN1XYZ.DML"}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "brindleck-check: " + io.prefix() + "lists/rbvol.txt: Permission denied\n");
}

}  // namespace
