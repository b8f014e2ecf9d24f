// The window frmDML: the three linked lists, the run mode, the report
// options, Run Report and Save Report, the status line and the report box.
// It is the surface that the checks and the report write to.
#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "model_check.h"
#include "report_document.h"
#include "window_dialogs.h"
#include "window_surface.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMimeData;
class QPushButton;
class QRadioButton;
class DirectoryList;
class FileList;
class ReportBox;

class frmDML final : public QWidget, public WindowSurface {
  Q_OBJECT

 public:
  frmDML(SaveDialog& save_dialog, MessageBoxes& message_boxes, QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(frmDML)

  // Start-up: reads the list files (VolumeListFolder of `program_folder`),
  // then makes one file run over `arguments` when there are any. False when
  // a list file could not be read; the message has then been shown and the
  // window must not be.
  bool Form_Load(const std::string& program_folder, const std::vector<std::string>& arguments);
  // Closing: empties the two list texts.
  void Form_Unload();
  // A drop: the local files of the data, in order, as one file run. Data
  // that gives no list of files changes nothing.
  void Form_OLEDragDrop(const QMimeData* data);

  // A file run over `strPath`, each element one model file path.
  void ProcessFiles(const std::vector<std::string>& strPath);

  const VolumeLists& volume_lists() const { return lists_; }

  // WindowSurface
  void SetStatus(std::string_view text) override;
  void ClearStatus() override;
  void ClearReport() override;
  void SetReportRtf(std::string rtf) override;
  std::string ReportText() const override;
  const std::string& ReportRtf() const override;
  int16_t AllBmpsValue() const override;
  int16_t MappedDefaultsValue() const override;
  std::string FileListPath() const override;
  void ShowMessage(std::string_view text, bool exclamation) override;

 public slots:
  void cmdRunReport_Click();
  void cmdSave_Click();
  void drvDML_Change();
  void dirDML_Change();
  void dirDML_Opened();
  void optFile_Click();
  void optFolder_Click();
  void optSubFolder_Click();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Twips to pixels at the screen's logical resolution.
  int Twips(int twips) const;
  void Place(QWidget* control, int left, int top, int width, int height) const;

  void createWindow();
  void createDriveList();
  void createRunModeOptions();
  void createButtons();
  void createStatusLine();
  void createReportBox();
  void createFileList();
  void createDirectoryList();
  void createReportOptions();
  void createVersionLabel();
  void FitCaptions();
  void connectControls();
  void OpenWorkingFolder();
  // Shows `drive` in the drive list without its Change.
  void ShowDrive(const std::string& drive);

  // Accepts a drag carrying files, so that the drop can reach the window.
  void Form_OLEDragOver(QDragEnterEvent* event);

  SaveDialog& save_dialog_;
  MessageBoxes& message_boxes_;
  PosixFileSystem fs_;
  VolumeLists lists_;
  ReportDocument report_{*this};
  std::vector<std::string> drives_;
  // The folder last opened on each drive in this session.
  std::map<std::string, std::string> last_folder_;

  QComboBox* drvDML = nullptr;
  QRadioButton* optFolder = nullptr;
  QRadioButton* optFile = nullptr;
  QRadioButton* optSubFolder = nullptr;
  QPushButton* cmdRunReport = nullptr;
  QPushButton* cmdSave = nullptr;
  QLabel* lblStatus = nullptr;
  ReportBox* txtReport = nullptr;
  FileList* filDML = nullptr;
  DirectoryList* dirDML = nullptr;
  QCheckBox* optAllBmps = nullptr;
  QCheckBox* optMappedDefaults = nullptr;
  QLabel* lblVersion = nullptr;
};
