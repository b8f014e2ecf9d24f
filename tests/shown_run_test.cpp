// The window's session driven as a window drives it, with no toolkit: the
// controls' choices made a request ("Nothing to check" when they choose
// nothing), a run on the session's worker that ends with its words, a run
// called off, the facts of a line found when asked for and kept, a report
// marked out of date by another choice, and a line's details as a dialog
// lays them out.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/shown_lines.h"
#include "report/shown_report.h"
#include "runs/line_details_text.h"
#include "runs/report_freshness.h"
#include "runs/report_save.h"
#include "runs/shown_run.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;
using Mode = WindowChoices::Mode;

WindowChoices Choices(Mode mode, std::string folder, std::vector<std::string> selected = {}) {
  return {.mode = mode, .folder = std::move(folder), .selected = std::move(selected), .options = {}};
}

// What the window's thread is told, awaited as its event loop would.
class Events final : public ShownRunEvents, public SaveCallback {
 public:
  void RunOver() override { Note(run_over_); }
  void FactsReady() override { Note(facts_ready_); }
  void SaveEnded() override { Note(save_ended_); }
  void WaitForRunOver() { Wait(run_over_); }
  void WaitForFacts() { Wait(facts_ready_); }
  void WaitForSave() { Wait(save_ended_); }

 private:
  void Note(int& count) {
    const std::lock_guard lock(mutex_);
    ++count;
    told_.notify_all();
  }
  void Wait(int& count) {
    std::unique_lock lock(mutex_);
    told_.wait(lock, [&] { return count > 0; });
    --count;
  }
  std::mutex mutex_;
  std::condition_variable told_;
  int run_over_ = 0;
  int facts_ready_ = 0;
  int save_ended_ = 0;
};

// m holds a model naming a good, a listed and a missing bitmap, and one
// whose bitmap is not a BMP; its DTS partners beside them.
class ShownRunTest : public testing::Test {
 protected:
  ShownRunTest() {
    temp_.Write("m/ABCD1XYZ.DML", "\0good.bmp\0listed.bmp\0gone.bmp"s);
    temp_.Write("m/ABCD8XYZ.DTS", "");
    temp_.Write("m/EFGH1XYZ.DML", "\0bad.bmp"s);
    temp_.Write("m/EFGH8XYZ.DTS", "");
    temp_.Write("m/good.bmp", MakeBmp(4, 4));
    temp_.Write("m/bad.bmp", "not a bitmap at all");
  }
  WindowChoices Folder() const { return Choices(Mode::kFolder, temp_.prefix() + "m/"); }
  // Runs `choices` to its end as the window does.
  ShownRun::Ended RunToTheEnd(const WindowChoices& choices) {
    report_.Clear();
    RunRequest request = RequestOf(choices);
    request.sinks = {&report_};
    EXPECT_TRUE(session_.Start(std::move(request), true));
    events_.WaitForRunOver();
    const ShownRun::Ended ended = session_.End();
    text_ = report_.TakeText().text;
    return ended;
  }
  // The report's line that names `text`.
  int LineNaming(const std::string& text) const {
    const size_t at = text_.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  }

  TempFolder temp_;
  VolumeLists lists_{",,listed.bmp,,", ",,"};
  PosixFileSystem fs_;
  Events events_;
  ShownReport report_;
  std::string text_;  // the report's text, as the box shows it
  ShownRun session_{lists_, fs_, events_};
};

TEST(WindowChoicesTest, BecomeTheRequestOrNothingToCheck) {
  const WindowChoices files = Choices(Mode::kFiles, "/m/", {"A.DML", "B.DML"});
  const RunRequest asked = RequestOf(files);
  EXPECT_EQ(asked.target, RunTarget::SelectedFiles("/m", {"A.DML", "B.DML"}));
  EXPECT_EQ(NothingToCheck(asked), std::nullopt);
  EXPECT_EQ(RequestOf(Choices(Mode::kTree, "/")).target, RunTarget::Folder("", true));
  EXPECT_EQ(NothingToCheck(RequestOf(Choices(Mode::kFiles, "/m"))),
            "Nothing to check: select model files in the file list");
  EXPECT_EQ(FolderTitle("/m"), "Brindleck \u2014 /m");
  EXPECT_EQ(FilesTitle(1), "Brindleck \u2014 1 file");
  EXPECT_EQ(FilesTitle(12), "Brindleck \u2014 12 files");
}

