// The window, offscreen: its start, its lists and options, the runs it makes
// and what it saves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "main_window/command_line.h"
#include "main_window/folder_lists.h"
#include "main_window/frm_dml.h"
#include "main_window/report_box.h"
#include "main_window/save_names.h"
#include "main_window/window_placement.h"
#include "model_check/model_check.h"
#include "tests/rtf_reader/rtf_reader.h"
#include "report/run_summary.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"
#include "tests/window_test_support.h"

namespace {

using namespace std::string_literals;

// Drives the main window, frmDML, offscreen through its controls, keys, events and fake message
// and save dialogs, and compares what it shows and saves with what the report library and the
// separate checker program give for the same run. WindowTest builds a program folder with both
// list files, where kRBVol names tail.bmp and kPatchVol names wheel.bmp, and a models folder with
// a valid, a listed and a missing bitmap, a model without a DTS file and a DTS file without a
// model. Form makes the window lazily and LoadedForm runs Form_Load on the program folder, which
// tests call before using controls that loading fills. FakeRun replays a run through a fake
// surface for the expected RTF and counts; other fixtures test the report box alone and a run
// under way, watched through status paints.
constexpr std::string_view kRBVol = ",,tail.bmp,,";
constexpr std::string_view kPatchVol = ",,wheel.bmp,,";

// The model files of the models folder, in the file list's order.
const std::vector<std::string> kModelFiles = {"ABCDEFGH.DML", "lonely.dml"};

// getline drops the final newline, so text ending in one gives no extra empty line; a carriage
// return would stay part of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Matches whole lines only, so " ABCDEFGH.DML" does not match a line that goes on with a tab and a
// status.
bool HasLine(const std::string& text, const std::string& line) {
  const auto lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives the drive list's item data, which holds a drive's path as bytes.
QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// Runs of eight characters, narrow, wide, and as report lines have them,
// that take one width in a font whose columns line up.
constexpr std::array<const char*, 8> kColumnRuns = {"iiiiiiii", "WWWWWWWW", "mmmmmmmm", "........",
                                                    "00000000", "gone.bmp", "In RB.vo", " lonely_"};

// A program folder with its two list files, and a models folder:
//   ABCDEFGH.DML  names a standard part, a valid bitmap, one in RB.vol and
//                 a missing one; ABCD8FGH.DTS is its partner
//   lonely.dml    names a bitmap in 3dpatch.vol; it has no DTS file
//   sub/          holds a DTS file without a model
class WindowTest : public testing::Test {
 protected:
  // Model files are NUL-separated bitmap names, so the s literal keeps the NULs. wing.bmp is a
  // real 4 by 4 BMP, tail.bmp is in kRBVol, gone.bmp is nowhere, and readme.txt is not a model
  // file, so the file list must show only the two models.
  WindowTest() {
    program_ = temp_.MakeFolder("program");
    temp_.Write("program/rbvol.txt", kRBVol);
    temp_.Write("program/3dpatchvol.txt", kPatchVol);
    models_ = temp_.MakeFolder("models");
    plane_ = temp_.Write("models/ABCDEFGH.DML", "\0FUS.BMP\0wing.bmp\0tail.bmp\0gone.bmp\0"s);
    temp_.Write("models/ABCD8FGH.DTS", "");
    temp_.Write("models/wing.bmp", MakeBmp(4, 4));
    lonely_ = temp_.Write("models/lonely.dml", "\0wheel.bmp\0"s);
    temp_.Write("models/readme.txt", "wing.bmp");
    temp_.Write("models/sub/SPARE123.DTS", "");
  }

  frmDML& Form() {
    // The window is made on first use and kept; tests that need a fresh one reset form_ before
    // calling this again.
    if (!form_) form_ = std::make_unique<frmDML>(dialog_, messages_);
    return *form_;
  }

  frmDML& LoadedForm(const std::vector<std::string>& arguments = {}) {
    // A false Form_Load is recorded as a failure without stopping the test; arguments are model
    // paths the window runs at start.
    EXPECT_TRUE(Form().Form_Load(program_, arguments));
    return *form_;
  }

  template <class Control>
  Control* Find(const char* name) {
    // Looks a control up by object name; a missing name is recorded and the test goes on.
    auto* control = Form().findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // Setting the directory list's path also moves the file list to the models folder, which later
  // tests depend on.
  void OpenModels() { ASSERT_TRUE(Find<DirectoryList>("dirDML")->SetPath(models_)); }

  void Select(const std::vector<std::string>& names) {
    auto* files = Find<FileList>("filDML");
    // Clears first, so an empty list leaves nothing selected; each name must match exactly one
    // item.
    files->clearSelection();
    for (const std::string& name : names) {
      const auto found = files->findItems(QString::fromStdString(name), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << name;
      found.front()->setSelected(true);
    }
  }

  // The document the same run gives through a fake surface, and the line
  // of its counts when asked; the file list shows `file_list_path`, or the
  // models folder.
  std::string FakeRun(const std::function<void(CheckContext&, ReportWriter&)>& run,
                      std::string* summary = nullptr) const {
    FakeSurface surface;
    PosixFileSystem fs;
    // The same list texts as the program folder's files, so the expected run sees the lists the
    // window read; the fake surface serves each role the context and writer ask for.
    VolumeLists lists{std::string(kRBVol), std::string(kPatchVol)};
    CheckContext context(lists, fs, surface, surface);
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    run(context, report);
    // The summary line is taken only when asked for, from the writer's counts after the run.
    if (summary != nullptr) *summary = SummaryLine(report.summary());
    return surface.report_rtf;
  }

  // temp_ is declared first because working_folder_ is built from its path and must be undone
  // before the folder goes; form_ comes last, so it is destroyed before the fakes it was given.
  TempFolder temp_;
  // A window opens its lists on the working folder: the test's own.
  const ScopedWorkingFolder working_folder_{temp_.path()};
  std::string program_;
  std::string models_;
  std::string plane_;
  std::string lonely_;
  FakeMessageBoxes messages_;
  FakeSaveDialog dialog_;
  std::unique_ptr<frmDML> form_;
};

// --- Start-up and the window ------------------------------------------------

TEST_F(WindowTest, StartsInFolderModeWithTheFileListEnabledAndTheListsOnTheWorkingFolder) {
  // The working folder moves to the models folder for this test only, so the lists open on it and
  // the title names it.
  const ScopedWorkingFolder here(models_);
  frmDML& form = LoadedForm();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(models_));
  // It opens at its first size, the least it takes, and may be maximised.
  EXPECT_EQ(form.size(), form.minimumSize());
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
  // Waiting for the window to be active makes sure focus and key presses reach it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "drvDML");

  // Save Report, with no report to save, is disabled and passed over.
  EXPECT_FALSE(Find<QPushButton>("cmdSave")->isEnabled());
  // Then the visual order: the lists top left to bottom right, the report
  // box, the run modes (Tab stops once, at the top one; the arrows choose),
  // the report options, Run Report.
  const QStringList expected = {"dirDML",     "filDML",            "txtReport",    "optFile",
                                "optAllBmps", "optMappedDefaults", "cmdRunReport", "drvDML"};
  QStringList visited;
  // One Tab per expected name; the last Tab lands back on drvDML, so the order is a closed loop. A
  // lost focus records an empty name and fails the comparison.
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
    // Each case starts from a fresh window and a zeroed dialog count, since a run, a close or a
    // message would carry over to the next case.
    form_.reset();
    dialog_.times_asked = 0;
    frmDML& form = LoadedForm();
    OpenModels();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The key goes to the focused widget, as a user's press would.
    QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
    const std::string does = c.does;
    // After OpenModels the window is in folder mode on the models folder, so a run shows
    // ABCDEFGH.DML in the report box.
    const auto ran = [&form] { return form.ReportText().find("ABCDEFGH.DML") != std::string::npos; };
    // The report box is empty, so saving only says so.
    const auto saved = [this] { return messages_.texts == std::vector<std::string>{"No Report to Save"}; };
    const auto closed = [&form] { return !form.isVisible(); };
    // A mnemonic presses its button the way a click would, a moment later.
    if (does == "nothing") {
      QTest::qWait(200);
    } else {
      // Waits for the case's own outcome, since a mnemonic acts a moment later; the checks after
      // make sure the other two outcomes did not happen as well.
      ASSERT_TRUE(QTest::qWaitFor(does == "run" ? std::function<bool()>(ran)
                                  : does == "save" ? std::function<bool()>(saved)
                                                   : std::function<bool()>(closed)));
    }
    EXPECT_EQ(ran(), does == "run");
    EXPECT_EQ(saved(), does == "save");
    EXPECT_EQ(closed(), does == "close");
    // No case opens the save dialog: with an empty report, saving only says so.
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
  for (const char* name : {"drvDML", "optFolder", "cmdRunReport", "cmdSave", "txtReport", "filDML", "dirDML",
                           "optAllBmps", "optMappedDefaults"}) {
    SCOPED_TRACE(name);
    auto* control = Find<QWidget>(name);
    // Each control is given focus as Tab would; the ring must show, contain the control, and be
    // less than 10 pixels wider.
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(control->geometry()));
    EXPECT_LT(ring->geometry().width(), control->width() + 10);
  }
  // The ring follows its control as the window grows.
  Find<QWidget>("dirDML")->setFocus(Qt::TabFocusReason);
  // After growing the window, the ring must still surround dirDML at its new size.
  form.resize(form.width() + 100, form.height() + 100);
  EXPECT_TRUE(ring->geometry().contains(Find<QWidget>("dirDML")->geometry()));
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
    // Each case uses its own program folder with no list, or only rbvol.txt; Form_Load must fail
    // with one critical message naming the missing file, show no window, and not run the model
    // argument.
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
  // The bin folder holds no lists, so loading must read them from the installed folder beside it.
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
  // Closing the shown window empties both list texts.
  form.close();
  EXPECT_EQ(form.volume_lists().strRBVol, "");
  EXPECT_EQ(form.volume_lists().strPatchVol, "");
}

// --- The window's size and place ------------------------------------------------

// A control's place in twips, as the window was first laid out.
struct ControlPlace {
  // A control's place in twips; kFirstLayout keeps txtReport seventh, which the maximised check
  // below reads by index.
  const char* name;
  int left, top, width, height;
};

constexpr ControlPlace kFirstLayout[] = {
    {"drvDML", 120, 1680, 2295, 315},      {"optFolder", 120, 780, 1335, 255},
    {"optFile", 120, 360, 1095, 255},      {"optSubFolder", 120, 1200, 2175, 255},
    {"cmdRunReport", 6000, 360, 1215, 735}, {"cmdSave", 7920, 360, 1215, 735},
    {"lblStatus", 240, 6360, 9135, 255},   {"txtReport", 5040, 1680, 5055, 4575},
    {"filDML", 2520, 1680, 2415, 4575},    {"dirDML", 120, 2160, 2295, 4140},
    {"optAllBmps", 2520, 360, 1935, 195},  {"optMappedDefaults", 2520, 780, 2655, 195},
    {"lblVersion", 9480, 6360, 615, 255},
};

TEST_F(WindowTest, TheFirstLayoutIsKeptAndTheReportBoxTakesTheRoomTheWindowGains) {
  frmDML& form = LoadedForm();
  // Twips become pixels at 1440 per inch of the form's logical dpi, rounded; at 96 dpi that is 15
  // twips a pixel, so the window's 10215 by 6705 twips give 681 by 447 pixels.
  const auto twips = [&form](int value) { return qRound(value * form.logicalDpiX() / 1440.0); };
  // Only the report box grows both ways, the two lists grow down only, the status label moves down
  // and widens, and the version label moves both ways; all other controls keep their first place.
  const auto expected_place = [&](const ControlPlace& place, int wider, int taller) {
    QRect rect(twips(place.left), twips(place.top), twips(place.width), twips(place.height));
    const std::string name = place.name;
    if (name == "txtReport") rect.adjust(0, 0, wider, taller);
    if (name == "filDML" || name == "dirDML") rect.adjust(0, 0, 0, taller);
    if (name == "lblStatus") rect.adjust(0, taller, wider, taller);
    if (name == "lblVersion") rect.translate(wider, taller);
    return rect;
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.size(), QSize(twips(10215), twips(6705)));
  for (const ControlPlace& place : kFirstLayout) {
    EXPECT_EQ(form.findChild<QWidget*>(QString::fromLatin1(place.name))->geometry(), expected_place(place, 0, 0))
        << place.name;
  }

  form.resize(form.width() + 200, form.height() + 120);
  for (const ControlPlace& place : kFirstLayout) {
    EXPECT_EQ(form.findChild<QWidget*>(QString::fromLatin1(place.name))->geometry(), expected_place(place, 200, 120))
        << place.name;
  }

  // Maximised, the report box reaches as far as the room allows.
  form.showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&form] { return form.isMaximized(); }));
  // The room gained when maximised is measured from the first size, and must be wider for the
  // check to mean anything.
  const int wider = form.width() - twips(10215);
  const int taller = form.height() - twips(6705);
  EXPECT_GT(wider, 0);
  EXPECT_EQ(Find<ReportBox>("txtReport")->geometry(), expected_place(kFirstLayout[7], wider, taller));
}

