// The window's tests' own world: a program folder with its list files, a
// models folder, and the window made over fake dialogs; a run the window
// starts is waited for where a test needs its end.
#pragma once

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
#include "main_window/window_placement.h"
#include "model_check/model_check.h"
#include "tests/rtf_reader/rtf_reader.h"
#include "report/run_summary.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"

#include "tests/window_test_support.h"

using namespace std::string_literals;



inline constexpr std::string_view kRBVol = ",,tail.bmp,,";
inline constexpr std::string_view kPatchVol = ",,wheel.bmp,,";

// The model files of the models folder, in the file list's order.
inline const std::vector<std::string> kModelFiles = {"ABCDEFGH.DML", "lonely.dml"};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool HasLine(const std::string& text, const std::string& line) {
  const auto lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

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

  // Loaded, with the run of `arguments` (if any) ended.
  frmDML& LoadedForm(const std::vector<std::string>& arguments = {}) {
    EXPECT_TRUE(Form().Form_Load(program_, arguments));
    WaitForRun(*form_);
    return *form_;
  }

  // Run Report clicked, and its run ended.
  void ClickRunReport() {
    Find<QPushButton>("cmdRunReport")->click();
    WaitForRun(Form());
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

  // The document the same run gives through a fake surface, and the line
  // of its counts when asked; the file list shows `file_list_path`, or the
  // models folder.
  std::string FakeRun(const std::function<void(CheckContext&, ReportWriter&)>& run,
                      std::string* summary = nullptr) const {
    FakeSurface surface;
    PosixFileSystem fs;
    VolumeLists lists{std::string(kRBVol), std::string(kPatchVol)};
    CheckContext context(lists, fs, surface, surface);
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    run(context, report);
    if (summary != nullptr) *summary = SummaryLine(report.summary());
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
