#include "main_window/frm_dml.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#if defined(__GLIBC__)
#endif
#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <utility>

#include "brindleck_version.h"
#include "main_window/details_dialog.h"
#include "main_window/find_bar.h"
#include "main_window/focus_ring.h"
#include "main_window/folder_lists.h"
#include "main_window/report_box.h"
#include "main_window/stale_report.h"
#include "main_window/window_gone.h"
#include "main_window/window_placement.h"
#if BRINDLECK_WINDOW_MEND
#include "main_window/window_mend.h"
#endif
#include "platform/file_path.h"
#include "platform/mounts.h"
#include "platform/process.h"
#include "model_check/model_scan.h"
#include "report/name_text.h"
#include "report/report_lines.h"
#include "report/report_file.h"
#include "report/rtf_report.h"
#include "report/text_report.h"
#include "report/run_summary.h"
#include "runs/list_files.h"
#include "runs/run.h"

namespace {

// The client area's first size, in twips.
constexpr int kClientWidth = 10215;
constexpr int kClientHeight = 6705;
// The report box's first width, in twips.
constexpr int kReportBoxWidth = 5055;

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Text that holds names, as the window shows it: through the visible
// escapes, so that no name can split a line, hide text or turn its
// direction.
QString Shown(std::string_view text) { return FromBytes(FileNameText(text)); }

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString PathText(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

MessageIcon IconOf(SaveIcon icon) {
  switch (icon) {
    case SaveIcon::kNone:
      return MessageIcon::kNone;
    case SaveIcon::kExclamation:
      return MessageIcon::kExclamation;
    case SaveIcon::kCritical:
      return MessageIcon::kCritical;
  }
  return MessageIcon::kNone;
}

}  // namespace

#if BRINDLECK_WINDOW_MEND
bool frmDML::MendBusy() const { return mend_ != nullptr && mend_->Busy(); }
void frmDML::MendReportChanged() {
  if (mend_ != nullptr) mend_->ReportChanged();
}
#else
bool frmDML::MendBusy() const { return false; }
void frmDML::MendReportChanged() {}
#endif

frmDML::frmDML(SaveDialog& save_dialog, MessageBoxes& message_boxes, QWidget* parent)
    : QWidget(parent, Qt::Window),
      save_dialog_(save_dialog),
      message_boxes_(message_boxes) {
  fs_.WatchAllInputs();
  save_end_ = std::make_unique<SaveEnd>(this);
  save_ = std::make_unique<ReportSave>(fs_, *save_end_);
  createWindow();
  // The controls in tab order.
  createDriveList();
  createRunModeOptions();
  createButtons();
  createStatusLine();
  createReportBox();
  createFileList();
  createDirectoryList();
  createReportOptions();
  createVersionLabel();
  createMend();
  FitCaptions();
  navigation_ = new ReportNavigation(this, txtReport, shown_report_);
  stale_ = new StaleReport(this);
  connect(stale_, &StaleReport::BarToggled, this, [this] { Form_Resize(); });
  OpenAtStartPlace();
  createStatusTimer();
  createFolderWatch();
  connectControls();
  createShortcuts();
  createTabOrder();
  createFocusRing();
  gone_watch_ = std::make_unique<WindowGoneWatch>(this);
  OpenWorkingFolder();
}

// Tab follows what the eye reads, top left to bottom right: the run modes
// top to bottom (Tab stops once in the group), the report options, Run,
// Save and Mend, then the drive, folder and file lists, the find bar and
// "Show only problems" above the report box, and the report box.
void frmDML::createTabOrder() {
  const std::initializer_list<QWidget*> order = {optFile,
                                                 optFolder,
                                                 optSubFolder,
                                                 optAllBmps,
                                                 optMappedDefaults,
                                                 cmdRunReport,
                                                 cmdSave,
                                                 cmdMend,
                                                 drvDML,
                                                 dirDML,
                                                 filDML,
                                                 navigation_->Bar()->Field(),
                                                 navigation_->OnlyProblems(),
                                                 txtReport};
  QWidget* previous = nullptr;
  for (QWidget* control : order) {
    if (control == nullptr) continue;
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
}

int frmDML::Twips(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }

void frmDML::Place(QWidget* control, int left, int top, int width, int height) const {
  control->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

void frmDML::createWindow() {
  Q_INIT_RESOURCE(brindleck);
  setObjectName(QStringLiteral("frmDML"));
  setWindowTitle(QString::fromLatin1(kAppTitle));
  setWindowIcon(QIcon(QStringLiteral(":/brindleck/brindleck.png")));
  QFont caption_font = font();
  caption_font.setPointSize(8);
  caption_font.setStretch(QFont::SemiCondensed);
  setFont(caption_font);
  setAcceptDrops(true);
  // The client area's first size; it may grow from it but not shrink.
  setGeometry(Twips(2805), Twips(2430), Twips(kClientWidth), Twips(kClientHeight));
  setMinimumSize(Twips(kClientWidth), Twips(kClientHeight));
}

// The window opens centred on its screen, grown in its own proportions
// until the report box shows every status whole, where the screen has the
// room.
void frmDML::OpenAtStartPlace() {
  const QScreen* here = screen();
  if (here == nullptr) return;
  int box_width = 0;
  for (std::string_view message : StatusColumnMessages()) {
    box_width = std::max(box_width, txtReport->WidthShowingStatus(FromBytes(message)));
  }
  setGeometry(StartPlace(QSize(Twips(kClientWidth), Twips(kClientHeight)), box_width - Twips(kReportBoxWidth),
                         FrameMargins(), here->availableGeometry()));
}

// The frame around the client area: the window manager's once it is known,
// until then a frame at least as large as window managers tend to draw.
QMargins frmDML::FrameMargins() const {
  const QMargins known(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  if (!known.isNull()) return known;
  const int border = std::max(4, style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this));
  const int title = std::max(32, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
  return QMargins(border, title + border, border, border);
}

void frmDML::KeepWindowOnScreen() {
  const QScreen* here = QGuiApplication::screenAt(geometry().center());
  if (here == nullptr) here = screen();
  if (here == nullptr) return;
  const QRect placed = KeepOnScreen(geometry(), FrameMargins(), here->availableGeometry());
  if (placed != geometry()) setGeometry(placed);  // the client area, as at first
}

// The window's size changed: the extra room beyond the first size goes to
// the report box across and to it and the two lists down; the status line
// and the version keep to the bottom edge. Everything else keeps its place.
void frmDML::Form_Resize() {
  if (lblVersion == nullptr) return;  // resized before the controls were made
  const int extra_width = std::max(0, width() - Twips(kClientWidth));
  const int extra_height = std::max(0, height() - Twips(kClientHeight));
  const QRect report_area(Twips(5040), Twips(1680), Twips(kReportBoxWidth) + extra_width, Twips(4575) + extra_height);
  txtReport->setGeometry(stale_ != nullptr ? stale_->Fit(report_area) : report_area);
  filDML->setGeometry(Twips(2520), Twips(1680), Twips(2415), Twips(4575) + extra_height);
  dirDML->setGeometry(Twips(120), Twips(2160), Twips(2295), Twips(4140) + extra_height);
  lblStatus->setGeometry(Twips(240), Twips(6360) + extra_height, Twips(9135) + extra_width, Twips(255));
  lblVersion->setGeometry(Twips(9480) + extra_width, Twips(6360) + extra_height, Twips(615), Twips(255));
}

void frmDML::createDriveList() {
  drvDML = new QComboBox(this);
  drvDML->setObjectName(QStringLiteral("drvDML"));
  Place(drvDML, 120, 1680, 2295, 315);
  drives_ = MachineDrives(fs_);
  for (const std::string& drive : drives_) {
    drvDML->addItem(QFile::decodeName(PathData(drive)), PathData(drive));
  }
}

void frmDML::createRunModeOptions() {
  const auto create_option = [this](const char* name, const char* caption) {
    auto* option = new QRadioButton(QString::fromLatin1(caption), this);
    option->setObjectName(QString::fromLatin1(name));
    return option;
  };
  optFolder = create_option("optFolder", "Check Folder");
  Place(optFolder, 120, 780, 1335, 255);
  optFile = create_option("optFile", "Check File");
  Place(optFile, 120, 360, 1095, 255);
  optSubFolder = create_option("optSubFolder", "Check Folder + Subfolder");
  Place(optSubFolder, 120, 1200, 2175, 255);
  optFolder->setChecked(true);
}

void frmDML::createButtons() {
  cmdRunReport = new QPushButton(QStringLiteral("&Run Report"), this);
  cmdRunReport->setObjectName(QStringLiteral("cmdRunReport"));
  cmdRunReport->setToolTip(QStringLiteral("Run Report (F5 or Ctrl+R); Esc calls a run off"));
  Place(cmdRunReport, 6000, 360, 1215, 735);
  cmdSave = new QPushButton(QStringLiteral("&Save Report"), this);
  cmdSave->setObjectName(QStringLiteral("cmdSave"));
  cmdSave->setToolTip(QStringLiteral("Save Report (Ctrl+S)"));
  Place(cmdSave, 7920, 360, 1215, 735);
  cmdSave->setEnabled(false);  // until there is a report
}

void frmDML::createStatusLine() {
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setTextFormat(Qt::PlainText);
  Place(lblStatus, 240, 6360, 9135, 255);
}

void frmDML::createReportBox() {
  const qreal pixels_per_twip = logicalDpiX() / 1440.0;
  txtReport = new ReportBox(3550 * pixels_per_twip, 720 * pixels_per_twip, this);
  txtReport->setObjectName(QStringLiteral("txtReport"));
  Place(txtReport, 5040, 1680, kReportBoxWidth, 4575);
  txtReport->SetDetails(this);
}

void frmDML::createFileList() {
  filDML = new FileList(fs_, this);
  filDML->setObjectName(QStringLiteral("filDML"));
  Place(filDML, 2520, 1680, 2415, 4575);
}

void frmDML::createDirectoryList() {
  dirDML = new DirectoryList(fs_, this);
  dirDML->setObjectName(QStringLiteral("dirDML"));
  dirDML->setIndentation(Twips(180));
  Place(dirDML, 120, 2160, 2295, 4140);
}

void frmDML::createReportOptions() {
  optAllBmps = new QCheckBox(QStringLiteral("Report All Model Info"), this);
  optAllBmps->setObjectName(QStringLiteral("optAllBmps"));
  Place(optAllBmps, 2520, 360, 1935, 195);
  optAllBmps->setChecked(true);
  optMappedDefaults = new QCheckBox(QStringLiteral("Report Default Mapped Bmps"), this);
  optMappedDefaults->setObjectName(QStringLiteral("optMappedDefaults"));
  Place(optMappedDefaults, 2520, 780, 2655, 195);
}

// The mend's commands on a button of their own, right of Save Report.
void frmDML::createMend() {
#if BRINDLECK_WINDOW_MEND
  WindowMendHooks hooks{
      .shown_target = [this]() -> std::optional<RunTarget> {
        if (!session_.ShownRequest() || !shown_report_.HasReport()) return std::nullopt;
        return session_.ShownRequest()->target;
      },
      .mapped_defaults = [this] { return session_.ShownRequest() && session_.ShownRequest()->options.mapped_defaults; },
      .running = [this] { return running_; },
      .run_again =
          [this] {
            if (const auto& shown = session_.ShownRequest()) MakeRun(shown->target, shown_after_);
          },
      // What the mend is doing, and afterwards the status line as it was.
      .status =
          [this, before = std::optional<QString>()](const QString& text) mutable {
            if (!text.isEmpty() && !before) before = lblStatus->text();
            ShowStatusNow(text.isEmpty() ? std::exchange(before, std::nullopt).value_or(QString()) : text);
          },
  };
  mend_ = new WindowMend(this, lists_, message_boxes_, std::move(hooks));
  cmdMend = new QPushButton(QStringLiteral("&Mend"), this);
  cmdMend->setObjectName(QStringLiteral("cmdMend"));
  cmdMend->setToolTip(QStringLiteral("Mend\u2026 (Ctrl+M), Undo last mend (Ctrl+Z), Undo from a journal\u2026"));
  cmdMend->setMenu(mend_->menu());
  // The narrow button keeps its room for the caption: no menu arrow beside
  // it (the tooltip names the commands).
  cmdMend->setStyleSheet(QStringLiteral("QPushButton::menu-indicator { image: none; width: 0px; }"));
  Place(cmdMend, 9240, 360, 855, 735);
#endif
}

void frmDML::createVersionLabel() {
  lblVersion = new QLabel(FromBytes(kBrindleckVersion), this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  Place(lblVersion, 9480, 6360, 615, 255);
}

// The captions keep to the widths of their controls: the window's font
// shrinks, half a point at a time, until every one fits or 6 points is
// reached.
void frmDML::FitCaptions() {
  const std::array<QAbstractButton*, 5> captioned = {optFolder, optFile, optSubFolder, optAllBmps, optMappedDefaults};
  const auto all_fit = [&captioned] {
    return std::all_of(captioned.begin(), captioned.end(),
                       [](const QAbstractButton* control) { return control->sizeHint().width() <= control->width(); });
  };
  QFont caption_font = font();
  while (!all_fit() && caption_font.pointSizeF() > 6) {
    caption_font.setPointSizeF(caption_font.pointSizeF() - 0.5);
    setFont(caption_font);
  }
}

void frmDML::createStatusTimer() {
  // During a run the status line shows the run's latest status once every
  // status interval.
  status_timer_ = new QTimer(this);
  connect(status_timer_, &QTimer::timeout, this, &frmDML::ShowRunStatus);
}

void frmDML::createFolderWatch() {
  folder_watch_ = new QFileSystemWatcher(this);
  connect(folder_watch_, &QFileSystemWatcher::directoryChanged, this, &frmDML::RefreshLists);
}

void frmDML::connectControls() {
  connect(drvDML, &QComboBox::activated, this, &frmDML::drvDML_Change);
  connect(dirDML, &DirectoryList::Change, this, &frmDML::dirDML_Change);
  connect(dirDML, &DirectoryList::Opened, this, &frmDML::dirDML_Opened);
  connect(optFile, &QRadioButton::clicked, this, &frmDML::optFile_Click);
  connect(optFolder, &QRadioButton::clicked, this, &frmDML::optFolder_Click);
  connect(optSubFolder, &QRadioButton::clicked, this, &frmDML::optSubFolder_Click);
  connect(cmdRunReport, &QPushButton::clicked, this, &frmDML::cmdRunReport_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmDML::cmdSave_Click);
  connect(txtReport, &ReportBox::DetailsRequested, this, &frmDML::txtReport_DblClick);
  connect(&line_files_, &LineFiles::Read, txtReport, &ReportBox::ToolTipChanged);
  // Whatever the next run would check differently makes the report shown
  // out of date.
  for (QAbstractButton* choice : std::initializer_list<QAbstractButton*>{optAllBmps, optMappedDefaults, optFile,
                                                                        optFolder, optSubFolder}) {
    connect(choice, &QAbstractButton::toggled, this, &frmDML::InputsChanged);
  }
  connect(dirDML, &DirectoryList::Change, this, &frmDML::InputsChanged);
  connect(filDML, &FileList::itemSelectionChanged, this, &frmDML::InputsChanged);
}

WindowChoices frmDML::ControlChoices() const {
  WindowChoices choices{.mode = optFile->isChecked()     ? WindowChoices::Mode::kFiles
                                : optFolder->isChecked() ? WindowChoices::Mode::kFolder
                                                         : WindowChoices::Mode::kTree,
                        .folder = dirDML->Path(),
                        .selected = {},
                        .options = {.all_bmps = optAllBmps->isChecked(),
                                    .mapped_defaults = optMappedDefaults->isChecked()}};
  if (choices.mode == WindowChoices::Mode::kFiles) {
    for (int index = 0; index < filDML->ListCount(); ++index) {
      if (filDML->Selected(index)) choices.selected.push_back(filDML->List(index));
    }
  }
  return choices;
}

void frmDML::InputsChanged() {
  if (!running_) stale_->InputsChanged(RequestOf(ControlChoices()));
}

// Alt and the underlined letter press the two buttons; besides, F5 and
// Ctrl+R run, Ctrl+S saves, Ctrl+Q and Ctrl+W close and Esc calls a run off.
// A disabled Run Report ignores its keys as it ignores a click; Ctrl+S with
// no report says so, as Save Report's button, disabled then, cannot.
void frmDML::createShortcuts() {
  const auto add = [this](QKeySequence keys, auto slot) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
  };
  add(QKeySequence(Qt::Key_Escape), &frmDML::CancelRun);
  add(QKeySequence(Qt::Key_F5), [this] { cmdRunReport->click(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { cmdRunReport->click(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
    if (!running_) cmdSave_Click();
  });
  add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
}

void frmDML::createFocusRing() { new FocusRing(this); }

// The lists start on the working folder and its drive.
void frmDML::OpenWorkingFolder() {
  if (!dirDML->SetPath(PathBytes(QDir::currentPath()))) dirDML->SetPath("/");
  ShowDrive(DriveOf(drives_, dirDML->Path()));
  drvDML->setFocus();
}

void frmDML::ShowDrive(const std::string& drive) {
  const int index = drvDML->findData(PathData(drive));
  if (index >= 0) drvDML->setCurrentIndex(index);
}

bool frmDML::Form_Load(const std::string& program_folder, const std::vector<std::string>& arguments) {
  // 1. The list files; a failure ends start-up before the window shows.
  std::string error;
  auto lists = LoadVolumeLists(VolumeListFolder(program_folder, fs_), fs_, error);
  if (!lists) {
    message_boxes_.Show(nullptr, FromBytes(error), MessageIcon::kCritical);
    return false;
  }
  lists_ = std::move(*lists);
  // 2. The command line, one path per argument; a run that fails stops
  // there and the window opens all the same.
  if (!arguments.empty()) {
    try {
      ProcessFiles(arguments);
    } catch (const std::exception&) {
    }
  }
  return true;
}

bool frmDML::Form_QueryUnload() {
  if (!running_ && !Saving()) return true;
  // The run is called off first, a report being saved written to its end;
  // the window closes once they have ended.
  close_requested_ = true;
  CancelRun();
  return false;
}

void frmDML::Form_Unload() {
  lists_.strRBVol.clear();
  lists_.strPatchVol.clear();
}

void frmDML::Form_OLEDragDrop(const QMimeData* data) {
  if (running_ || data == nullptr || !data->hasUrls()) return;
  std::vector<std::string> paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return;  // not a list of files
    paths.push_back(PathBytes(url.toLocalFile()));
  }
  try {
    ProcessFiles(paths);
  } catch (const std::exception&) {
  }
}

void frmDML::Form_OLEDragOver(QDragEnterEvent* event) {
  if (!running_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// The report box's sink on the run's thread: the lines are kept in the
// window's report, and the text drawn from them goes to the box in pieces,
// one at most every `interval`, through queued calls; what is left when the
// run ends the window takes itself.
class BoxFeed final : public ReportSink {
 public:
  BoxFeed(ShownReport& report, ReportBox* box, std::chrono::milliseconds interval)
      : report_(report), box_(box), interval_(interval), last_(std::chrono::steady_clock::now()) {}

  void InitialiseReport() override { report_.InitialiseReport(); }
  void GenerateReport(const ReportSection& section) override {
    report_.GenerateReport(section);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < interval_) return;
    last_ = now;
    QMetaObject::invokeMethod(
        box_, [box = box_, piece = report_.TakeText()]() mutable { box->AppendText(std::move(piece)); },
        Qt::QueuedConnection);
  }
  void FinaliseReport(const ReportLine* closing_line) override { report_.FinaliseReport(closing_line); }
  void AbandonReport() override { report_.AbandonReport(); }
  // A run on the window's own thread: the box gets the report whole.
  void HoldToTheEnd() { interval_ = std::chrono::milliseconds::max(); }

 private:
  ShownReport& report_;
  ReportBox* box_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_;
};

void frmDML::MakeRun(RunTarget target, std::function<void()> after_finished) {
  const bool from_controls = std::exchange(next_run_from_controls_, false);
  if (running_ || MendBusy() || Saving()) return;
  running_ = true;
  HoldInputs(true);
  // The last report goes as the run begins.
  txtReport->Clear();
  navigation_->ReportCleared();
  ForgetFacts();
  stale_->RunStarted();
  after_run_ = std::move(after_finished);
  // The options are read once, as the run starts; their check boxes stay
  // disabled until it ends.
  RunRequest request = RequestOf(ControlChoices());
  request.target = std::move(target);
  box_feed_ = std::make_unique<BoxFeed>(shown_report_, txtReport, status_interval_);
  request.sinks = {box_feed_.get()};
  request.sinks.insert(request.sinks.end(), extra_sinks_.begin(), extra_sinks_.end());
  status_timer_->start(status_interval_);
  if (!session_.Start(std::move(request), from_controls)) {
    // No thread to be had: the run holds the window until it ends, and the
    // box gets the report whole.
    box_feed_->HoldToTheEnd();
    session_.RunHere();
    EndRun();
  }
}

void frmDML::EndRun() {
  status_timer_->stop();
  const ShownRun::Ended ended = session_.End();
  box_feed_.reset();
  if (ended.end == RunOutcome::End::kFinished) {
    shown_after_ = after_run_;
    // The rest of the text; the sink keeps the lines, for saving.
    txtReport->AppendText(shown_report_.TakeText());
    navigation_->ReportShown();
    stale_->ReportShown(*session_.ShownRequest(), session_.ShownFromControls(), session_.Folders());
  } else {
    // A report called off, or one that would be wrong: none shows, and
    // none is left to save.
    shown_report_.Clear();
    txtReport->Clear();
    navigation_->ReportCleared();
    stale_->ReportCleared();
  }
  ShowStatusNow(Shown(ended.status));
  HoldInputs(false);
  running_ = false;
  UpdateSaveButton();
  if (!ended.failure.empty()) message_boxes_.Show(this, Shown(ended.failure), MessageIcon::kCritical);
  if (ended.end == RunOutcome::End::kFinished && after_run_) after_run_();
  after_run_ = nullptr;
  if (close_requested_) {
    close();
  } else if (refresh_after_run_) {
    RefreshLists();
  }
  emit RunEnded();
}

void frmDML::HoldInputs(bool hold) {
  if (hold) {
    focus_before_run_ = focusWidget();
    held_.clear();
    const std::initializer_list<QWidget*> inputs = {drvDML,  optFolder, optFile, optSubFolder, cmdRunReport,
                                                    cmdSave, cmdMend,   filDML,  dirDML,       optAllBmps,
                                                    optMappedDefaults};
    for (QWidget* control : inputs) {
      if (control == nullptr) continue;
      held_.emplace_back(control, control->isEnabled());
      control->setEnabled(false);
    }
    return;
  }
  for (const auto& [control, enabled] : held_) control->setEnabled(enabled);
  held_.clear();
  if (focus_before_run_ != nullptr && focus_before_run_->isEnabled()) focus_before_run_->setFocus();
  focus_before_run_ = nullptr;
}

void frmDML::CancelRun() { session_.CallOff(); }

void frmDML::ShowRunStatus() {
  if (auto text = session_.TakeStatus()) ShowStatusNow(Shown(*text));
}

void frmDML::ProcessFiles(const std::vector<std::string>& strPath) {
  MakeRun(RunTarget::Files(strPath), [this, count = strPath.size()] { ShowFilesInTitle(count); });
}

// The title names what a run will check, the open folder, and after a file
// run what it checked: "Brindleck — /models/pack", "Brindleck — 12 files".
void frmDML::ShowFolderInTitle() { setWindowTitle(Shown(FolderTitle(dirDML->Path()))); }

void frmDML::ShowFilesInTitle(size_t count) { setWindowTitle(FromBytes(FilesTitle(count))); }

void frmDML::cmdRunReport_Click() {
  if (running_ || Saving()) return;
  RunRequest chosen = RequestOf(ControlChoices());
  if (const auto nothing = NothingToCheck(chosen)) {
    ClearReport();
    ShowStatusNow(FromBytes(*nothing));
    return;
  }
  next_run_from_controls_ = true;
  if (chosen.target.kind == RunTarget::Kind::kFiles) {
    const size_t count = chosen.target.paths.size();
    MakeRun(std::move(chosen.target), [this, count] { ShowFilesInTitle(count); });
  } else {
    MakeRun(std::move(chosen.target), [this] { ShowFolderInTitle(); });
  }
}

// The report saving tells its end on its worker; the window takes it on its
// own thread.
class frmDML::SaveEnd final : public SaveCallback {
 public:
  explicit SaveEnd(frmDML* form) : form_(form) {}
  void SaveEnded() override {
    QMetaObject::invokeMethod(form_, [form = form_] { form->EndSave(); }, Qt::QueuedConnection);
  }

 private:
  frmDML* form_;
};

// An adapter over the save's session: the dialog asked, its answer handed
// on, and what the session says shown. The report is written on the
// session's worker, the inputs held until it ends.
void frmDML::cmdSave_Click() {
  if (running_ || Saving()) return;
  // Any failure ends the command quietly.
  try {
    if (const auto nothing = ReportSave::NothingToSave(!txtReport->Text().empty())) {
      message_boxes_.Show(this, FromBytes(nothing->text), IconOf(nothing->icon));
      return;
    }
    QStringList filters;
    for (const std::string_view filter : kSaveFilters) filters.push_back(FromBytes(filter));
    const auto answer = save_dialog_.AskFileName(
        this, SaveRequest{filters, filters[kFirstSaveFilter], PathText(save_->DialogFolder())});
    if (!answer || answer->file_name.isEmpty()) return;
    const SaveTarget target =
        save_->Target(PathBytes(answer->file_name), answer->filter.toStdString(), WorkingFolder());
    if (target.ask_to_replace && !message_boxes_.Ask(this, PathText(ReplaceQuestion(target.path)))) return;
    if (const auto refused = save_->Start(target, shown_report_, stale_->OutOfDate())) {
      message_boxes_.Show(this, FromBytes(refused->text), IconOf(refused->icon));
      return;
    }
    HoldInputs(true);
    status_before_save_ = lblStatus->text();
    ShowStatusNow(FromBytes(kSavingStatus));
  } catch (const std::exception&) {
  }
}

void frmDML::EndSave() {
  if (!Saving()) return;
  const SaveMessage said = save_->Finish();
  HoldInputs(false);
  ShowStatusNow(std::exchange(status_before_save_, QString()));
  message_boxes_.Show(this, FromBytes(said.text), IconOf(said.icon));
  emit SaveEnded();
  if (close_requested_) close();
}

frmDML::~frmDML() {
  // A run under way is called off and waited for: it feeds the window's
  // box; a report being saved is written to its end.
  session_.Close();
  save_.reset();
#if BRINDLECK_WINDOW_MEND
  delete mend_;  // its work uses the lists
#endif
}




void frmDML::RunOver() { QMetaObject::invokeMethod(this, &frmDML::EndRun, Qt::QueuedConnection); }

void frmDML::FactsReady() { QMetaObject::invokeMethod(this, &frmDML::FactsFound, Qt::QueuedConnection); }

void frmDML::FactsFound() {
  const int line = session_.TakeFoundFacts();
  if (line < 0) return;  // taken already
  if (const int shown = navigation_->BoxLineOf(line); shown >= 0) txtReport->DetailsChanged(shown);
  // The details dialog's line, once found; asked again if a tooltip's
  // took its turn.
  if (details_dialog_ != nullptr) {
    if (std::optional<ReportLineDetails> details = session_.DetailsOf(details_line_, shown_report_); !details) {
      details_dialog_ = nullptr;
    } else if (!session_.FactsPending(details_line_)) {
      FillDetails(*details_dialog_, std::move(*details));
      details_dialog_ = nullptr;
    } else {
      session_.FindFacts(details_line_, *details);
    }
  }
}

void frmDML::ForgetFacts() {
  // A dialog still waiting for facts is of a report that is gone.
  if (details_dialog_ != nullptr) details_dialog_->reject();
  details_dialog_ = nullptr;
  session_.Forget();
}

// The dialog opens at once with what the line itself knows; its facts are
// found, and its file read, off the window's thread.
void frmDML::txtReport_DblClick(int box_line) {
  if (running_) return;
  const int line = navigation_->ReportLineOf(box_line);
  std::optional<ReportLineDetails> details = session_.DetailsOf(line, shown_report_);
  if (!details) return;
  auto* dialog = new BitmapDetailsDialog(*details, *url_opener_, line_files_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (details->kind == ReportLineDetails::Kind::kBitmap && session_.FindsFacts()) {
    // Found afresh: the dialog tells of the file as it is now.
    session_.ForgetFactsOf(line);
    details_dialog_ = dialog;
    details_line_ = line;
    session_.FindFacts(line, *details);
  } else {
    FillDetails(*dialog, std::move(*details));
  }
  dialog->open();
}

void frmDML::FillDetails(BitmapDetailsDialog& dialog, ReportLineDetails details) {
  stale_->PlaceChange(details.bitmap);
  if (details.kind == ReportLineDetails::Kind::kBitmap) dialog.SayNow(stale_->NowNote(details.bitmap.file_path));
  dialog.ShowDetails(details);
#if BRINDLECK_WINDOW_MEND
  if (mend_ != nullptr) mend_->OfferFor(dialog, details);
#endif
}

// A bitmap line's tooltip tells its facts once found; until then what the
// line itself knows, and "looking…".
QString frmDML::ToolTip(int box_line) const {
  if (running_) return QString();
  const int line = navigation_->ReportLineOf(box_line);
  std::optional<ReportLineDetails> details = session_.DetailsOf(line, shown_report_);
  if (!details || details->kind != ReportLineDetails::Kind::kBitmap) return QString();
  if (!session_.FactsPending(line)) {
    stale_->PlaceChange(details->bitmap);
    const QString now = stale_->NowNote(details->bitmap.file_path);
    return BitmapToolTip(details->bitmap, &line_files_) +
           (now.isEmpty() ? QString() : QStringLiteral("<p><i>%1</i></p>").arg(now));
  }
  session_.FindFacts(line, *details);
  return BitmapToolTip(details->bitmap) + QStringLiteral("<p><i>looking\u2026</i></p>");
}

// What assistive technology reads of a line: the facts found so far, the
// rest once found.
QString frmDML::Description(int box_line) const {
  if (running_) return QString();
  const int line = navigation_->ReportLineOf(box_line);
  const std::optional<ReportLineDetails> details = session_.DetailsOf(line, shown_report_);
  if (!details) return QString();
  if (details->kind == ReportLineDetails::Kind::kBitmap && session_.FactsPending(line)) {
    session_.FindFacts(line, *details);
  }
  return FromBytes(LineDescription(*details));
}

void frmDML::drvDML_Change() {
  const std::string drive = drvDML->currentData().toByteArray().toStdString();
  const std::string remembered = dirDML->Path();
  const auto last = last_folder_.find(drive);
  if (last != last_folder_.end() && dirDML->SetPath(last->second)) return;
  if (dirDML->SetPath(drive)) return;
  // A drive that cannot be read: the lists stay, the drive list does not.
  dirDML->SetPath(remembered);
}

void frmDML::dirDML_Change() {
  ShowFolderInTitle();
  if (!folder_watch_->directories().isEmpty()) folder_watch_->removePaths(folder_watch_->directories());
  folder_watch_->addPath(QFile::decodeName(PathData(dirDML->Path())));
  last_folder_[DriveOf(drives_, dirDML->Path())] = dirDML->Path();
  const std::string remembered = filDML->Path();
  if (filDML->SetPath(dirDML->Path())) return;
  if (!remembered.empty()) filDML->SetPath(remembered);
}

void frmDML::dirDML_Opened() { ShowDrive(DriveOf(drives_, dirDML->Path())); }

void frmDML::RefreshLists() {
  if (running_) {
    refresh_after_run_ = true;
    return;
  }
  refresh_after_run_ = false;
  if (dirDML->Refresh()) {
    filDML->Refresh();
    return;
  }
  // The open folder has gone: the nearest folder above it that can be listed.
  for (std::optional<std::string> folder = EnclosingFolder(dirDML->Path()); folder; folder = EnclosingFolder(*folder)) {
    if (dirDML->SetPath(*folder)) return;
  }
}

void frmDML::Form_Activate() {
  RefreshLists();
  stale_->WindowActivated();
}

void frmDML::optFile_Click() { filDML->setEnabled(true); }
void frmDML::optFolder_Click() { filDML->setEnabled(false); }
void frmDML::optSubFolder_Click() { filDML->setEnabled(false); }

void frmDML::ShowStatusNow(const QString& text) {
  lblStatus->setText(text);
  lblStatus->repaint();
}

void frmDML::ClearReport() {
  txtReport->Clear();
  navigation_->ReportCleared();
  shown_report_.Clear();
  if (!running_) ForgetFacts();
  stale_->ReportCleared();
  UpdateSaveButton();
}

// Save Report is offered only while there is a report to save.
void frmDML::UpdateSaveButton() {
  cmdSave->setEnabled(!running_ && shown_report_.HasReport());
  MendReportChanged();
}
std::string frmDML::ReportText() const { return txtReport->Text(); }
std::string frmDML::ReportRtf() const { return shown_report_.HasReport() ? shown_report_.Rtf() : std::string(); }

void frmDML::ShowMessage(std::string_view text, bool exclamation) {
  message_boxes_.Show(this, FromBytes(text), exclamation ? MessageIcon::kExclamation : MessageIcon::kNone);
}

void frmDML::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void frmDML::resizeEvent(QResizeEvent* /*event*/) { Form_Resize(); }

// Once shown, the window is placed again as soon as its real frame may be
// known.
void frmDML::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) QTimer::singleShot(0, this, &frmDML::KeepWindowOnScreen);
}

void frmDML::dragEnterEvent(QDragEnterEvent* event) { Form_OLEDragOver(event); }
void frmDML::dropEvent(QDropEvent* event) { Form_OLEDragDrop(event->mimeData()); }
void frmDML::closeEvent(QCloseEvent* event) {
  if (!Form_QueryUnload()) {
    event->ignore();
    return;
  }
  Form_Unload();
}