TEST(WindowPlacementTest, TheWindowIsMovedInOnlyWhenItDoesNotFit) {
  // A frame of 1 pixel at the sides and bottom and 24 at the top; the client rect moves so the
  // whole frame fits.
  const QMargins frame(1, 24, 1, 1);
  const QRect first(187, 162, 681, 447);  // the first place and size at 96 dots per inch
  const struct {
    const char* name;
    QRect available;
    QRect client;
    QRect placed;
  } cases[] = {
      {"fits where it is", QRect(0, 0, 1280, 1024), first, first},
      {"a 1280x800 screen at scale 1.5", QRect(0, 0, 853, 533), first, QRect(171, 85, 681, 447)},
      {"a panel along the top", QRect(0, 200, 1280, 824), first, QRect(187, 224, 681, 447)},
      {"left of and above the area", QRect(0, 0, 1280, 1024), QRect(-50, -30, 681, 447), QRect(1, 24, 681, 447)},
      {"a second screen to the right", QRect(1280, 0, 1024, 768), QRect(2200, 100, 681, 447),
       QRect(1622, 100, 681, 447)},
      {"larger than the area", QRect(0, 0, 600, 400), first, QRect(1, 24, 681, 447)},
  };
  // Worked through the cases: on an 853 by 533 area the right frame edge 187+681+1=869 is past
  // 853, so the left becomes 853-1-681=171, and likewise the top becomes 533-1-447=85; a top panel
  // from 200 puts the top at 200+24=224; a window larger than the area aligns its frame to the
  // area's top left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeepOnScreen(c.client, frame, c.available), c.placed);
  }
}

