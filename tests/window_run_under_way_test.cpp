// A run under way: its status, Esc, inputs held, the lists, closing.

#include <QAbstractEventDispatcher>
#include <cstring>
#include <semaphore>

#include "tests/window_test_fixture.h"

namespace {

// --- A run under way ----------------------------------------------------------------

// Calls `on_paint` with the status line's text each time the line is drawn.
class StatusWatch final : public QObject {
 public:
  StatusWatch(QLabel* status, std::function<void(const QString&)> on_paint)
      : status_(status), on_paint_(std::move(on_paint)) {
    status_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == status_ && event->type() == QEvent::Paint) on_paint_(status_->text());
    return false;
  }

 private:
  QLabel* status_;
  std::function<void(const QString&)> on_paint_;
};

// Holds the run at each of its looks (before each model and folder) until
// the window's thread has handled what came meanwhile: the run's latest
// status shown and drawn, and any input the test gave on seeing it. So a
// key pressed on seeing "Checking M3" is handled before M4 is begun, as on a
// machine where the window's thread is never late.
class StepGate {
 public:
  // On the run's thread.
  void Step() {
    arrived_.release();
    go_on_.acquire();
  }
  // On the window's thread: the window's events, step by step, until the
  // run has ended; `at_step` is called at each step, with the run held.
  void RunThrough(frmDML& form, const std::function<void()>& at_step = nullptr) {
    while (form.Running()) {
      if (!arrived_.try_acquire_for(std::chrono::milliseconds(5))) {
        QCoreApplication::processEvents();
        continue;
      }
      // The status timer shows the status (and the label is drawn), then
      // the input posted on seeing it is delivered.
      for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
      if (at_step) at_step();
      go_on_.release();
    }
  }

 private:
  std::counting_semaphore<> arrived_{0};
  std::counting_semaphore<> go_on_{0};
};

// A folder of six models, checked in "Check Folder" mode with the status
// shown at every look at the window.
class RunUnderWayTest : public WindowTest {
 protected:
  RunUnderWayTest() {
    many_ = temp_.MakeFolder("many");
    for (int i = 1; i <= 6; ++i) {
      checked_paths_.push_back(temp_.Write("many/M" + std::to_string(i) + ".DML", "\0gone.bmp"s));
    }
  }

  frmDML& ShownForm() {
    frmDML& form = LoadedForm();
    form.SetStatusInterval(std::chrono::milliseconds(0));
    form.SetRunStep([this] { gate_.Step(); });
    EXPECT_TRUE(Find<DirectoryList>("dirDML")->SetPath(many_));
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    return form;
  }

  // The models whose "Checking" status was drawn, by number.
  std::vector<int> Checked() const {
    std::vector<int> numbers;
    for (const QString& text : painted_) {
      for (size_t i = 0; i < checked_paths_.size(); ++i) {
        if (text == QString::fromStdString("Checking " + checked_paths_[i])) numbers.push_back(static_cast<int>(i) + 1);
      }
    }
    return numbers;
  }

  // Run Report clicked, and the run taken step by step to its end.
  void RunStepByStep() {
    Find<QPushButton>("cmdRunReport")->click();
    gate_.RunThrough(Form());
  }

  StepGate gate_;
  std::string many_;
  std::vector<std::string> checked_paths_;
  std::vector<QString> painted_;
};

TEST_F(RunUnderWayTest, EscCancelsTheRunBeforeTheNextModelAndLeavesNoReport) {
  for (const int k : {1, 3, 5}) {
    SCOPED_TRACE("Esc at model " + std::to_string(k));
    form_.reset();
    messages_.texts.clear();
    painted_.clear();
    frmDML& form = ShownForm();
    const QString title = form.windowTitle();
    StatusWatch watch(Find<QLabel>("lblStatus"), [&](const QString& text) {
      painted_.push_back(text);
      if (text == QString::fromStdString("Checking " + checked_paths_[static_cast<size_t>(k) - 1])) {
        QCoreApplication::postEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      }
    });
    RunStepByStep();

    std::vector<int> expected;
    for (int i = 1; i <= k; ++i) expected.push_back(i);
    EXPECT_EQ(Checked(), expected);
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(form.ReportRtf(), "");
    EXPECT_EQ(form.ReportText(), "");
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "Run cancelled");
    EXPECT_EQ(form.windowTitle(), title);
    EXPECT_TRUE(Find<QPushButton>("cmdRunReport")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("cmdSave")->isEnabled());
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages_.texts, std::vector<std::string>{"No Report to Save"});
  }
}

