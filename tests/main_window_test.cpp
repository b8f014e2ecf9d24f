// The window, offscreen: its start, its lists and options, the runs it makes
// and what it saves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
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

#include "main_window/folder_lists.h"
#include "main_window/frm_dml.h"
#include "main_window/report_box.h"
#include "model_check/model_check.h"
#include "report/report_document.h"
#include "report/rtf_reader.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"
#include "tests/window_test_support.h"

namespace {

using namespace std::string_literals;

constexpr std::string_view kRBVol = ",,tail.bmp,,";
constexpr std::string_view kPatchVol = ",,wheel.bmp,,";

// The model files of the models folder, in the file list's order.
const std::vector<std::string> kModelFiles = {"ABCDEFGH.DML", "lonely.dml"};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  const auto lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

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
    if (!form_) form_ = std::make_unique<frmDML>(dialog_, messages_);
    return *form_;
  }

  frmDML& LoadedForm(const std::vector<std::string>& arguments = {}) {
    EXPECT_TRUE(Form().Form_Load(program_, arguments));
    return *form_;
  }

  template <class Control>
  Control* Find(const char* name) {
    auto* control = Form().findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  void OpenModels() { ASSERT_TRUE(Find<DirectoryList>("dirDML")->SetPath(models_)); }

  void Select(const std::vector<std::string>& names) {
    auto* files = Find<FileList>("filDML");
    files->clearSelection();
    for (const std::string& name : names) {
      const auto found = files->findItems(QString::fromStdString(name), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << name;
      found.front()->setSelected(true);
    }
  }

  // The document the same run gives through a fake surface.
  std::string FakeRun(const std::function<void(CheckContext&, ReportWriter&)>& run) const {
    FakeSurface surface;
    surface.file_list_path = models_;
    PosixFileSystem fs;
    VolumeLists lists{std::string(kRBVol), std::string(kPatchVol)};
    CheckContext context(lists, fs, surface, surface);
    ReportDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    run(context, report);
    return surface.report_rtf;
  }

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
  const ScopedWorkingFolder here(models_);
  frmDML& form = LoadedForm();
  EXPECT_EQ(form.windowTitle(), "Brindleck");
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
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

  const QStringList expected = {"optFolder", "cmdRunReport", "cmdSave",           "txtReport", "filDML",
                                "dirDML",    "optAllBmps",   "optMappedDefaults", "drvDML"};
  QStringList visited;
  for (int step = 0; step < expected.size(); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
  }
  EXPECT_EQ(visited, expected);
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

// --- The linked lists and the run mode ----------------------------------------

TEST_F(WindowTest, OpeningAFolderBringsItsModelFilesAndAHighlightChangesNothing) {
  LoadedForm();
  auto* folders = Find<DirectoryList>("dirDML");
  auto* files = Find<FileList>("filDML");
  ASSERT_TRUE(folders->SetPath(temp_.path().string()));
  EXPECT_EQ(files->Path(), temp_.path().string());

  const auto found = folders->findItems("models", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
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

TEST_F(WindowTest, ChoosingADriveMovesTheListsUnlessTheDriveCannotBeRead) {
  LoadedForm();
  OpenModels();
  auto* drives = Find<QComboBox>("drvDML");
  drives->addItem("unreadable", Bytes(temp_.prefix() + "no such drive"));
  drives->addItem("readable", Bytes(temp_.prefix() + "models/sub"));

  drives->setCurrentIndex(drives->count() - 2);
  emit drives->activated(drives->count() - 2);
  EXPECT_EQ(Find<DirectoryList>("dirDML")->Path(), models_);
  EXPECT_EQ(Find<FileList>("filDML")->Path(), models_);
  EXPECT_EQ(drives->currentText(), "unreadable");

  drives->setCurrentIndex(drives->count() - 1);
  emit drives->activated(drives->count() - 1);
  EXPECT_EQ(Find<DirectoryList>("dirDML")->Path(), temp_.prefix() + "models/sub");
  EXPECT_EQ(Find<FileList>("filDML")->Path(), temp_.prefix() + "models/sub");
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
  EXPECT_EQ(MountRoots(mounts), (std::vector<std::string>{"/", "/home", "/media/My Models", "/scratch"}));

  const std::vector<std::string> drives = {"/", "/home", "/home/x"};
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

struct RunCase {
  const char* name;
  const char* option;
  std::vector<std::string> selected;  // in the order the user picks them
  std::vector<std::string> shown;     // lines the report box shows (a colour
                                      // word takes the space after it)
  std::vector<std::string> not_shown;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RunReportTest : public WindowTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunReportTest, ShowsTheReportOfTheModeAndEmptiesTheStatusLine) {
  const RunCase& c = GetParam();
  frmDML& form = LoadedForm();
  OpenModels();
  Find<QRadioButton>(c.option)->click();
  Select(c.selected);
  Find<QPushButton>("cmdRunReport")->click();

  const std::string text = form.ReportText();
  for (const std::string& line : c.shown) EXPECT_TRUE(HasLine(text, line)) << line << "\nin:\n" << text;
  for (const std::string& line : c.not_shown) EXPECT_FALSE(HasLine(text, line)) << line << "\nin:\n" << text;
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "");

  // Byte for byte what the report library gives for the same run.
  std::string expected;
  if (c.option == std::string("optFile")) {
    std::vector<std::string> in_list_order;
    for (const std::string& name : kModelFiles) {
      if (std::find(c.selected.begin(), c.selected.end(), name) != c.selected.end()) in_list_order.push_back(name);
    }
    expected = FakeRun([&](CheckContext& context, ReportWriter& report) {
      ProcessSelectedFiles(models_, in_list_order, context, report);
    });
  } else {
    const bool with_subfolders = c.option == std::string("optSubFolder");
    expected = FakeRun([&](CheckContext& context, ReportWriter& report) {
      ProcessFolder(models_, with_subfolders, context, report);
    });
  }
  EXPECT_EQ(form.ReportRtf(), expected);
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
        RunCase{"CheckFileWithNothingSelected",
                "optFile",
                {},
                {"Selected Files:", "Congratulations - a clean bill of health"},
                {" ABCDEFGH.DML", "No DE3D Model Files found"}},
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
  temp_.Write("models/sub/ABCD1XYZ.DML", "\0fus.bmp\0elb.bmp\0wing.bmp\0"s);
  temp_.Write("models/sub/03CD1004.bmp", MakePbmp(4, 4));
  frmDML& form = LoadedForm();
  OpenModels();
  Find<QRadioButton>(c.option)->click();
  Find<QCheckBox>("optAllBmps")->setChecked(c.all_bmps);
  Find<QCheckBox>("optMappedDefaults")->setChecked(c.mapped_defaults);
  Select(kModelFiles);
  Find<QPushButton>("cmdRunReport")->click();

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
  const auto colour_of = [box](const char* text) {
    const QTextCursor found = box->document()->find(QString::fromLatin1(text), 0, QTextDocument::FindCaseSensitively);
    return found.isNull() ? QColor() : found.charFormat().foreground().color();
  };
  EXPECT_EQ(colour_of("ABCDEFGH.DML"), QColor(0, 0, 0));
  EXPECT_EQ(colour_of("Missing"), QColor(255, 0, 0));
  EXPECT_EQ(colour_of("In RB.vol"), QColor(43, 213, 68));
  EXPECT_EQ(colour_of("In 3dpatch.vol"), QColor(0, 0, 255));
}

// --- The report box's font ------------------------------------------------------

// Whether text in `font` lines up in columns as drawn: runs of narrow, wide
// and report-like characters, all of one length, take one width.
bool LinesUp(const QFont& font) {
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
    if (!QFontDatabase::isPrivateFamily(family) && DrawsTheRuns(font) && LinesUp(font) == lining_up) return family;
  }
  return {};
}

constexpr const char* kNoMonospace = "no font on this machine draws the report's characters all at one width";

TEST_F(WindowTest, TheReportBoxLinesUpItsColumnsIn10Points) {
  frmDML& form = LoadedForm({plane_});
  ASSERT_NE(form.ReportText(), "");
  const QFont font = Find<ReportBox>("txtReport")->document()->defaultFont();
  EXPECT_EQ(font.pointSize(), 10);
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
    form_.reset();
    frmDML& form = LoadedForm(c.arguments);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "");
    if (c.arguments.empty()) {
      EXPECT_EQ(form.ReportRtf(), "");
      continue;
    }
    EXPECT_EQ(form.ReportRtf(), FakeRun([&](CheckContext& context, ReportWriter& report) {
                ProcessFiles(c.arguments, context, report);
              }));
    const auto lines = Lines(form.ReportText());
    const auto plane_line = std::find(lines.begin(), lines.end(), " ABCDEFGH.DML");
    const auto lonely_line = std::find(lines.begin(), lines.end(), " lonely.dml");
    EXPECT_TRUE(plane_line < lonely_line && lonely_line != lines.end());
  }
}

TEST_F(WindowTest, DroppedFilesMakeAFileRunAndOtherDataChangesNothing) {
  frmDML& form = LoadedForm();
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
  EXPECT_TRUE(drop(files));
  const std::string dropped_report = form.ReportRtf();
  EXPECT_EQ(dropped_report, FakeRun([&](CheckContext& context, ReportWriter& report) {
              ProcessFiles({lonely_, plane_}, context, report);
            }));

  QMimeData text;
  text.setText(QString::fromStdString(plane_));
  EXPECT_FALSE(drop(text));
  QMimeData web_link;
  web_link.setUrls({QUrl("https://example.org/ABCDEFGH.DML")});
  drop(web_link);
  EXPECT_EQ(form.ReportRtf(), dropped_report);
}

// --- Save Report -----------------------------------------------------------------

TEST_F(WindowTest, SaveWritesTheDocumentWhateverTheNameAndReplacesAnOlderFile) {
  frmDML& form = LoadedForm({plane_});
  const std::string target = temp_.Write("saved/report.txt", "an older file");
  dialog_.answer = QString::fromStdString(target);
  Find<QPushButton>("cmdSave")->click();

  EXPECT_EQ(dialog_.offered_filters, QStringList({"All Files (*.*)", "RTF Document (*.rtf)", "Text Document (*.txt)"}));
  EXPECT_EQ(dialog_.preselected, "RTF Document (*.rtf)");
  ASSERT_FALSE(form.ReportRtf().empty());
  EXPECT_EQ(ReadWhole(target), form.ReportRtf());
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"Saved as " + target});
  EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kNone});
}

TEST_F(WindowTest, SaveWithAnEmptyReportBoxOnlySaysSo) {
  LoadedForm();
  dialog_.answer = QString::fromStdString(temp_.prefix() + "report.rtf");
  Find<QPushButton>("cmdSave")->click();
  EXPECT_EQ(dialog_.times_asked, 0);
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"No Report to Save"});
  EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kExclamation});
  EXPECT_FALSE(std::filesystem::exists(temp_.prefix() + "report.rtf"));
}

TEST_F(WindowTest, SaveEndsQuietlyWhenCancelledOrWhenTheFileCannotBeWritten) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
  };
  LoadedForm({plane_});
  for (const Case& c : {Case{"cancelled", std::nullopt}, Case{"folder missing", temp_.prefix() + "gone/report.rtf"}}) {
    SCOPED_TRACE(c.name);
    dialog_.answer = c.answer ? std::optional<QString>(QString::fromStdString(*c.answer)) : std::nullopt;
    Find<QPushButton>("cmdSave")->click();
    EXPECT_EQ(messages_.texts, std::vector<std::string>{});
    if (c.answer) {
      EXPECT_FALSE(std::filesystem::exists(*c.answer));
    }
  }
}

}  // namespace