TEST_F(WindowTest, TheWindowOpensWhollyOnASmallScreen) {
  // The offscreen screen is 800 pixels square: too small for the window at
  // its first place.
  frmDML& form = LoadedForm();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect available = form.screen()->availableGeometry();
  // 2805 twips is the first left, 187 pixels at 96 dpi as in the placement test; this asserts the
  // window would overflow at its first place, so the check after it tests moving in.
  ASSERT_LT(available.width(), qRound(2805 * form.logicalDpiX() / 1440.0) + form.width());
  EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(form.frameGeometry()); }));
  EXPECT_EQ(form.size(), form.minimumSize());
}

// --- The linked lists and the run mode ----------------------------------------

TEST_F(WindowTest, OpeningAFolderBringsItsModelFilesAndAHighlightChangesNothing) {
  LoadedForm();
  auto* folders = Find<DirectoryList>("dirDML");
  auto* files = Find<FileList>("filDML");
  // Setting the path opens the folder at once, and the file list follows.
  ASSERT_TRUE(folders->SetPath(temp_.path().string()));
  EXPECT_EQ(files->Path(), temp_.path().string());

  const auto found = folders->findItems("models", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  // Highlighting the models item opens nothing: both lists stay on the temp folder until Return is
  // pressed.
  folders->setCurrentItem(found.front());
  EXPECT_EQ(folders->Path(), temp_.path().string());
  EXPECT_EQ(files->Path(), temp_.path().string());

  QTest::keyClick(folders, Qt::Key_Return);
  EXPECT_EQ(folders->Path(), models_);
  EXPECT_EQ(files->Path(), models_);
  ASSERT_EQ(files->ListCount(), 2);
  EXPECT_EQ(files->List(0), kModelFiles[0]);
  EXPECT_EQ(files->List(1), kModelFiles[1]);
}

TEST_F(WindowTest, TheTitleNamesTheOpenFolderAndAfterAFileRunTheFilesChecked) {
  // Two command-line models give a title counting files; opening a folder replaces it with the
  // folder's path, a folder run keeps that, and a one-file run gives the singular "1 file".
  frmDML& form = LoadedForm({plane_, lonely_});
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 2 files"));
  OpenModels();
  const QString folder_title = QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(models_);
  EXPECT_EQ(form.windowTitle(), folder_title);

  Find<QRadioButton>("optSubFolder")->click();
  Find<QPushButton>("cmdRunReport")->click();
  EXPECT_EQ(form.windowTitle(), folder_title);
  Find<QRadioButton>("optFile")->click();
  Select({"lonely.dml"});
  Find<QPushButton>("cmdRunReport")->click();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 1 file"));

  // Each folder of the directory list shows its full path when pointed at.
  auto* folders = Find<DirectoryList>("dirDML");
  // Opening another folder by path retitles the window at once; each item's tooltip is its full
  // path.
  ASSERT_TRUE(folders->SetPath(temp_.path().string()));
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(temp_.path().string()));
  const auto models = folders->findItems("models", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(models.size(), 1);
  EXPECT_EQ(models.front()->toolTip(0).toStdString(), models_);
  EXPECT_EQ(models.front()->parent()->toolTip(0).toStdString(), temp_.path().string());
}

// Texts of an item's direct children, in their order in the tree.
std::vector<std::string> ItemTexts(const QTreeWidgetItem* parent) {
  std::vector<std::string> texts;
  for (int i = 0; i < parent->childCount(); ++i) texts.push_back(parent->child(i)->text(0).toStdString());
  return texts;
}

TEST_F(WindowTest, TheListsFollowTheOpenFolderOnDiskWhenTheWindowIsActivated) {
  frmDML& form = LoadedForm();
  OpenModels();
  auto* folders = Find<DirectoryList>("dirDML");
  auto* files = Find<FileList>("filDML");
  Find<QRadioButton>("optFile")->click();
  Select({"lonely.dml"});

  // Changes made on disk meanwhile: a new subfolder, a new model and a removed one. Form_Activate
  // rereads both lists, and the selection of lonely.dml is kept by name though its index moves
  // from 1 to 0.
  temp_.MakeFolder("models/added");
  temp_.Write("models/NEW.DML", "");
  std::filesystem::remove(plane_);
  form.Form_Activate();
  EXPECT_EQ(folders->Path(), models_);
  EXPECT_EQ(ItemTexts(folders->currentItem()), (std::vector<std::string>{"added", "sub"}));
  ASSERT_EQ(files->ListCount(), 2);
  EXPECT_EQ(files->List(0), "lonely.dml");
  EXPECT_EQ(files->List(1), "NEW.DML");
  EXPECT_TRUE(files->Selected(0));
  EXPECT_FALSE(files->Selected(1));

  // The open folder gone: the nearest folder above it opens.
  std::filesystem::remove_all(models_);
  form.Form_Activate();
  EXPECT_EQ(folders->Path(), temp_.path().string());
  EXPECT_EQ(files->Path(), temp_.path().string());
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(temp_.path().string()));
}

TEST_F(WindowTest, AFolderMadeInTheOpenFolderShowsWithoutAnyInput) {
  LoadedForm();
  OpenModels();
  auto* folders = Find<DirectoryList>("dirDML");
  temp_.MakeFolder("models/made meanwhile");
  // Nothing calls Form_Activate here: the list must notice the new folder by itself, within
  // qWaitFor's time.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto names = ItemTexts(folders->currentItem());
    return std::find(names.begin(), names.end(), "made meanwhile") != names.end();
  }));
}

TEST_F(WindowTest, ChoosingADriveMovesTheListsUnlessTheDriveCannotBeRead) {
  LoadedForm();
  OpenModels();
  auto* drives = Find<QComboBox>("drvDML");
  // Drive items carry their path as data; activated is emitted as a user's choice would.
  drives->addItem("unreadable", Bytes(temp_.prefix() + "no such drive"));
  drives->addItem("readable", Bytes(temp_.prefix() + "models/sub"));

  drives->setCurrentIndex(drives->count() - 2);
  emit drives->activated(drives->count() - 2);
  // A drive that cannot be read leaves both lists where they were, though the combo keeps showing
  // the chosen item.
  EXPECT_EQ(Find<DirectoryList>("dirDML")->Path(), models_);
  EXPECT_EQ(Find<FileList>("filDML")->Path(), models_);
  EXPECT_EQ(drives->currentText(), "unreadable");

  drives->setCurrentIndex(drives->count() - 1);
  emit drives->activated(drives->count() - 1);
  EXPECT_EQ(Find<DirectoryList>("dirDML")->Path(), temp_.prefix() + "models/sub");
  EXPECT_EQ(Find<FileList>("filDML")->Path(), temp_.prefix() + "models/sub");
  // sub holds only a DTS file, so the file list is empty there.
  EXPECT_EQ(Find<FileList>("filDML")->ListCount(), 0);
}

