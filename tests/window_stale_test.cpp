// A report that is out of date says so, offscreen: a bar under the report
// box once the options, the run mode, the folder or the files chosen differ
// from the run's, or files of the checked folders change on disk; the next
// run clears it; Save says so; tooltips and details say they describe the
// file as it is now.

#include <QLabel>
#include <filesystem>

#include "main_window/details_dialog.h"
#include "main_window/stale_report.h"
#include "tests/window_test_fixture.h"

namespace {

class WindowStaleTest : public WindowTest {
 protected:
  // The models folder checked in `mode` ("optFolder", "optSubFolder"), the
  // window shown.
  frmDML& Checked(const char* mode = "optFolder") {
    frmDML& form = LoadedForm();
    OpenModels();
    Find<QRadioButton>(mode)->click();
    ClickRunReport();
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    return form;
  }

  QLabel* Bar() { return Find<QLabel>("staleBar"); }
  bool Marked() { return Bar()->isVisible(); }
  ReportBox* Box() { return Find<ReportBox>("txtReport"); }
  int LineHolding(const QString& text) {
    for (int line = 0; line < Box()->LineCount(); ++line) {
      if (Box()->LineText(line).contains(text)) return line;
    }
    return -1;
  }
};

// --- What marks it ---------------------------------------------------------

TEST_F(WindowStaleTest, AChoiceUnlikeTheRunsMarksTheReportAndGoingBackClearsIt) {
  struct Case {
    const char* control;  // clicked once to change, and the second to go back
    const char* back;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"optAllBmps", "optAllBmps", "options changed"},
      {"optMappedDefaults", "optMappedDefaults", "options changed"},
      {"optSubFolder", "optFolder", "options changed"},
      {"optFile", "optFolder", "options changed"},
  };
  Checked();
  EXPECT_FALSE(Marked());
  const QRect box = Box()->geometry();
  for (const Case& test : cases) {
    Find<QAbstractButton>(test.control)->click();
    ASSERT_TRUE(Marked()) << test.control;
    EXPECT_EQ(Bar()->text(), QStringLiteral("The report is out of date \u2014 F5 runs it again (%1)")
                                 .arg(QString::fromLatin1(test.why)))
        << test.control;
    // Under the report box, which gives up the room for it and keeps its top.
    EXPECT_EQ(Box()->geometry().top(), box.top());
    EXPECT_GT(Bar()->geometry().top(), Box()->geometry().bottom());
    EXPECT_LE(Bar()->geometry().bottom(), box.bottom());
    Find<QAbstractButton>(test.back)->click();
    EXPECT_FALSE(Marked()) << test.control;
    EXPECT_EQ(Box()->geometry(), box);
  }
}

TEST_F(WindowStaleTest, AnotherFolderOrOtherFilesChosenMarkTheReport) {
  Checked();
  ASSERT_TRUE(Find<DirectoryList>("dirDML")->SetPath(models_ + "/sub"));
  ASSERT_TRUE(Marked());
  EXPECT_TRUE(Bar()->text().contains(QStringLiteral("another folder opened")));
  OpenModels();
  EXPECT_FALSE(Marked());

  // Check File: the files chosen are what counts.
  Find<QRadioButton>("optFile")->click();
  Select({"lonely.dml"});
  ClickRunReport();
  EXPECT_FALSE(Marked());
  Select({"ABCDEFGH.DML", "lonely.dml"});
  ASSERT_TRUE(Marked());
  EXPECT_TRUE(Bar()->text().contains(QStringLiteral("other files chosen")));
}

TEST_F(WindowStaleTest, FilesGivenOnTheCommandLineAreNotMarkedByBrowsing) {
  frmDML& form = LoadedForm({lonely_});
  form.show();
  OpenModels();
  Find<QRadioButton>("optSubFolder")->click();
  EXPECT_FALSE(Marked());
  Find<QCheckBox>("optAllBmps")->click();
  EXPECT_TRUE(Marked());
}

