// The window frmDML: the three linked lists, the run mode, the report
// options, Run Report and Save Report, the status line and the report box.
// It shows a run's status, gives its report options and shows its report.
#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "main_window/window_dialogs.h"
#include "model_check/file_system.h"
#include "model_check/run_roles.h"
#include "model_check/volume_lists.h"
#include "report/report_document.h"
#include "report/report_writer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMimeData;
class QPushButton;
class QRadioButton;
class DirectoryList;
class FileList;
class ReportBox;

class frmDML final : public QWidget, public StatusLine, public ReportOptions, public ReportView {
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

  // StatusLine: lblStatus, repainted at once.
  void SetStatus(std::string_view text) override;
  void ClearStatus() override;
  // ReportOptions: the check boxes and the file list's folder.
  int16_t AllBmpsValue() const override;
  int16_t MappedDefaultsValue() const override;
  std::string FileListPath() const override;
  // ReportView: txtReport.
  void ClearReport() override;
  void SetReportRtf(std::string rtf) override;

  // txtReport: the plain text it shows, and the RTF document it was last
  // given (empty when none).
  std::string ReportText() const;
  const std::string& ReportRtf() const;
  // A message box titled "Brindleck" with an OK button.
  void ShowMessage(std::string_view text, bool exclamation);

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
  ReportDocument document_{*this};
  ReportWriter report_{*this, *this, {&document_}};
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