TEST(DriveListTest, OffersTheRootFirstThenTheMountedFolders) {
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "/dev/sdb1 /media/My\\040Models vfat rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "tmpfs /scratch tmpfs rw 0 0\n";
  // The input is mount-table text: proc, sysfs and the /dev/shm tmpfs are dropped while the
  // /scratch tmpfs is kept, the \040 escape becomes a space, the repeated /home appears once, and
  // root comes first with the rest sorted.
  EXPECT_EQ(MountRoots(mounts), (std::vector<std::string>{"/", "/home", "/media/My Models", "/scratch"}));

  const std::vector<std::string> drives = {"/", "/home", "/home/x"};
  // DriveOf picks the longest drive that is a whole-folder prefix: /home/xy is not under /home/x,
  // and a path under no other drive falls back to root.
  EXPECT_EQ(DriveOf(drives, "/home/xy/models"), "/home");
  EXPECT_EQ(DriveOf(drives, "/home/x"), "/home/x");
  EXPECT_EQ(DriveOf(drives, "/srv"), "/");
}

TEST_F(WindowTest, RunModeOptionsEnableTheFileListAndKeepItsSelection) {
  LoadedForm();
  OpenModels();
  auto* files = Find<FileList>("filDML");
  Find<QRadioButton>("optFile")->click();
  EXPECT_TRUE(files->isEnabled());
  Select({"lonely.dml"});

  // Both folder modes disable the file list but keep its folder, items and selection, so going
  // back to file mode restores the choice.
  for (const char* option : {"optFolder", "optSubFolder"}) {
    SCOPED_TRACE(option);
    Find<QRadioButton>(option)->click();
    EXPECT_FALSE(files->isEnabled());
    EXPECT_EQ(files->Path(), models_);
    EXPECT_EQ(files->ListCount(), 2);
    EXPECT_FALSE(files->Selected(0));
    EXPECT_TRUE(files->Selected(1));
  }
  Find<QRadioButton>("optFile")->click();
  EXPECT_TRUE(files->isEnabled());
  EXPECT_TRUE(files->Selected(1));
}

// --- Run Report -----------------------------------------------------------------

// "Check File" with nothing selected checks nothing: it says so and shows no
// report, rather than a clean bill of health for no model at all.
TEST_F(WindowTest, CheckFileWithNothingSelectedSaysSoAndShowsNoReport) {
  // The command-line model makes a report at start, so the empty file run below must clear an
  // existing report.
  frmDML& form = LoadedForm({plane_});
  ASSERT_FALSE(form.ReportText().empty());
  OpenModels();
  Find<QRadioButton>("optFile")->click();
  Select({});
  Find<QPushButton>("cmdRunReport")->click();
  EXPECT_EQ(form.ReportText(), "");
  EXPECT_EQ(form.ReportRtf(), "");
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "Nothing to check: select model files in the file list");
  EXPECT_FALSE(Find<QPushButton>("cmdSave")->isEnabled());
}

// shown and not_shown are whole lines of the report box's text, matched by HasLine.
struct RunCase {
  const char* name;
  const char* option;
  std::vector<std::string> selected;  // in the order the user picks them
  std::vector<std::string> shown;     // lines the report box shows (a colour
                                      // word takes the space after it)
  std::vector<std::string> not_shown;
};