TEST_F(RunUnderWayTest, NoSecondRunStartsAndNoInputChangesDuringARun) {
  frmDML& form = ShownForm();
  const char* inputs[] = {"drvDML", "optFolder", "optFile", "optSubFolder", "cmdRunReport", "cmdSave",
                          "filDML", "dirDML",    "optAllBmps", "optMappedDefaults"};
  std::vector<std::string> enabled_during_run;
  bool second_run_started = false;
  StatusWatch watch(Find<QLabel>("lblStatus"), [&](const QString& text) {
    painted_.push_back(text);
    if (painted_.size() != 1) return;
    for (const char* name : inputs) {
      if (form.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) enabled_during_run.push_back(name);
    }
    // A click, the shortcut, a drop of files: none starts a run.
    form.cmdRunReport_Click();
    QTest::keyClick(&form, Qt::Key_F5);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(plane_))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    second_run_started = enter.isAccepted();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
  });
  RunStepByStep();

  EXPECT_EQ(enabled_during_run, std::vector<std::string>{});
  EXPECT_FALSE(second_run_started);
  // One run, model after model.
  const std::vector<int> checked = Checked();
  ASSERT_GE(checked.size(), 5u);
  EXPECT_EQ(std::vector<int>(checked.begin(), checked.begin() + 5), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(form.ReportRtf(), FakeRun([&](CheckContext& context, ReportWriter& report) {
              ProcessFolder(many_, false, context, report);
            }));
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "6 models; bitmaps: 6 missing; 6 unpaired files");
  for (const char* name : inputs) EXPECT_TRUE(form.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
}

TEST_F(RunUnderWayTest, TheListsAreBroughtUpToDateOnlyAfterTheRun) {
  frmDML& form = ShownForm();
  auto* files = Find<FileList>("filDML");
  int listed_during_run = -1;
  StatusWatch watch(Find<QLabel>("lblStatus"), [&](const QString& text) {
    painted_.push_back(text);
    if (painted_.size() != 1) return;
    temp_.Write("many/LATE.DML", "");
    form.Form_Activate();
    listed_during_run = files->ListCount();
  });
  RunStepByStep();
  EXPECT_EQ(listed_during_run, 6);
  EXPECT_EQ(files->ListCount(), 7);
  EXPECT_EQ(form.ReportText().find("LATE.DML"), std::string::npos);
}

TEST_F(RunUnderWayTest, ClosingTheWindowCancelsTheRunAndThenCloses) {
  frmDML& form = ShownForm();
  StatusWatch watch(Find<QLabel>("lblStatus"), [&](const QString& text) {
    painted_.push_back(text);
    if (text == QString::fromStdString("Checking " + checked_paths_[1])) QCoreApplication::postEvent(&form, new QCloseEvent);
  });
  RunStepByStep();
  EXPECT_EQ(Checked(), (std::vector<int>{1, 2}));
  EXPECT_EQ(form.ReportRtf(), "");
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.volume_lists().strRBVol, "");
}

// Another program destroys the window's X window during the run: the run is
// called off and the window closes as it does from its close button, so
// the process does not go on without a window.
TEST_F(RunUnderWayTest, ItsWindowDestroyedFromOutsideCancelsTheRunAndCloses) {
#ifndef BRINDLECK_WATCH_XCB
  GTEST_SKIP() << "built without the X display's event layout";
#else
  frmDML& form = ShownForm();
  // An X DestroyNotify event as the display sends it: its type, then the
  // window it was sent to and the window destroyed.
  std::array<uint8_t, 32> destroy_notify{};
  destroy_notify[0] = 17;
  const auto native = static_cast<uint32_t>(form.internalWinId());
  ASSERT_NE(native, 0u);
  std::memcpy(&destroy_notify[4], &native, 4);
  std::memcpy(&destroy_notify[8], &native, 4);
  StatusWatch watch(Find<QLabel>("lblStatus"), [&](const QString& text) {
    painted_.push_back(text);
    if (text == QString::fromStdString("Checking " + checked_paths_[1])) {
      qintptr result = 0;
      QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", destroy_notify.data(), &result);
    }
  });
  RunStepByStep();
  EXPECT_EQ(Checked(), (std::vector<int>{1, 2}));
  EXPECT_EQ(form.ReportRtf(), "");
  EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.isVisible(); }));
#endif
}

// The report reaches the box folder by folder while the run goes on, and
// whole by its end.
TEST_F(RunUnderWayTest, TheReportGrowsInTheBoxAsFoldersAreChecked) {
  for (const char* sub : {"a", "b", "c"}) temp_.Write("many/" + std::string(sub) + "/S.DML", "\0gone.bmp"s);
  frmDML& form = ShownForm();
  Find<QRadioButton>("optSubFolder")->click();
  auto* box = Find<ReportBox>("txtReport");
  std::vector<int> lines_seen;
  Find<QPushButton>("cmdRunReport")->click();
  gate_.RunThrough(form, [&] { lines_seen.push_back(box->LineCount()); });
  const int lines = box->LineCount();
  EXPECT_TRUE(std::any_of(lines_seen.begin(), lines_seen.end(), [&](int seen) { return seen > 1 && seen < lines; }))
      << testing::PrintToString(lines_seen);
  EXPECT_TRUE(std::is_sorted(lines_seen.begin(), lines_seen.end()));
  EXPECT_EQ(form.ReportText(), ReadRtf(form.ReportRtf()).PlainText());
}

}  // namespace
