// The window, offscreen: its start, its keys and its focus.

#include <QDialog>
#include <QLineEdit>

#include "tests/window_test_fixture.h"

namespace {

// --- Start-up and the window ------------------------------------------------

TEST_F(WindowTest, StartsInFolderModeWithTheFileListEnabledAndTheListsOnTheWorkingFolder) {
  const ScopedWorkingFolder here(models_);
  frmDML& form = LoadedForm();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(models_));
  // It opens at least at its first size, the least it takes, and may be
  // maximised.
  EXPECT_GE(form.width(), form.minimumWidth());
  EXPECT_GE(form.height(), form.minimumHeight());
  EXPECT_GT(form.maximumSize().width(), form.width());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(form.windowIcon().availableSizes().contains(QSize(32, 32)));

  EXPECT_TRUE(Find<QRadioButton>("optFolder")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("optFile")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("optSubFolder")->isChecked());
  EXPECT_TRUE(Find<FileList>("filDML")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("optAllBmps")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("optMappedDefaults")->isChecked());
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "");
  EXPECT_EQ(Find<QLabel>("lblVersion")->text(), "v2.2a");
  EXPECT_EQ(form.ReportText(), "");

  EXPECT_EQ(Find<DirectoryList>("dirDML")->Path(), models_);
  auto* files = Find<FileList>("filDML");
  EXPECT_EQ(files->Path(), models_);
  ASSERT_EQ(files->ListCount(), 2);
  EXPECT_EQ(files->List(0), kModelFiles[0]);
  EXPECT_EQ(files->List(1), kModelFiles[1]);
  EXPECT_EQ(Find<QComboBox>("drvDML")->itemText(0), "/");
}

TEST_F(WindowTest, FocusStartsOnTheDriveListAndTabVisitsTheControlsInOrder) {
  frmDML& form = LoadedForm();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "drvDML");

  // Save Report, with no report to save, is disabled and passed over.
  EXPECT_FALSE(Find<QPushButton>("cmdSave")->isEnabled());
  // Then the visual order: the lists top left to bottom right, the report
  // box, the run modes (Tab stops once, at the top one; the arrows choose),
  // the report options, Run Report, and in a build with the mend its button.
  QStringList expected = {"dirDML",     "filDML",            "txtReport",    "optFile",
                          "optAllBmps", "optMappedDefaults", "cmdRunReport", "drvDML"};
#if BRINDLECK_WINDOW_MEND
  expected.insert(expected.indexOf("drvDML"), "cmdMend");
#endif
  QStringList visited;
  for (int step = 0; step < expected.size(); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
  }
  EXPECT_EQ(visited, expected);
}

// --- Keys and focus ----------------------------------------------------------------

TEST_F(WindowTest, KeysRunAndSaveTheReportAndCloseTheWindow) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* does;  // "run", "save", "close" or "nothing"
  };
  const Case cases[] = {
      {"F5", Qt::Key_F5, Qt::NoModifier, "run"},
      {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, "run"},
      {"Alt+R, the mnemonic of Run Report", Qt::Key_R, Qt::AltModifier, "run"},
      {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, "save"},
      // With no report Save Report is disabled, and so is its mnemonic.
      {"Alt+S, the mnemonic of Save Report", Qt::Key_S, Qt::AltModifier, "nothing"},
      {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "close"},
      {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, "close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_.reset();
    dialog_.times_asked = 0;
    frmDML& form = LoadedForm();
    OpenModels();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
    const std::string does = c.does;
    const auto ran = [&form] { return form.ReportText().find("ABCDEFGH.DML") != std::string::npos; };
    // The report box is empty, so saving only says so.
    const auto saved = [this] { return messages_.texts == std::vector<std::string>{"No Report to Save"}; };
    const auto closed = [&form] { return !form.isVisible(); };
    // A mnemonic presses its button the way a click would, a moment later.
    if (does == "nothing") {
      QTest::qWait(200);
    } else {
      ASSERT_TRUE(QTest::qWaitFor(does == "run" ? std::function<bool()>(ran)
                                  : does == "save" ? std::function<bool()>(saved)
                                                   : std::function<bool()>(closed)));
    }
    EXPECT_EQ(ran(), does == "run");
    EXPECT_EQ(saved(), does == "save");
    EXPECT_EQ(closed(), does == "close");
    EXPECT_EQ(dialog_.times_asked, 0);
    messages_.texts.clear();
  }
  EXPECT_EQ(Find<QPushButton>("cmdRunReport")->text(), "&Run Report");
  EXPECT_EQ(Find<QPushButton>("cmdSave")->text(), "&Save Report");
}