// Names a failing case by its name rather than its bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RunReportTest : public WindowTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunReportTest, ShowsTheReportOfTheModeAndItsCountsOnTheStatusLine) {
  const RunCase& c = GetParam();
  frmDML& form = LoadedForm();
  OpenModels();
  Find<QRadioButton>(c.option)->click();
  Select(c.selected);
  Find<QPushButton>("cmdRunReport")->click();

  const std::string text = form.ReportText();
  for (const std::string& line : c.shown) EXPECT_TRUE(HasLine(text, line)) << line << "\nin:\n" << text;
  for (const std::string& line : c.not_shown) EXPECT_FALSE(HasLine(text, line)) << line << "\nin:\n" << text;

  // Byte for byte what the report library gives for the same run.
  std::string expected;
  std::string summary;
  // The expected file run gets the selected names in file-list order, not in the order picked, so
  // the window must follow the list's order.
  if (c.option == std::string("optFile")) {
    std::vector<std::string> in_list_order;
    for (const std::string& name : kModelFiles) {
      if (std::find(c.selected.begin(), c.selected.end(), name) != c.selected.end()) in_list_order.push_back(name);
    }
    expected = FakeRun([&](CheckContext& context, ReportWriter& report) {
      ProcessSelectedFiles(models_, in_list_order, context, report);
    }, &summary);
  } else {
    const bool with_subfolders = c.option == std::string("optSubFolder");
    expected = FakeRun([&](CheckContext& context, ReportWriter& report) {
      ProcessFolder(models_, with_subfolders, context, report);
    }, &summary);
  }
  // The window's RTF must match the library's byte for byte, the status line the summary of the
  // same counts, and the box text that RTF's plain text.
  EXPECT_EQ(form.ReportRtf(), expected);
  EXPECT_EQ(Find<QLabel>("lblStatus")->text().toStdString(), summary);
  EXPECT_EQ(text, ReadRtf(expected).PlainText());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunReportTest,
    testing::Values(
        RunCase{
            "CheckFile",
            "optFile",
            {"ABCDEFGH.DML"},
            {"Selected Files:", " ABCDEFGH.DML", "     wing.bmp", "     tail.bmp\tIn RB.vol", "     gone.bmp\tMissing"},
            {" lonely.dml"}},
        RunCase{"CheckFileInTheFileListsOrder", "optFile", {"lonely.dml", "ABCDEFGH.DML"}, {" lonely.dml"}, {}},
        RunCase{"CheckFolder",
                "optFolder",
                {"lonely.dml"},
                {" ABCDEFGH.DML", "     gone.bmp\tMissing", " LONELY.DML\tNo corresponding DTS file"},
                {" SPARE123.DTS\tNo corresponding DML file"}},
        RunCase{"CheckFolderAndSubfolders",
                "optSubFolder",
                {},
                {" ABCDEFGH.DML", " LONELY.DML\tNo corresponding DTS file", " SPARE123.DTS\tNo corresponding DML file"},
                {}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The window and brindleck-check, each a program of its own (the checker
// reads its models on a second thread), write the same document for the
// same run.
struct CheckerCase {
  // option is the window's run-mode button; all_bmps and mapped_defaults set its two report
  // checkboxes; checker_args are the matching checker options.
  const char* name;
  const char* option;
  bool all_bmps;
  bool mapped_defaults;
  std::vector<std::string> checker_args;  // before the models folder or files
};

void PrintTo(const CheckerCase& c, std::ostream* out) { *out << c.name; }

class SameAsCheckerTest : public WindowTest, public testing::WithParamInterface<CheckerCase> {};

TEST_P(SameAsCheckerTest, TheWindowSavesWhatTheCheckerWrites) {
  const CheckerCase& c = GetParam();
  // Adds a second model in sub, and a PBMP file there, so the tree cases have a subfolder model
  // and a second image format.
  temp_.Write("models/sub/ABCD1XYZ.DML", "\0fus.bmp\0elb.bmp\0wing.bmp\0"s);
  temp_.Write("models/sub/03CD1004.bmp", MakePbmp(4, 4));
  frmDML& form = LoadedForm();
  OpenModels();
  Find<QRadioButton>(c.option)->click();
  Find<QCheckBox>("optAllBmps")->setChecked(c.all_bmps);
  Find<QCheckBox>("optMappedDefaults")->setChecked(c.mapped_defaults);
  Select(kModelFiles);
  Find<QPushButton>("cmdRunReport")->click();

  // The checker reads the same program folder's lists and writes its document to "-", collected as
  // out, so the two can be compared byte for byte.
  std::vector<std::string> args = {"--lists", program_, "-o", "-"};
  args.insert(args.end(), c.checker_args.begin(), c.checker_args.end());
  if (c.option == std::string("optFile")) {
    for (const std::string& name : kModelFiles) args.push_back(models_ + "/" + name);
  } else {
    args.push_back(models_);
  }
  const ChildOutcome checker = RunChild({.program = BRINDLECK_CHECK_EXE,
                                         .args = args,
                                         .working_folder = temp_.path().string(),
                                         .output_folder = program_,
                                         .alarm_seconds = 60});
  // Exit status 2 fails the test, showing the checker's error output.
  EXPECT_NE(checker.status, 2) << checker.err;
  EXPECT_EQ(checker.out, form.ReportRtf());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SameAsCheckerTest,
    testing::Values(CheckerCase{"Files", "optFile", true, false, {}},
                    CheckerCase{"Folder", "optFolder", true, false, {"--folder"}},
                    CheckerCase{"TreeProblemsOnly", "optSubFolder", false, false, {"--problems-only", "--tree"}},
                    CheckerCase{"TreeWithMappedDefaults", "optSubFolder", true, true, {"--mapped-defaults", "--tree"}}),
    [](const testing::TestParamInfo<CheckerCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, TheReportBoxShowsTheReportColours) {
  LoadedForm();
  OpenModels();
  Find<QRadioButton>("optFile")->click();
  Select(kModelFiles);
  Find<QPushButton>("cmdRunReport")->click();

  auto* box = Find<ReportBox>("txtReport");
  // Finds the first line holding the text and reads the colour at its column; text that is not
  // found gives an invalid QColor, which fails the comparison.
  const auto colour_of = [box](const char* text) {
    for (int line = 0; line < box->LineCount(); ++line) {
      const auto column = box->LineText(line).indexOf(QString::fromLatin1(text));
      if (column >= 0) return box->ColourAt(line, static_cast<int>(column));
    }
    return QColor();
  };
  // Model names are black, Missing red, In RB.vol green and In 3dpatch.vol blue.
  EXPECT_EQ(colour_of("ABCDEFGH.DML"), QColor(0, 0, 0));
  EXPECT_EQ(colour_of("Missing"), QColor(255, 0, 0));
  EXPECT_EQ(colour_of("In RB.vol"), QColor(43, 213, 68));
  EXPECT_EQ(colour_of("In 3dpatch.vol"), QColor(0, 0, 255));
}

// --- The report box ---------------------------------------------------------------

// A report of `lines` bitmap lines under one heading, as the report writes it.
std::string LongReport(int lines) {
  // A heading line in colour 0 and then one bitmap line per index in colour 1, the form the report
  // writes, closed by the final brace.
  std::string rtf(kReportHeader);
  rtf += R"(\cf0/pack/\par)";
  for (int i = 0; i < lines; ++i) rtf += R"(\cf1      tex)" + std::to_string(i) + R"(.bmp\tab Missing\par)";
  return rtf + "}";
}

class ReportBoxTest : public testing::Test {
 protected:
  ReportBoxTest() : box_(3550 / 15.0, 720 / 15.0) {
    // Resized and shown, so layout, scrolling and mouse positions are real.
    box_.resize(337, 305);
    box_.show();
  }
  ReportBox box_;
};

TEST_F(ReportBoxTest, ShowsEveryLineOfALongReport) {
  const std::string rtf = LongReport(200'000);
  box_.ShowText(ReadRtfFlat(rtf));
  EXPECT_EQ(box_.Text(), ReadRtf(rtf).PlainText());
  ASSERT_EQ(box_.LineCount(), 200'002);  // the heading, the bitmaps, the empty line after the last
  EXPECT_EQ(box_.LineText(0), "/pack/");
  EXPECT_EQ(box_.LineText(123'457), "     tex123456.bmp\tMissing");
  EXPECT_EQ(box_.ColourAt(123'457, 5), QColor(255, 0, 0));
  EXPECT_EQ(box_.LineText(200'001), "");

  // The keyboard reaches the end, and the view follows.
  box_.setFocus();
  QTest::keyClick(&box_, Qt::Key_End, Qt::ControlModifier);
  // Ctrl+End must scroll the view near the last of 200002 lines, and Ctrl+Home back to the first.
  EXPECT_GT(box_.FirstVisibleLine(), 199'000);
  QTest::keyClick(&box_, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(box_.FirstVisibleLine(), 0);

  box_.Clear();
  EXPECT_EQ(box_.Text(), "");
  // A cleared box still has one empty line.
  EXPECT_EQ(box_.LineCount(), 1);
}

TEST_F(ReportBoxTest, TextIsSelectedWithTheMouseAndTheKeyboard) {
  box_.ShowText(ReadRtfFlat(LongReport(3)));
  const QPoint on_second_name(40, 4 + QFontMetrics(box_.font()).lineSpacing() * 2 + 2);

  // A double-click takes the name under the mouse.
  QTest::mouseDClick(box_.viewport(), Qt::LeftButton, Qt::NoModifier, on_second_name);
  EXPECT_EQ(box_.SelectedText(), "tex1.bmp");

  // Shift and the arrows extend the selection from the cursor.
  QTest::keyClick(&box_, Qt::Key_Home);
  // Home moves to the line's start, Shift+Down takes the whole line with its newline, and
  // Shift+End extends to the end of the next line.
  QTest::keyClick(&box_, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(box_.SelectedText(), "     tex1.bmp\tMissing\n");
  QTest::keyClick(&box_, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(box_.SelectedText(), "     tex1.bmp\tMissing\n     tex2.bmp\tMissing");

  QTest::keyClick(&box_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box_.SelectedText().toStdString(), box_.Text());
}

// --- The report box's font ------------------------------------------------------

// Whether text in `font` lines up in columns as drawn: runs of narrow, wide
// and report-like characters, all of one length, take one width.
bool LinesUp(const QFont& font) {
  // A font lines up when every run has the advance of eight W's; zero width is refused, so a font
  // that draws nothing does not pass.
  const QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(QStringLiteral("WWWWWWWW"));
  return width > 0 && std::all_of(kColumnRuns.begin(), kColumnRuns.end(), [&](const char* run) {
           return metrics.horizontalAdvance(QString::fromLatin1(run)) == width;
         });
}

// Whether the family draws the runs' characters itself, rather than through
// a fallback face.
bool DrawsTheRuns(const QFont& font) {
  const QFontMetricsF metrics(font);
  for (const char* run : kColumnRuns) {
    for (const char* c = run; *c != '\0'; ++c) {
      // inFont is asked of each character of each run, and one miss rejects the family.
      if (!metrics.inFont(QLatin1Char(*c))) return false;
    }
  }
  return true;
}

// The first family of this machine, in 10 points, that lines up (or does
// not, as asked) and draws the runs itself; empty when there is none.
QString FirstFamily(bool lining_up) {
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
    const QFont font(family, 10);
    // Private families are skipped; the first family in the database's order that draws the runs
    // and lines up as asked is taken.
    if (!QFontDatabase::isPrivateFamily(family) && DrawsTheRuns(font) && LinesUp(font) == lining_up) return family;
  }
  return {};
}

constexpr const char* kNoMonospace = "no font on this machine draws the report's characters all at one width";

TEST_F(WindowTest, TheReportBoxLinesUpItsColumnsIn10Points) {
  frmDML& form = LoadedForm({plane_});
  ASSERT_NE(form.ReportText(), "");
  const QFont font = Find<ReportBox>("txtReport")->font();
  EXPECT_EQ(font.pointSize(), 10);
  // When the box's font does not line up, the test skips if this machine has no family that would,
  // and otherwise fails naming both.
  if (!LinesUp(font)) {
    const QString family = FirstFamily(true);
    if (family.isEmpty()) GTEST_SKIP() << kNoMonospace;
    ADD_FAILURE() << QFontInfo(font).family().toStdString() << " does not line columns up, " << family.toStdString()
                  << " would";
  }
}

TEST(MonospaceFontTest, AProportionalFirstChoiceGivesWayToAFamilyThatLinesUp) {
  const QString proportional = FirstFamily(false);
  if (proportional.isEmpty()) GTEST_SKIP() << "every font on this machine is monospace";
  // MonospaceFont is given a proportional family and must return a 10-point font that lines up
  // whenever this machine has such a family.
  const QFont chosen = MonospaceFont(QFont(proportional, 10));
  EXPECT_EQ(chosen.pointSize(), 10);
  if (!LinesUp(chosen)) {
    const QString family = FirstFamily(true);
    if (family.isEmpty()) GTEST_SKIP() << kNoMonospace;
    ADD_FAILURE() << "chose " << QFontInfo(chosen).family().toStdString() << " for " << proportional.toStdString()
                  << ", though " << family.toStdString() << " would line up";
  }
}

TEST(MonospaceFontTest, AFirstChoiceThatLinesUpIsKept) {
  const QString family = FirstFamily(true);
  if (family.isEmpty()) GTEST_SKIP() << kNoMonospace;
  const QFont first(family, 10);
  // A first choice that already lines up must come back equal, family and size included.
  EXPECT_EQ(MonospaceFont(first), first) << family.toStdString();
}

// --- Command line and drop ------------------------------------------------------

TEST_F(WindowTest, CommandLineArgumentsMakeOneFileRunBeforeTheWindowShows) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  for (const Case& c : {Case{"no arguments", {}}, Case{"two paths and an empty one", {plane_, "", lonely_}}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh window, and in neither is it shown.
    form_.reset();
    frmDML& form = LoadedForm(c.arguments);
    EXPECT_FALSE(form.isVisible());
    if (c.arguments.empty()) {
      EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "");
      EXPECT_EQ(form.ReportRtf(), "");
      continue;
    }
    std::string summary;
    // The run uses the arguments as given, empty one included, and the expected summary for these
    // three arguments is "3 models; bitmaps: 1 missing".
    EXPECT_EQ(form.ReportRtf(), FakeRun([&](CheckContext& context, ReportWriter& report) {
                ProcessFiles(c.arguments, context, report);
              }, &summary));
    EXPECT_EQ(Find<QLabel>("lblStatus")->text().toStdString(), summary);
    EXPECT_EQ(summary, "3 models; bitmaps: 1 missing");
    const auto lines = Lines(form.ReportText());
    const auto plane_line = std::find(lines.begin(), lines.end(), " ABCDEFGH.DML");
    const auto lonely_line = std::find(lines.begin(), lines.end(), " lonely.dml");
    // The report keeps argument order: the plane model's line before the lonely one's.
    EXPECT_TRUE(plane_line < lonely_line && lonely_line != lines.end());
  }
}

TEST_F(WindowTest, DroppedFilesMakeAFileRunAndOtherDataChangesNothing) {
  frmDML& form = LoadedForm();
  // Sends a drag enter and then a drop, as the platform would, and reports whether the enter was
  // accepted.
  const auto drop = [&form](const QMimeData& data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &event);
    return enter.isAccepted();
  };

  QMimeData files;
  files.setUrls(
      {QUrl::fromLocalFile(QString::fromStdString(lonely_)), QUrl::fromLocalFile(QString::fromStdString(plane_))});
  // Dropped files are run in drop order, lonely.dml first.
  EXPECT_TRUE(drop(files));
  const std::string dropped_report = form.ReportRtf();
  EXPECT_EQ(dropped_report, FakeRun([&](CheckContext& context, ReportWriter& report) {
              ProcessFiles({lonely_, plane_}, context, report);
            }));

  QMimeData text;
  text.setText(QString::fromStdString(plane_));
  // Plain text and a web link are not local files: the text's enter is refused, and neither
  // changes the report.
  EXPECT_FALSE(drop(text));
  QMimeData web_link;
  web_link.setUrls({QUrl("https://example.org/ABCDEFGH.DML")});
  drop(web_link);
  EXPECT_EQ(form.ReportRtf(), dropped_report);
}

// --- A run under way ----------------------------------------------------------------

// Calls `on_paint` with the status line's text each time the line is drawn.
class StatusWatch final : public QObject {
 public:
  // Installs itself as the label's event filter; returning false lets every event, paints
  // included, go on to the label.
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

// A folder of six models, checked in "Check Folder" mode with the status
// shown at every look at the window.
class RunUnderWayTest : public WindowTest {
 protected:
  RunUnderWayTest() {
    // Six models naming only gone.bmp and with no DTS partners, so a full run counts 6 missing
    // bitmaps and 6 unpaired files.
    many_ = temp_.MakeFolder("many");
    for (int i = 1; i <= 6; ++i) {
      checked_paths_.push_back(temp_.Write("many/M" + std::to_string(i) + ".DML", "\0gone.bmp"s));
    }
  }

  frmDML& ShownForm() {
    frmDML& form = LoadedForm();
    // An interval of 0 lets every status change be shown at each look at the window.
    form.SetStatusInterval(std::chrono::milliseconds(0));
    EXPECT_TRUE(Find<DirectoryList>("dirDML")->SetPath(many_));
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    return form;
  }

  // The models whose "Checking" status was drawn, by number.
  std::vector<int> Checked() const {
    // Maps each painted status back to its 1-based model number, in the order the paints came.
    std::vector<int> numbers;
    for (const QString& text : painted_) {
      for (size_t i = 0; i < checked_paths_.size(); ++i) {
        if (text == QString::fromStdString("Checking " + checked_paths_[i])) numbers.push_back(static_cast<int>(i) + 1);
      }
    }
    return numbers;
  }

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
      // When model k's status is painted, Esc is posted to the focused widget, or to the form; it
      // must stop the run before model k+1, so exactly 1 to k are checked.
      if (text == QString::fromStdString("Checking " + checked_paths_[static_cast<size_t>(k) - 1])) {
        QCoreApplication::postEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      }
    });
    Find<QPushButton>("cmdRunReport")->click();

    std::vector<int> expected;
    for (int i = 1; i <= k; ++i) expected.push_back(i);
    EXPECT_EQ(Checked(), expected);
    EXPECT_FALSE(form.Running());
    // A cancelled run leaves no report, the title unchanged, Run Report enabled and Save Report
    // disabled, and Ctrl+S only says there is nothing to save.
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
    // Acts at the first paint only, while the run is under way.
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
  Find<QPushButton>("cmdRunReport")->click();

  EXPECT_EQ(enabled_during_run, std::vector<std::string>{});
  EXPECT_FALSE(second_run_started);
  // The last model's status is not drawn: no look at the window follows it.
  EXPECT_EQ(Checked(), (std::vector<int>{1, 2, 3, 4, 5}));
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
    // A model written and an activation made during the run must leave the file list at its six
    // models; it rereads only once the run has ended.
    temp_.Write("many/LATE.DML", "");
    form.Form_Activate();
    listed_during_run = files->ListCount();
  });
  Find<QPushButton>("cmdRunReport")->click();
  EXPECT_EQ(listed_during_run, 6);
  EXPECT_EQ(files->ListCount(), 7);
  EXPECT_EQ(form.ReportText().find("LATE.DML"), std::string::npos);
}

TEST_F(RunUnderWayTest, ClosingTheWindowCancelsTheRunAndThenCloses) {
  frmDML& form = ShownForm();
  StatusWatch watch(Find<QLabel>("lblStatus"), [&](const QString& text) {
    painted_.push_back(text);
    // A close posted at model 2's paint cancels the run before model 3, closes the window, and
    // empties the lists as any close does.
    if (text == QString::fromStdString("Checking " + checked_paths_[1])) QCoreApplication::postEvent(&form, new QCloseEvent);
  });
  Find<QPushButton>("cmdRunReport")->click();
  EXPECT_EQ(Checked(), (std::vector<int>{1, 2}));
  EXPECT_EQ(form.ReportRtf(), "");
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.volume_lists().strRBVol, "");
}

// --- Save Report -----------------------------------------------------------------

TEST_F(WindowTest, SaveWritesTheDocumentWhateverTheNameAndReplacesAnOlderFile) {
  frmDML& form = LoadedForm({plane_});
  const std::string target = temp_.Write("saved/report.txt", "an older file");
  dialog_.answer = QString::fromStdString(target);
  // The dialog's filter is left as preselected, so the .txt name still gets the RTF document; the
  // older file is replaced without a question since the dialog gave the name.
  Find<QPushButton>("cmdSave")->click();

  EXPECT_EQ(dialog_.offered_filters, QStringList({"All Files (*.*)", "RTF Document (*.rtf)", "Text Document (*.txt)"}));
  EXPECT_EQ(dialog_.preselected, "RTF Document (*.rtf)");
  ASSERT_FALSE(form.ReportRtf().empty());
  EXPECT_EQ(ReadWhole(target), form.ReportRtf());
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"Saved as " + target});
  EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kNone});
}

// With no report Save Report is disabled; its shortcut only says so.
TEST_F(WindowTest, SaveWithAnEmptyReportBoxOnlySaysSo) {
  frmDML& form = LoadedForm();
  dialog_.answer = QString::fromStdString(temp_.prefix() + "report.rtf");
  // Called directly, as Ctrl+S does, while the button is disabled; no dialog is asked and no file
  // is made.
  EXPECT_FALSE(Find<QPushButton>("cmdSave")->isEnabled());
  form.cmdSave_Click();  // as Ctrl+S does
  EXPECT_EQ(dialog_.times_asked, 0);
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"No Report to Save"});
  EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kExclamation});
  EXPECT_FALSE(std::filesystem::exists(temp_.prefix() + "report.rtf"));
}

// A save that writes nothing says why (none when the dialog was cancelled),
// and leaves any file there as it was.
TEST_F(WindowTest, SaveSaysWhyNothingWasWritten) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    std::vector<std::string> said;
  };
  LoadedForm({plane_});
  const std::string plane_bytes = ReadWhole(plane_);
  const std::string missing = temp_.prefix() + "gone/report.rtf";
  const std::vector<Case> cases = {
      {"cancelled", std::nullopt, {}},
      {"folder missing", missing, {missing + ": No such file or directory; not saved"}},
      {"a model the run read", plane_, {plane_ + ": is an input of a run of this window; not overwritten"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.texts.clear();
    messages_.icons.clear();
    // No answer stands for a cancelled dialog, which must say nothing; a missing folder and a
    // model the run read are refused with a critical message.
    dialog_.answer = c.answer ? std::optional<QString>(QString::fromStdString(*c.answer)) : std::nullopt;
    Find<QPushButton>("cmdSave")->click();
    EXPECT_EQ(messages_.texts, c.said);
    if (!c.said.empty()) {
      EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kCritical});
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(ReadWhole(plane_), plane_bytes);
}

// The text filter, or a ".txt" name under "All Files", saves the text the
// checker prints (tabs, no colour); any other choice the RTF.
TEST_F(WindowTest, SaveWritesPlainTextWhenTextIsChosen) {
  struct Case {
    const char* name;
    const char* file;
    const char* filter;
    bool text;
  };
  frmDML& form = LoadedForm({plane_});
  const std::string text = ReadRtf(form.ReportRtf()).PlainText();
  ASSERT_NE(text.find('\t'), std::string::npos);
  for (const Case& c : {Case{"the text filter", "a", "Text Document (*.txt)", true},
                        Case{"a .txt name under All Files", "b.TXT", "All Files (*.*)", true},
                        Case{"another name under All Files", "c.doc", "All Files (*.*)", false},
                        Case{"a .txt name under the RTF filter", "d.txt", "RTF Document (*.rtf)", false}}) {
    SCOPED_TRACE(c.name);
    dialog_.answer = QString::fromStdString(temp_.prefix() + c.file);
    dialog_.answer_filter = QString::fromLatin1(c.filter);
    Find<QPushButton>("cmdSave")->click();
    // Only "a" has no extension, so it gains ".txt" from the text filter; b.TXT counts as a text
    // name despite its case.
    const std::string saved_as = temp_.prefix() + c.file + (std::string(c.file) == "a" ? ".txt" : "");
    EXPECT_EQ(ReadWhole(saved_as), c.text ? text : form.ReportRtf());
  }
}

TEST(WindowCommandLineTest, HelpAndVersionAreOptionsUntilADoubleDash) {
  using Request = WindowCommandLine::Request;
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> paths;
  } cases[] = {
      {"nothing", {}, Request::kRun, {}},
      {"model files", {"a.DML", "", "b.DML"}, Request::kRun, {"a.DML", "", "b.DML"}},
      {"--help", {"a.DML", "--help"}, Request::kHelp, {}},
      {"-h", {"-h"}, Request::kHelp, {}},
      {"--version", {"--version"}, Request::kVersion, {}},
      {"-V", {"-V", "a.DML"}, Request::kVersion, {}},
      {"a model named --help after --", {"--", "--help", "-V"}, Request::kRun, {"--help", "-V"}},
  };
  // Before "--", --help or -h and --version or -V win over any model paths and leave no paths;
  // after it every argument is a path, empty ones kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowCommandLine parsed = ParseWindowArguments(c.arguments);
    EXPECT_EQ(parsed.request, c.request);
    EXPECT_EQ(parsed.paths, c.paths);
  }
}

