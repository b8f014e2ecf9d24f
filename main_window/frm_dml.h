// The window frmDML: the three linked lists, the run mode, the report
// options, Run Report and Save Report, the status line and the report box.
// It shows a run's status, gives its report options and shows its report.
//
// A run goes on a thread of its own (its model files read ahead on another),
// and the window stays responsive: the run's status shows once every status
// interval, its report reaches the box in pieces as it grows, Esc and
// closing the window call it off (an atomic flag, asked between models and
// folders). Everything that would start another run or change this one's
// inputs is disabled or refused until it ends.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "main_window/details_dialog.h"
#include "main_window/report_box.h"
#include "main_window/window_dialogs.h"
#include "platform/file_system.h"
#include "platform/worker.h"
#include "model_check/model_scan.h"
#include "model_check/run_roles.h"
#include "model_check/volume_lists.h"
#include "report/shown_report.h"
#include "report/report_writer.h"
#include "runs/run.h"
#include "runs/report_freshness.h"
#include "runs/report_save.h"
#include "runs/run_handoff.h"
#include "runs/shown_run.h"

class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QMimeData;
class QPushButton;
class QRadioButton;
class QTimer;
class DirectoryList;
class ReportNavigation;
class StaleReport;
class FileList;
class WindowGoneWatch;
class BoxFeed;
class WindowMend;

class frmDML final : public QWidget, public ReportBoxDetails, private ShownRunEvents {
  Q_OBJECT

 public:
  frmDML(SaveDialog& save_dialog, MessageBoxes& message_boxes, QWidget* parent = nullptr);
  ~frmDML() override;
  Q_DISABLE_COPY_MOVE(frmDML)

  // Start-up: reads the list files (VolumeListFolder of `program_folder`),
  // then starts one file run over `arguments` when there are any. False
  // when a list file could not be read; the message has then been shown and
  // the window must not be.
  bool Form_Load(const std::string& program_folder, const std::vector<std::string>& arguments);
  // Asked before the window closes: false while a run is under way, which
  // is then called off and the window closed once it has ended.
  bool Form_QueryUnload();
  // Closing: empties the two list texts.
  void Form_Unload();
  // The window became the active one: the lists are brought up to date.
  void Form_Activate();
  // A drop: the local files of the data, in order, as one file run. Data
  // that gives no list of files changes nothing.
  void Form_OLEDragDrop(const QMimeData* data);

  // Starts a file run over `strPath`, each element one model file path.
  void ProcessFiles(const std::vector<std::string>& strPath);

  // Whether a run is under way; RunEnded tells when it is no longer.
  bool Running() const { return running_; }
  // Whether Save Report is writing a report; it holds the inputs as a run
  // does, and the report shown stays as it is, until SaveEnded.
  bool Saving() const { return save_->Busy(); }
  // How often a run's latest status shows and its report's new lines reach
  // the box; 50 ms unless set.
  void SetStatusInterval(std::chrono::milliseconds interval) { status_interval_ = interval; }
  // Called on the run's thread at each of the run's looks (before each
  // model and each folder), before it asks whether it was called off; for
  // holding a run at a known step. Set before the run starts.
  void SetRunStep(std::function<void()> step) { session_.SetStep(std::move(step)); }

  const VolumeLists& volume_lists() const { return lists_; }

  // The most bytes of bitmap names one model may give a run; past it the
  // run shows no report. 1 GiB unless set.
  void SetModelNamesLimit(uint64_t bytes) { session_.SetModelNamesLimit(bytes); }
  // A sink fed every run's lines beside the report box; it must outlive the
  // window's runs.
  void AddReportSink(ReportSink& sink) { extra_sinks_.push_back(&sink); }
  // What Open Folder of the details dialog opens URLs with; the desktop's
  // own unless set. It must outlive the window.
  void SetUrlOpener(UrlOpener& opener) { url_opener_ = &opener; }
  // The facts of the report box's bitmap and model lines.
  const LineDetailsKeeper& line_details() const { return session_.line_details(); }
  // Whether a line's facts are being found, or its file read, for its
  // tooltip or details, off the window's thread; they say "looking…"
  // meanwhile.
  bool FindingFacts() const { return session_.FindingFacts() || line_files_.Reading(); }

  // ReportBoxDetails: a bitmap line's tooltip, a bitmap or model line's
  // explanation.
  QString ToolTip(int line) const override;
  QString Description(int line) const override;

  // Empties txtReport and drops the report and the facts of its lines.
  void ClearReport();

  // txtReport: the plain text it shows, and the RTF document of the report
  // shown, rendered from its lines (empty when none).
  std::string ReportText() const;
  std::string ReportRtf() const;
  // A message box titled "Brindleck" with an OK button.
  void ShowMessage(std::string_view text, bool exclamation);

  // The mend's commands (the Mend button's menu); nullptr in a build
  // without the mend.
  WindowMend* mend() const { return mend_; }

 signals:
  // A run has ended, its report shown (or not) and the inputs given back.
  void RunEnded();
  // Save Report has written its report, or not, and said so.
  void SaveEnded();