TEST_F(WindowTest, EveryControlThatTakesTheFocusShowsIt) {
  frmDML& form = LoadedForm({plane_});
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* ring = Find<QWidget>("focusRing");
  std::vector<const char*> names = {"drvDML",       "optFolder", "cmdRunReport", "cmdSave",          "txtReport",
                                    "filDML",       "dirDML",    "optAllBmps",   "optMappedDefaults"};
#if BRINDLECK_WINDOW_MEND
  names.push_back("cmdMend");
#endif
  for (const char* name : names) {
    SCOPED_TRACE(name);
    auto* control = Find<QWidget>(name);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(control->geometry()));
    EXPECT_LT(ring->geometry().width(), control->width() + 10);
  }
  // The ring follows its control as the window grows.
  Find<QWidget>("dirDML")->setFocus(Qt::TabFocusReason);
  form.resize(form.width() + 100, form.height() + 100);
  EXPECT_TRUE(ring->geometry().contains(Find<QWidget>("dirDML")->geometry()));

  // A dialog over the window takes the focus: the ring stays on the window's
  // control rather than drawing the dialog's frame over the report.
  const QRect around_list = ring->geometry();
  QDialog dialog(&form);
  auto* field = new QLineEdit(&dialog);
  dialog.setGeometry(form.geometry().adjusted(40, 40, -40, -40));
  dialog.show();
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
  EXPECT_EQ(ring->geometry(), around_list);
  dialog.close();
}

TEST_F(WindowTest, AMissingListFileEndsStartUpWithAMessageNamingIt) {
  struct Case {
    const char* name;
    bool rbvol_present;
    const char* named_file;
  };
  for (const Case& c :
       {Case{"rbvol.txt missing", false, "rbvol.txt"}, Case{"3dpatchvol.txt missing", true, "3dpatchvol.txt"}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.rbvol_present) folder.Write("rbvol.txt", kRBVol);
    FakeMessageBoxes messages;
    frmDML form(dialog_, messages);
    EXPECT_FALSE(form.Form_Load(folder.path().string(), {plane_}));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(c.named_file), std::string::npos) << messages.texts[0];
    EXPECT_EQ(messages.icons[0], MessageIcon::kCritical);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ReportText(), "");
  }
}

TEST_F(WindowTest, AnInstalledProgramReadsTheListsFromItsShareFolder) {
  const std::string bin = temp_.MakeFolder("usr/bin");
  const std::string installed = InstalledListFolder(bin);
  EXPECT_EQ(installed, temp_.prefix() + "usr/share/brindleck");
  temp_.Write("usr/share/brindleck/rbvol.txt", ",,installed.bmp,,");
  temp_.Write("usr/share/brindleck/3dpatchvol.txt", "");
  EXPECT_TRUE(Form().Form_Load(bin, {}));
  EXPECT_EQ(Form().volume_lists().strRBVol, ",,installed.bmp,,");
}

TEST_F(WindowTest, ClosingEmptiesTheListTexts) {
  frmDML& form = LoadedForm();
  ASSERT_EQ(form.volume_lists().strRBVol, kRBVol);
  form.show();
  form.close();
  EXPECT_EQ(form.volume_lists().strRBVol, "");
  EXPECT_EQ(form.volume_lists().strPatchVol, "");
}

}  // namespace
