// Finding things in the report box, offscreen: the find bar and its keys,
// the next and previous problem, and the view of only problems.

#include <QLineEdit>

#include "main_window/find_bar.h"
#include "tests/window_test_fixture.h"

namespace {

class WindowFindTest : public WindowTest {
 protected:
  // The models folder and its subfolder checked, with all model info, the
  // window shown and active.
  frmDML& Checked() {
    frmDML& form = LoadedForm();
    OpenModels();
    Find<QRadioButton>("optSubFolder")->click();
    ClickRunReport();
    form.show();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    return form;
  }

  ReportBox* Box() { return Find<ReportBox>("txtReport"); }
  QLineEdit* Field() { return Find<QLineEdit>("findField"); }
  QString Note() { return Form().findChild<ReportNavigation*>()->Note(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  QString CursorLineText() { return Box()->LineText(Box()->CursorLine()); }
};

// --- The find bar -------------------------------------------------------------

TEST_F(WindowFindTest, CtrlFOpensTheBarAndTypingSelectsTheFirstMatch) {
  Checked();
  EXPECT_FALSE(Find<QWidget>("findBar")->isVisible());
  Key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(Find<QWidget>("findBar")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Field());
  // The bar sits above the report box, which keeps its place.
  EXPECT_LE(Find<QWidget>("findBar")->geometry().bottom(), Box()->geometry().top());

  QTest::keyClicks(Field(), "GON");
  EXPECT_EQ(Box()->SelectedText(), "gon");
  EXPECT_EQ(CursorLineText(), "     gone.bmp\tMissing");
  EXPECT_EQ(Note(), "1 of 1");
  QTest::keyClicks(Field(), "x");
  EXPECT_EQ(Note(), "Not found");
  // Focus stays in the field while typing.
  EXPECT_EQ(QApplication::focusWidget(), Field());
}

TEST_F(WindowFindTest, NextAndPreviousMatchWrapAtEitherEnd) {
  Checked();
  Key(Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(Field(), ".DML");
  const std::vector<std::string> lines = Lines(Form().ReportText());
  const int total = static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return QString::fromStdString(line).contains(QStringLiteral(".dml"), Qt::CaseInsensitive);
  }));
  ASSERT_GE(total, 2);
  ASSERT_EQ(Note(), QStringLiteral("1 of %1").arg(total));
  const QString first = CursorLineText();

  // F3 and Enter in the field go on; past the last, on from the top.
  for (int step = 2; step <= total; ++step) {
    Key(step % 2 == 0 ? Qt::Key_F3 : Qt::Key_Return);
    EXPECT_EQ(Note(), QStringLiteral("%1 of %2").arg(step).arg(total));
    EXPECT_EQ(Box()->SelectedText().toLower(), ".dml");
  }
  Key(Qt::Key_F3);
  EXPECT_EQ(Note(), QStringLiteral("1 of %1, from the top").arg(total));
  EXPECT_EQ(CursorLineText(), first);
  // Shift+F3 and Shift+Enter go back; before the first, on from the end.
  Key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Note(), QStringLiteral("%1 of %1, from the end").arg(total));
  Key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Note(), QStringLiteral("%1 of %2").arg(total - 1).arg(total));
}

// Esc in the field closes the bar (it calls no run off) and gives the report
// box the focus; F3 goes on with the last search, the bar closed.
TEST_F(WindowFindTest, EscClosesTheBarAndF3GoesOnWithTheLastSearch) {
  Checked();
  Key(Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(Field(), "bmp");
  const QString first = CursorLineText();
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Find<QWidget>("findBar")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Box());
  EXPECT_EQ(Find<QLabel>("lblStatus")->text().toStdString().find("cancelled"), std::string::npos);

  Key(Qt::Key_F3);
  EXPECT_FALSE(Find<QWidget>("findBar")->isVisible());
  EXPECT_EQ(Box()->SelectedText(), "bmp");
  EXPECT_NE(CursorLineText(), first);
  EXPECT_TRUE(Note().startsWith("2 of "));
  Key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(CursorLineText(), first);

  // Ctrl+F again: the field has the last text, selected, to type over.
  Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Field()->selectedText(), "bmp");
}

// --- Problems -----------------------------------------------------------------