// Help and version print and exit without a window, or a display.
TEST(WindowCommandLineTest, TheProgramPrintsHelpAndVersionWithoutAWindow) {
  TempFolder output;
  // The platform and display variables are emptied, so a window could not open; each child is
  // stopped after 30 seconds.
  const ChildOutcome help = RunChild({.program = BRINDLECK_WINDOW_EXE,
                                      .args = {"--help"},
                                      .working_folder = output.path().string(),
                                      .output_folder = output.path().string(),
                                      .environment = {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="},
                                      .alarm_seconds = 30});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, WindowHelpText());
  const ChildOutcome version = RunChild({.program = BRINDLECK_WINDOW_EXE,
                                         .args = {"-V"},
                                         .working_folder = output.path().string(),
                                         .output_folder = output.path().string(),
                                         .environment = {"QT_QPA_PLATFORM=", "DISPLAY="},
                                         .alarm_seconds = 30});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("brindleck v")) << version.out;
}

TEST(SaveNameTest, TheChosenFiltersExtensionIsAddedToANameWithoutOne) {
  const QString rtf = "RTF Document (*.rtf)";
  const QString text = "Text Document (*.txt)";
  const QString any = "All Files (*.*)";
  const struct {
    const char* name;
    QString chosen;
    QString filter;
    QString saved;
  } cases[] = {
      {"no extension, RTF chosen", "/r/myreport", rtf, "/r/myreport.rtf"},
      {"no extension, Text chosen", "/r/myreport", text, "/r/myreport.txt"},
      {"no extension, All Files chosen", "/r/myreport", any, "/r/myreport"},
      {"an extension of its own", "/r/my.report", rtf, "/r/my.report"},
      {"another filter's extension", "/r/report.txt", rtf, "/r/report.txt"},
      {"a dot in the folder only", "/r/v1.2/report", rtf, "/r/v1.2/report.rtf"},
      {"a dot at the start only", "/r/.report", rtf, "/r/.report.rtf"},
      {"a dot at the end", "/r/report.", rtf, "/r/report.rtf"},
  };
  // An extension is added only when the last name part has none: a dot in a folder or a leading
  // dot does not count, and a trailing dot gives "report.rtf", not "report..rtf". All Files adds
  // nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SaveFileName(c.chosen, c.filter), c.saved);
  }
  EXPECT_EQ(FilterExtension(rtf), ".rtf");
  EXPECT_EQ(FilterExtension(any), "");
}