TEST_F(ShownRunTest, ARunEndsWithItsWordsAndWhatItCheckedToRunAgain) {
  const ShownRun::Ended ended = RunToTheEnd(Folder());
  EXPECT_EQ(ended.end, RunOutcome::End::kFinished);
  EXPECT_NE(ended.status.find("2 models"), std::string::npos) << ended.status;
  EXPECT_EQ(ended.failure, "");
  ASSERT_TRUE(session_.ShownRequest());
  EXPECT_EQ(session_.ShownRequest()->target, RequestOf(Folder()).target);
  EXPECT_EQ(session_.Folders(), std::vector<std::string>{temp_.prefix() + "m"});
  EXPECT_NE(text_.find("gone.bmp\tMissing"), std::string::npos) << text_;
}

TEST_F(ShownRunTest, ARunCalledOffShowsNothingAndSaysSo) {
  RunToTheEnd(Folder());
  session_.SetStep([this] { session_.CallOff(); });
  const ShownRun::Ended ended = RunToTheEnd(Folder());
  EXPECT_EQ(ended.end, RunOutcome::End::kCancelled);
  EXPECT_EQ(ended.status, "Run cancelled");
  EXPECT_FALSE(session_.ShownRequest());
  EXPECT_FALSE(session_.FindsFacts());
}

TEST_F(ShownRunTest, ALinesFactsAreFoundWhenAskedForAndKept) {
  RunToTheEnd(Folder());
  const int line = LineNaming("bad.bmp");
  std::optional<ReportLineDetails> details = session_.DetailsOf(line, report_);
  ASSERT_TRUE(details);
  ASSERT_EQ(details->kind, ReportLineDetails::Kind::kBitmap);
  EXPECT_TRUE(session_.FactsPending(line));
  session_.FindFacts(line, *details);
  events_.WaitForFacts();
  EXPECT_EQ(session_.TakeFoundFacts(), line);
  EXPECT_FALSE(session_.FactsPending(line));
  details = session_.DetailsOf(line, report_);
  EXPECT_EQ(details->bitmap.file_path, temp_.prefix() + "m/bad.bmp");
  EXPECT_FALSE(details->bitmap.reason.empty());
  // The dialog's rows, as any window lays them out.
  const ShownDetails shown = DetailsShown(*details);
  EXPECT_EQ(shown.title, "bad.bmp");
  EXPECT_EQ(shown.file, temp_.prefix() + "m/bad.bmp");
  EXPECT_FALSE(shown.rows.empty());
}

TEST_F(ShownRunTest, AnotherChoiceMarksTheReportShownOutOfDate) {
  RunToTheEnd(Folder());
  WindowChoices now = Folder();
  EXPECT_EQ(StaleText(StaleReasonsOf(*session_.ShownRequest(), RequestOf(now), true, false)), "");
  now.options.all_bmps = false;
  now.folder = temp_.prefix() + "other";
  EXPECT_EQ(StaleText(StaleReasonsOf(*session_.ShownRequest(), RequestOf(now), true, false)),
            "The report is out of date \u2014 F5 runs it again (options changed, another folder opened)");
}

// Find, then Save while out of date, as a window's Ctrl+F and Ctrl+S do.
TEST_F(ShownRunTest, AReportShownIsSearchedAndSavedAsTheCheckerWritesIt) {
  RunToTheEnd(Folder());
  const auto found = FindText(text_, "GONE.BMP", 0, true);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->total, 1U);
  EXPECT_EQ(text_.substr(found->offset, 8), "gone.bmp");

  ReportSave save(fs_, events_);
  EXPECT_EQ(ReportSave::NothingToSave(true), std::nullopt);
  const SaveTarget target = save.Target("saved/report", "RTF Document (*.rtf)", temp_.prefix(), PathStyle::kPosix);
  EXPECT_EQ(target.path, temp_.prefix() + "saved/report.rtf");
  EXPECT_FALSE(target.plain_text);
  temp_.MakeFolder("saved");
  WindowChoices now = Folder();
  now.options.mapped_defaults = true;
  const bool out_of_date = StaleReasonsOf(*session_.ShownRequest(), RequestOf(now), true, false).Any();
  ASSERT_EQ(save.Start(target, report_, out_of_date), std::nullopt);
  events_.WaitForSave();
  const SaveMessage said = save.Finish();
  EXPECT_EQ(said.text, "Saved as " + target.path + " (out of date)");
  EXPECT_EQ(said.icon, SaveIcon::kNone);
  EXPECT_NE(ReadWhole(target.path).find("gone.bmp\\tab Missing"), std::string::npos);
  EXPECT_EQ(save.DialogFolder(), temp_.prefix() + "saved/");
}

}  // namespace