TEST_F(WindowStaleTest, AFileWrittenIntoACheckedFolderMarksTheReport) {
  Checked("optSubFolder");
  // A subfolder's change counts as much as the open folder's.
  temp_.Write("models/sub/NEW12345.DML", "\0new.bmp\0"s);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Marked(); }, 10000));
  EXPECT_TRUE(Bar()->text().contains(QStringLiteral("files changed on disk")));
  // Every reason at once still shows whole in the classic width.
  Find<QCheckBox>("optMappedDefaults")->click();
  ASSERT_TRUE(Find<DirectoryList>("dirDML")->SetPath(models_ + "/sub"));
  EXPECT_TRUE(Bar()->text().endsWith(
      QStringLiteral("(options changed, another folder opened, files changed on disk)")));
  EXPECT_GE(Bar()->height(), Bar()->heightForWidth(Bar()->width()));
  Find<QCheckBox>("optMappedDefaults")->click();
  // Going back to nothing else does not clear it: only a run does.
  Find<QCheckBox>("optAllBmps")->click();
  Find<QCheckBox>("optAllBmps")->click();
  EXPECT_TRUE(Marked());
}

TEST_F(WindowStaleTest, F5RunsAgainAndClearsTheMark) {
  frmDML& form = Checked();
  Find<QCheckBox>("optAllBmps")->click();
  ASSERT_TRUE(Marked());
  QTest::keyClick(&form, Qt::Key_F5);
  WaitForRun(form);
  EXPECT_FALSE(Marked());
  EXPECT_TRUE(Find<QPushButton>("cmdSave")->isEnabled());
}

// --- Save -------------------------------------------------------------------

TEST_F(WindowStaleTest, SaveWhileOutOfDateSavesAndSaysSo) {
  Checked();
  const std::string target = temp_.prefix() + "report.rtf";
  dialog_.answer = QString::fromStdString(target);
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());
  Find<QCheckBox>("optMappedDefaults")->click();
  ASSERT_TRUE(Marked());
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());
  EXPECT_EQ(messages_.texts, (std::vector<std::string>{"Saved as " + target, "Saved as " + target + " (out of date)"}));
}

// --- Tooltips and details ---------------------------------------------------

TEST_F(WindowStaleTest, DetailsOfAFileChangedSinceTheRunSaySo) {
  const std::string bad = temp_.Write("models/bad.bmp", "a text, not an image");
  temp_.Write("models/PAINT123.DML", "\0bad.bmp\0"s);
  frmDML& form = Checked();
  const int line = LineHolding(QStringLiteral("bad.bmp"));
  ASSERT_GE(line, 0);
  // Untouched since the run: the details are the run's.
  form.txtReport_DblClick(line);
  auto* details = form.findChild<BitmapDetailsDialog*>();
  ASSERT_NE(details, nullptr);
  while (details->Looking()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(details->findChild<QLabel*>(QStringLiteral("nowNote")), nullptr);
  delete details;

  // Made valid after the run, with its time after the run's end.
  temp_.Write("models/bad.bmp", MakeBmp(4, 4));
  std::filesystem::last_write_time(bad, std::filesystem::file_time_type::clock::now() + std::chrono::minutes(1));
  form.txtReport_DblClick(line);
  details = form.findChild<BitmapDetailsDialog*>();
  ASSERT_NE(details, nullptr);
  while (details->Looking()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(details->Fact(QStringLiteral("Rule broken")), QStringLiteral("reads now as a valid BMP; it changed since the run"));
  const auto* now = details->findChild<QLabel*>(QStringLiteral("nowNote"));
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(now->text().startsWith(QStringLiteral("This describes the file as it is now; the report is of the run at ")))
      << now->text().toStdString();
  delete details;

  const QString first = Box()->ToolTipAt(line);
  while (form.FindingFacts()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const QString tip = Box()->ToolTipAt(line);
  EXPECT_TRUE(tip.contains(QStringLiteral("it changed since the run"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("This describes the file as it is now"))) << tip.toStdString();
}

}  // namespace