TEST(SaveNameTest, TheSavedPathIsCleanAndAbsolute) {
  const struct {
    const char* name;
    QString path;
    QString clean;
  } cases[] = {
      {"a folder and back", "/home/m/shots/../big.rtf", "/home/m/big.rtf"},
      {"doubled and dotted", "/home//m/./big.rtf", "/home/m/big.rtf"},
      {"relative", "shots/../big.rtf", "/home/modder/pack/big.rtf"},
      {"already clean", "/big.rtf", "/big.rtf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A relative path is resolved against the given folder, and ".." and "." parts and doubled
    // slashes are removed.
    EXPECT_EQ(CleanAbsolutePath(c.path, "/home/modder/pack"), c.clean);
  }
}

TEST(SaveDialogTest, AsksBeforeReplacingAndAddsTheChosenFiltersExtension) {
  TempFolder folder;
  QFileDialog dialog;
  const QStringList filters = {"All Files (*.*)", "RTF Document (*.rtf)", "Text Document (*.txt)"};
  // The dialog saves, keeps asking before replacing, opens in the given folder with the RTF filter
  // chosen, and its default suffix follows each filter chosen, empty for All Files.
  PrepareSaveDialog(dialog, SaveRequest{filters, filters[1], QString::fromStdString(folder.path().string())});
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.path().string());
  EXPECT_EQ(dialog.selectedNameFilter(), filters[1]);
  EXPECT_EQ(dialog.defaultSuffix(), "rtf");
  emit dialog.filterSelected(filters[2]);
  EXPECT_EQ(dialog.defaultSuffix(), "txt");
  emit dialog.filterSelected(filters[0]);
  EXPECT_EQ(dialog.defaultSuffix(), "");
}

