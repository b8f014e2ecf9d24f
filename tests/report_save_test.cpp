// Save Report apart from any window: the names a choice becomes in either
// path style, RTF or text, the question before a file is replaced, the
// refusal to write over a run's input, a disk that refuses, and a saved
// report byte for byte what the checker writes for the same run.

#include "runs/report_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runs/list_files.h"
#include "runs/run.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view kAny = kSaveFilters[0];
constexpr std::string_view kRtf = kSaveFilters[1];
constexpr std::string_view kText = kSaveFilters[2];

// --- The names -------------------------------------------------------------------

TEST(SaveNameTest, TheFiltersOfferedAndTheirExtensions) {
  // kFirstSaveFilter indexes the RTF filter; the cases below show index 0 gives no extension, 1
  // gives ".rtf" and 2 gives ".txt".
  EXPECT_EQ(kSaveFilters[kFirstSaveFilter], "RTF Document (*.rtf)");
  const struct {
    const char* name;
    std::string_view filter;
    const char* extension;
  } cases[] = {
      {"any file", kAny, ""},
      {"RTF", kRtf, ".rtf"},
      {"text", kText, ".txt"},
      {"the first of several patterns", "Reports (*.rtf *.doc)", ".rtf"},
      {"past a pattern of any name", "Reports (*.* *.rtf)", ""},
      {"past a pattern of any name in another group", "Any (*.*) Reports (*.rtf;*.doc)", ".rtf"},
      {"no parentheses", "*.rtf", ""},
      {"not letters", "Odd (*.r-f)", ""},
  };
  // As the cases show, FilterExtension looks inside the parentheses and takes a group's first
  // pattern, so a group opening with *.* gives none even with *.rtf after it. A *.* in a group of
  // its own does not hide a later group. Patterns split on spaces or semicolons, and no
  // parentheses or a non-letter extension gives none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilterExtension(c.filter), c.extension);
  }
}