// F8 selects each line whose status is a problem in turn, and from the last
// goes on from the top; Shift+F8 goes back.
TEST_F(WindowFindTest, F8StepsThroughTheProblems) {
  Checked();
  Box()->setFocus();
  const QStringList problems = {" ABCDEFGH.DML", "     gone.bmp\tMissing", " LONELY.DML\tNo corresponding DTS file",
                                " SPARE123.DTS\tNo corresponding DML file"};
  QStringList visited;
  for (int step = 0; step < problems.size(); ++step) {
    Key(Qt::Key_F8);
    visited << CursorLineText();
    EXPECT_EQ(Box()->SelectedText(), CursorLineText());
    EXPECT_EQ(Note(), QStringLiteral("Problem %1 of %2").arg(step + 1).arg(problems.size()));
  }
  EXPECT_EQ(visited, problems);
  Key(Qt::Key_F8);
  EXPECT_EQ(CursorLineText(), problems.front());
  EXPECT_EQ(Note(), QStringLiteral("Problem 1 of %1, from the top").arg(problems.size()));
  Key(Qt::Key_F8, Qt::ShiftModifier);
  EXPECT_EQ(CursorLineText(), problems.back());
}

TEST_F(WindowFindTest, F8InACleanReportSaysThereAreNone) {
  LoadedForm({lonely_});  // a file run: no DTS pairing, its bitmap in 3dpatch.vol
  Box()->setFocus();
  const std::string before = Form().ReportText();
  Form().findChild<ReportNavigation*>()->NextProblem(true);
  EXPECT_EQ(Note(), "No problems in the report");
  EXPECT_EQ(Form().ReportText(), before);
}

// "Show only problems" shows what a second run with "Report All Model Info"
// unticked shows; F8 and find work in it, the details of a line are those
// of the line shown, and Save still writes the report as run.
TEST_F(WindowFindTest, OnlyProblemsShowsWhatARunOfOnlyProblemsGivesAndSaveSavesTheReportAsRun) {
  frmDML& form = Checked();
  const std::string all_text = form.ReportText();
  const std::string all_rtf = form.ReportRtf();
  auto* only = Find<QCheckBox>("onlyProblems");
  ASSERT_TRUE(only->isEnabled());

  only->click();
  const std::string filtered = form.ReportText();
  EXPECT_LT(filtered.size(), all_text.size());
  // The details of a line are those of the line shown.
  const std::vector<std::string> lines = Lines(filtered);
  const int gone =
      static_cast<int>(std::find(lines.begin(), lines.end(), std::string("     gone.bmp\tMissing")) - lines.begin());
  ASSERT_LT(gone, static_cast<int>(lines.size()));
  EXPECT_TRUE(form.ToolTip(gone).contains("gone.bmp")) << form.ToolTip(gone).toStdString();

  Box()->setFocus();
  Key(Qt::Key_F8);
  EXPECT_EQ(CursorLineText(), " ABCDEFGH.DML");
  Key(Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(Field(), "spare");
  EXPECT_EQ(CursorLineText(), " SPARE123.DTS\tNo corresponding DML file");

  const std::string target = temp_.prefix() + "saved.rtf";
  dialog_.answer = QString::fromStdString(target);
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());
  EXPECT_EQ(ReadWhole(target), all_rtf);

  only->click();
  EXPECT_EQ(form.ReportText(), all_text);

  // The same run with only problems reported.
  Find<QCheckBox>("optAllBmps")->click();
  ClickRunReport();
  EXPECT_EQ(form.ReportText(), filtered);
  EXPECT_FALSE(only->isChecked());
  only->click();
  EXPECT_EQ(form.ReportText(), filtered);
}

// --- Focus ------------------------------------------------------------------

// With a report, Tab goes from the lists (the file list is disabled in a
// folder mode) to the find field while the bar is open and to "Show only
// problems", then to the report box.
TEST_F(WindowFindTest, TabPassesTheFindFieldAndTheViewAboveTheReportBox) {
  Checked();
  for (const bool bar_open : {false, true}) {
    SCOPED_TRACE(bar_open);
    if (bar_open) Form().findChild<ReportNavigation*>()->OpenBar();
    Find<DirectoryList>("dirDML")->setFocus();
    QStringList expected = {"onlyProblems", "txtReport", "optFile"};
    if (bar_open) expected.prepend("findField");
    QStringList visited;
    for (int step = 0; step < expected.size(); ++step) {
      Key(Qt::Key_Tab);
      visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(visited, expected);
  }
}

}  // namespace