TEST_F(WindowTest, SaveAddsTheExtensionShowsTheCleanPathAndOpensWhereTheLastSaveWent) {
  frmDML& form = LoadedForm({plane_});
  const std::string shots = temp_.MakeFolder("shots");
  dialog_.answer = QString::fromStdString(shots + "/../myreport");
  Find<QPushButton>("cmdSave")->click();
  // An empty folder on the first save leaves the starting folder to the platform.
  EXPECT_EQ(dialog_.folder, "");  // the platform's choice at first
  EXPECT_EQ(ReadWhole(temp_.prefix() + "myreport.rtf"), form.ReportRtf());
  EXPECT_FALSE(std::filesystem::exists(temp_.prefix() + "myreport"));
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"Saved as " + temp_.prefix() + "myreport.rtf"});

  dialog_.answer = QString::fromStdString(shots + "/plain");
  dialog_.answer_filter = "Text Document (*.txt)";
  Find<QPushButton>("cmdSave")->click();
  // The next save opens where the last file went: shots/../myreport cleaned to the temp folder,
  // then shots/ after plain.txt.
  EXPECT_EQ(dialog_.folder.toStdString(), temp_.prefix());
  EXPECT_EQ(ReadWhole(shots + "/plain.txt"), ReadRtf(form.ReportRtf()).PlainText());
  Find<QPushButton>("cmdSave")->click();
  EXPECT_EQ(dialog_.folder.toStdString(), shots + "/");
}

TEST_F(WindowTest, AFileTheExtensionLeadsToIsReplacedOnlyWhenTheUserAgrees) {
  frmDML& form = LoadedForm({plane_});
  const std::string existing = temp_.Write("saved/report.rtf", "an older report");
  dialog_.answer = QString::fromStdString(temp_.prefix() + "saved/report");
  // The name typed has no extension; adding ".rtf" leads to an existing file the dialog was never
  // asked about, so the window asks itself, and a refusal leaves the older file and says nothing.
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "agreed" : "refused");
    messages_.texts.clear();
    messages_.questions.clear();
    messages_.answer_yes = agree;
    Find<QPushButton>("cmdSave")->click();
    EXPECT_EQ(messages_.questions,
              std::vector<std::string>{existing + " already exists.\nDo you want to replace it?"});
    EXPECT_EQ(ReadWhole(existing), agree ? form.ReportRtf() : "an older report");
    EXPECT_EQ(messages_.texts, agree ? std::vector<std::string>{"Saved as " + existing} : std::vector<std::string>{});
  }
  // A name the dialog itself gave: it has asked already.
  messages_.questions.clear();
  dialog_.answer = QString::fromStdString(existing);
  Find<QPushButton>("cmdSave")->click();
  // A full name from the dialog means the dialog has asked already, so no second question comes.
  EXPECT_EQ(messages_.questions, std::vector<std::string>{});
}

}  // namespace