// What a name chosen under a filter is saved as, and in which format.
TEST(SaveNameTest, ANameAndAFilterGiveTheFileAndItsFormat) {
  // SaveFileName adds the filter's extension only when the last name has none of its own. A dot in
  // the folder or only at the name's start does not count, and "report." gets "rtf" without a
  // second dot. SavesPlainText is true under the text filter whatever the name, true under All
  // Files only for a .txt name in any letter case, and false in these RTF cases, report.txt
  // included.
  const struct {
    const char* name;
    PathStyle style;
    const char* chosen;
    std::string_view filter;
    const char* saved;
    bool text;
  } cases[] = {
      {"no extension, RTF chosen", PathStyle::kPosix, "/r/myreport", kRtf, "/r/myreport.rtf", false},
      {"no extension, Text chosen", PathStyle::kPosix, "/r/myreport", kText, "/r/myreport.txt", true},
      {"no extension, All Files chosen", PathStyle::kPosix, "/r/myreport", kAny, "/r/myreport", false},
      {"an extension of its own", PathStyle::kPosix, "/r/my.report", kRtf, "/r/my.report", false},
      {"another filter's extension", PathStyle::kPosix, "/r/report.txt", kRtf, "/r/report.txt", false},
      {"a .txt name under the text filter", PathStyle::kPosix, "/r/report.txt", kText, "/r/report.txt", true},
      {"a .txt name under All Files", PathStyle::kPosix, "/r/b.TXT", kAny, "/r/b.TXT", true},
      {"another name under All Files", PathStyle::kPosix, "/r/c.doc", kAny, "/r/c.doc", false},
      {"an .rtf name under the text filter", PathStyle::kPosix, "/r/e.rtf", kText, "/r/e.rtf", true},
      {"a dot in the folder only", PathStyle::kPosix, "/r/v1.2/report", kRtf, "/r/v1.2/report.rtf", false},
      {"a dot at the start only", PathStyle::kPosix, "/r/.report", kRtf, "/r/.report.rtf", false},
      {"a dot at the end", PathStyle::kPosix, "/r/report.", kRtf, "/r/report.rtf", false},
      {"a backslash is a name's own on POSIX", PathStyle::kPosix, "/r/v1.2\\report", kRtf, "/r/v1.2\\report",
       false},
      {"Windows: a dot in the folder only", PathStyle::kWindows, "C:\\r\\v1.2\\report", kText,
       "C:\\r\\v1.2\\report.txt", true},
      {"Windows: either separator", PathStyle::kWindows, "C:/r/v1.2/report", kRtf, "C:\\r\\v1.2\\report.rtf", false},
      {"Windows: an extension of its own", PathStyle::kWindows, "\\\\server\\share\\my.report", kRtf,
       "\\\\server\\share\\my.report", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every chosen name here is absolute, so the working folder "/w" never shows. On Windows,
    // CleanAbsolutePath also turns forward separators into backslashes.
    const std::string saved = CleanAbsolutePath(SaveFileName(c.chosen, c.filter, c.style), "/w", c.style);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(SavesPlainText(saved, c.filter), c.text);
  }
}

// "." and doubled separators go, and ".." removes the name before it but does not climb above the
// root or a share's \\server\share. A relative path joins the working folder, and a trailing
// separator is dropped. On Windows, "\m" takes the working drive, "c:big.rtf" joins the working
// folder since the drive matches whatever its letter case, and "D:big.rtf" starts at D's root.
TEST(SaveNameTest, TheSavedPathIsCleanAndAbsolute) {
  const struct {
    const char* name;
    PathStyle style;
    const char* path;
    const char* working_folder;
    const char* clean;
  } cases[] = {
      {"a folder and back", PathStyle::kPosix, "/home/m/shots/../big.rtf", "/home/modder/pack", "/home/m/big.rtf"},
      {"doubled and dotted", PathStyle::kPosix, "/home//m/./big.rtf", "/home/modder/pack", "/home/m/big.rtf"},
      {"relative", PathStyle::kPosix, "shots/../big.rtf", "/home/modder/pack", "/home/modder/pack/big.rtf"},
      {"already clean", PathStyle::kPosix, "/big.rtf", "/home/modder/pack", "/big.rtf"},
      {"above the root", PathStyle::kPosix, "/../big.rtf", "/home", "/big.rtf"},
      {"a trailing separator", PathStyle::kPosix, "/home/m/", "/", "/home/m"},
      {"relative to the root", PathStyle::kPosix, "../../big.rtf", "/a", "/big.rtf"},
      {"Windows: a folder and back", PathStyle::kWindows, "D:\\m\\shots\\..\\big.rtf", "C:\\w", "D:\\m\\big.rtf"},
      {"Windows: relative", PathStyle::kWindows, "shots\\..\\big.rtf", "C:\\w\\pack", "C:\\w\\pack\\big.rtf"},
      {"Windows: forward separators", PathStyle::kWindows, "D:/m//./big.rtf", "C:\\w", "D:\\m\\big.rtf"},
      {"Windows: from the drive's root", PathStyle::kWindows, "\\m\\big.rtf", "C:\\w", "C:\\m\\big.rtf"},
      {"Windows: on the working drive", PathStyle::kWindows, "c:big.rtf", "C:\\w", "C:\\w\\big.rtf"},
      {"Windows: on another drive", PathStyle::kWindows, "D:big.rtf", "C:\\w", "D:\\big.rtf"},
      {"Windows: a share", PathStyle::kWindows, "\\\\server\\share\\..\\big.rtf", "C:\\w",
       "\\\\server\\share\\big.rtf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanAbsolutePath(c.path, c.working_folder, c.style), c.clean);
  }
}

// --- The save ----------------------------------------------------------------------

class QuietStatus final : public StatusLine {
 public:
  void SetStatus(std::string_view /*text*/) override {}
  void ClearStatus() override {}
};

class CountedEnds final : public SaveCallback {
 public:
  void SaveEnded() override { ++ends; }
  // ends is compared with the number of saves finished; it counts across every save a test makes
  // through the same object.
  std::atomic<int> ends = 0;
};

// A disk that takes no more bytes.
class FullDisk final : public DurableSteps {
 public:
  // Write answers with an errno value, and this one gives ENOSPC on every call, so a save through
  // it fails with strerror(ENOSPC).
  int Write(int /*fd*/, std::string_view /*bytes*/) override { return ENOSPC; }
};

// A models folder with one model, and its list files; its run's report is
// kept as a window keeps it.
class ReportSaveTest : public testing::Test {
 protected:
  ReportSaveTest() {
    temp_.Write("lists/rbvol.txt", ",,tail.bmp,,");
    temp_.Write("lists/3dpatchvol.txt", ",,wheel.bmp,,");
    temp_.Write("models/good.bmp", MakeBmp(8, 8, 256));
    // The s suffix keeps the NUL separators; a plain char pointer would end the contents at the
    // first one. missing.bmp is neither on disk nor in a list, which is the missing bitmap behind
    // the checker's status 1.
    model_ = temp_.Write("models/PLANE123.DML", "\0good.bmp\0tail.bmp\0missing.bmp\0"s);
    fs_.WatchAllInputs();
    std::string error;
    auto lists = LoadVolumeLists(temp_.prefix() + "lists", fs_, error);
    EXPECT_TRUE(lists) << error;
    if (lists) lists_ = std::move(*lists);
  }

  // Runs the given files to the end with shown_ as the only sink. A failed ASSERT here returns
  // from this helper only.
  void Check(const std::vector<std::string>& paths, ReportOptions options = {}) {
    RunRequest request{.target = RunTarget::Files(paths), .options = options, .sinks = {&shown_}};
    QuietStatus status;
    EXPECT_EQ(StartRun(request, lists_, fs_, status).outcome.end, RunOutcome::End::kFinished);
    ASSERT_TRUE(shown_.HasReport());
  }

  // Saves the report shown into `chosen` with `filter`, answering Yes to a
  // question; what the user is told.
  std::optional<SaveMessage> Save(ReportSave& save, const std::string& chosen, std::string_view filter,
                                  bool out_of_date = false) {
    // Target resolves chosen against the models folder, so "../saved/report" lands in the saved
    // folder beside it. Start returns a message only when it refuses; otherwise the save stays
    // busy until Finish gives what the user is told.
    const SaveTarget target = save.Target(chosen, filter, temp_.prefix() + "models");
    const std::optional<SaveMessage> refused = save.Start(target, shown_, out_of_date);
    if (refused) return refused;
    EXPECT_TRUE(save.Busy());
    SaveMessage said = save.Finish();
    EXPECT_FALSE(save.Busy());
    return said;
  }

  TempFolder temp_;
  std::string model_;
  PosixFileSystem fs_;
  VolumeLists lists_;
  ShownReport shown_;
  CountedEnds ends_;
};

TEST_F(ReportSaveTest, NothingToSaveWithoutAReport) {
  // A message comes only when no report is shown; with one, NothingToSave gives std::nullopt.
  const std::optional<SaveMessage> said = ReportSave::NothingToSave(false);
  ASSERT_TRUE(said);
  EXPECT_EQ(said->text, "No Report to Save");
  EXPECT_EQ(said->icon, SaveIcon::kExclamation);
  EXPECT_FALSE(ReportSave::NothingToSave(true));
}

// ask_to_replace is true only where the filter's added extension leads to an existing file. The
// dialog already asked about a name that exists as chosen, and a folder at the added name is not
// asked about.
TEST_F(ReportSaveTest, AsksBeforeReplacingOnlyAFileTheAddedExtensionLeadsTo) {
  temp_.Write("saved/report.rtf", "an older report");
  temp_.MakeFolder("saved/folder.rtf");
  ReportSave save(fs_, ends_);
  const struct {
    const char* name;
    const char* chosen;
    std::string_view filter;
    bool ask;
  } cases[] = {
      {"the extension added leads to a file", "saved/report", kRtf, true},
      {"the dialog asked about the name itself", "saved/report.rtf", kRtf, false},
      {"nothing there", "saved/other", kRtf, false},
      {"nothing added", "saved/report", kAny, false},
      {"a folder there", "saved/folder", kRtf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SaveTarget target = save.Target(temp_.prefix() + c.chosen, c.filter, "/");
    EXPECT_EQ(target.ask_to_replace, c.ask);
  }
  EXPECT_EQ(ReplaceQuestion("/r/report.rtf"), "/r/report.rtf already exists.\nDo you want to replace it?");
}

TEST_F(ReportSaveTest, WritesTheCheckersReportAndOpensTheDialogWhereItWent) {
  const std::string models = temp_.prefix() + "models";
  Check({model_});
  const std::string checker_folder = temp_.MakeFolder("checker");
  // The checker runs on the same model and lists from the models folder. Its RTF file and
  // checker.out are what the RTF and text saves must equal byte for byte.
  const ChildOutcome checker =
      RunChild({.program = BRINDLECK_CHECK_EXE,
                .args = {"--lists", temp_.prefix() + "lists", "-o", checker_folder + "/report.rtf", model_},
                .working_folder = models,
                .output_folder = checker_folder,
                .alarm_seconds = 240});
  ASSERT_EQ(checker.status, 1) << checker.err;  // a bitmap is missing
  const std::string checker_rtf = ReadWhole(checker_folder + "/report.rtf");
  ASSERT_FALSE(checker_rtf.empty());

  ReportSave save(fs_, ends_);
  // Before any save the dialog has no folder; after each save it is the saved file's folder with a
  // trailing separator.
  EXPECT_EQ(save.DialogFolder(), "");
  const struct {
    const char* name;
    const char* chosen;
    std::string_view filter;
    bool out_of_date;
    std::string saved_as;
    // bytes refers to checker_rtf or checker.out, both alive for the whole test.
    const std::string& bytes;
  } cases[] = {
      {"RTF, relative to the working folder", "../saved/report", kRtf, false, temp_.prefix() + "saved/report.rtf",
       checker_rtf},
      {"text", "../saved/report", kText, false, temp_.prefix() + "saved/report.txt", checker.out},
      {"out of date", "../saved/again.rtf", kAny, true, temp_.prefix() + "saved/again.rtf", checker_rtf},
  };
  // The saves write into saved, so it must exist; a missing folder fails with ENOENT, as the next
  // test shows.
  temp_.MakeFolder("saved");
  int saves = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SaveMessage> said = Save(save, c.chosen, c.filter, c.out_of_date);
    ++saves;
    ASSERT_TRUE(said);
    // An out-of-date report is still written with the same bytes, and the message says so.
    EXPECT_EQ(said->text, "Saved as " + c.saved_as + (c.out_of_date ? " (out of date)" : ""));
    EXPECT_EQ(said->icon, SaveIcon::kNone);
    EXPECT_EQ(ReadWhole(c.saved_as), c.bytes);
    EXPECT_EQ(save.DialogFolder(), temp_.prefix() + "saved/");
    // save and ends_ live across the cases, so SaveEnded has run once for each save so far.
    EXPECT_EQ(ends_.ends, saves);
  }
}

// A save that writes nothing says why, and leaves any file there, and the
// folder's names, as they were.
TEST_F(ReportSaveTest, ASaveThatWritesNothingSaysWhy) {
  Check({model_});
  const std::string older = temp_.Write("saved/report.rtf", "an older report");
  FullDisk full_disk;
  // The model is an input of the checked run and is refused, the full disk fails the write, and a
  // missing folder fails with ENOENT; each says why with a critical icon and leaves the dialog
  // folder unset.
  const struct {
    const char* name;
    std::string chosen;
    DurableSteps& steps;
    std::string said;
  } cases[] = {
      {"a run's input", model_, DurableSteps::System(),
       model_ + ": is an input of a run of this window; not overwritten"},
      {"a full disk", older, full_disk, older + ": "s + std::strerror(ENOSPC) + "; not saved"},
      {"a folder missing", temp_.prefix() + "gone/report.rtf", DurableSteps::System(),
       temp_.prefix() + "gone/report.rtf: "s + std::strerror(ENOENT) + "; not saved"},
  };
  const std::string model_bytes = ReadWhole(model_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Names are taken before each save and compared after, so a failed save may add or remove no
    // name in the folder.
    const std::vector<std::string> saved_names = NamesIn(temp_.path() / "saved");
    // Only the full-disk case replaces the system's DurableSteps.
    ReportSave save(fs_, ends_, c.steps);
    const std::optional<SaveMessage> said = Save(save, c.chosen, kAny);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text, c.said);
    EXPECT_EQ(said->icon, SaveIcon::kCritical);
    EXPECT_EQ(save.DialogFolder(), "");
    EXPECT_EQ(NamesIn(temp_.path() / "saved"), saved_names);
  }
  // The older report survives the full disk, the model survives its refused overwrite, and no
  // "gone" folder is created.
  EXPECT_EQ(ReadWhole(older), "an older report");
  EXPECT_EQ(ReadWhole(model_), model_bytes);
  EXPECT_FALSE(fs::exists(temp_.path() / "gone"));
}

// Names that could fake a line or hide text show through the visible
// escapes in what the user is told.
TEST_F(ReportSaveTest, TheMessageShowsTheNameThroughTheVisibleEscapes) {
  Check({model_});
  ReportSave save(fs_, ends_);
  // A raw newline would start a new line in the message, so it must show as a visible escape while
  // the file is still created under the exact name.
  const std::string chosen = temp_.prefix() + "two\nlines.rtf";
  const std::optional<SaveMessage> said = Save(save, chosen, kAny);
  ASSERT_TRUE(said);
  EXPECT_EQ(said->text.find('\n'), std::string::npos) << said->text;
  EXPECT_TRUE(fs::exists(chosen));
}

}  // namespace