 public slots:
  // Esc: calls a run off.
  void CancelRun();
  void cmdRunReport_Click();
  void cmdSave_Click();
  // A double-click or Enter on a line of the report box: the details of a
  // bitmap or model line in a dialog of their own.
  void txtReport_DblClick(int line);
  void drvDML_Change();
  void dirDML_Change();
  void dirDML_Opened();
  // The open folder changed on disk, or may have: the directory list and
  // the file list show it again as it is now, keeping what is highlighted
  // and selected; when it has gone, the nearest folder above it opens. Put
  // off until a run under way has ended.
  void RefreshLists();
  void optFile_Click();
  void optFolder_Click();
  void optSubFolder_Click();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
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
  void createMend();
  // Whether the mend is at work, and telling it the report shown changed.
  bool MendBusy() const;
  void MendReportChanged();
  void FitCaptions();
  void createStatusTimer();
  void createFolderWatch();
  void connectControls();
  void createShortcuts();
  void createTabOrder();
  void createFocusRing();
  void OpenWorkingFolder();
  // Shows `drive` in the drive list without its Change.
  void ShowDrive(const std::string& drive);

  // Accepts a drag carrying files, so that the drop can reach the window.
  void Form_OLEDragOver(QDragEnterEvent* event);
  void Form_Resize();
  // Moves the window in when its frame reaches past the screen's free area.
  void KeepWindowOnScreen();
  void OpenAtStartPlace();
  QMargins FrameMargins() const;

  // Starts one run of `target` with the inputs held: no second run can
  // start and no control that chooses this one's inputs takes input until
  // it ends (EndRun). After it the status line gives the run's counts, or
  // "Run cancelled". A run that ran out of memory, passed the names limit or
  // could not read every file for want of a resource shows no report, says
  // why in a message box and on the status line. `after_finished` is called
  // when the run went to its end with a report.
  void MakeRun(RunTarget target, std::function<void()> after_finished);
  // On the window's thread, once the run's thread has ended.
  void EndRun();
  // The run's latest status on the status line, when it has a new one.
  void ShowRunStatus();
  // Disables (or gives back) every control that starts a run or chooses
  // its inputs, restoring their states and the focus afterwards.
  void HoldInputs(bool hold);
  void UpdateSaveButton();
  void ShowStatusNow(const QString& text);
  // ShownRunEvents, on the session's workers: each hands on to the
  // window's thread.
  void RunOver() override;
  void FactsReady() override;
  // On the window's thread, once a line's facts are found.
  void FactsFound();
  // Drops the last run's facts, and a details dialog waiting for them.
  void ForgetFacts();
  // Gives the details dialog its line's facts, once found.
  void FillDetails(BitmapDetailsDialog& dialog, ReportLineDetails details);
  void ShowFolderInTitle();
  void ShowFilesInTitle(size_t count);
  // What the controls choose now.
  WindowChoices ControlChoices() const;
  void InputsChanged();

  SaveDialog& save_dialog_;
  MessageBoxes& message_boxes_;
  NativeFileSystem fs_;  // the machine's own disk, the seam this program chooses
  // The files behind the box's bitmap lines, read off the window's thread.
  mutable LineFiles line_files_{fs_};
  VolumeLists lists_;
  // The report as its lines, for the box and for saving.
  ShownReport shown_report_;
  // The box's sink of the run under way.
  std::unique_ptr<BoxFeed> box_feed_;
  // The run shown, or under way: it goes before what its run feeds.
  mutable ShownRun session_{lists_, fs_, *this};
  // The details dialog waiting for the facts of its line.
  QPointer<BitmapDetailsDialog> details_dialog_;
  int details_line_ = -1;
  std::vector<ReportSink*> extra_sinks_;
  QtUrlOpener desktop_url_opener_;
  UrlOpener* url_opener_ = &desktop_url_opener_;
  std::vector<std::string> drives_;
  // The folder last opened on each drive in this session.
  std::map<std::string, std::string> last_folder_;

  bool running_ = false;
  bool close_requested_ = false;  // the window closes once the run has ended
  std::chrono::milliseconds status_interval_{50};
  QTimer* status_timer_ = nullptr;
  std::unique_ptr<WindowGoneWatch> gone_watch_;
  std::function<void()> after_run_;
  // What followed the end of the shown report's run: the mend runs it again
  // (what it checked, the session keeps).
  std::function<void()> shown_after_;
  WindowMend* mend_ = nullptr;
  // While a run holds the inputs: each held control's enabled state, and
  // the control that had the focus.
  std::vector<std::pair<QWidget*, bool>> held_;
  QWidget* focus_before_run_ = nullptr;
  // Save Report's session, told on its worker when the report is written;
  // the status line's text from before it.
  class SaveEnd;
  std::unique_ptr<SaveEnd> save_end_;
  std::unique_ptr<ReportSave> save_;
  QString status_before_save_;
  void EndSave();
  // Tells of changes in the open folder.
  QFileSystemWatcher* folder_watch_ = nullptr;
  bool refresh_after_run_ = false;

  QComboBox* drvDML = nullptr;
  QRadioButton* optFolder = nullptr;
  QRadioButton* optFile = nullptr;
  QRadioButton* optSubFolder = nullptr;
  QPushButton* cmdRunReport = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdMend = nullptr;
  QLabel* lblStatus = nullptr;
  ReportBox* txtReport = nullptr;
  FileList* filDML = nullptr;
  DirectoryList* dirDML = nullptr;
  QCheckBox* optAllBmps = nullptr;
  QCheckBox* optMappedDefaults = nullptr;
  QLabel* lblVersion = nullptr;
  // Find, the next problem and the view of only problems, over txtReport.
  ReportNavigation* navigation_ = nullptr;
  // Whether the report shown is out of date, and the bar that says so; the
  // folders the run under way checks, and what it was made from.
  StaleReport* stale_ = nullptr;
  bool next_run_from_controls_ = false;  // Run Report's run, about to start
};
