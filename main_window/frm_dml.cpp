#include "main_window/frm_dml.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "brindleck_version.h"
#include "main_window/folder_lists.h"
#include "main_window/report_box.h"
#include "model_check/check_context.h"
#include "model_check/file_path.h"
#include "report/report_file.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"

namespace {

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

frmDML::frmDML(SaveDialog& save_dialog, MessageBoxes& message_boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      save_dialog_(save_dialog),
      message_boxes_(message_boxes) {
  fs_.WatchAllInputs();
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
  FitCaptions();
  connectControls();
  OpenWorkingFolder();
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
  // The client area opens at a fixed place and keeps its size.
  setGeometry(Twips(2805), Twips(2430), Twips(10215), Twips(6705));
  setFixedSize(Twips(10215), Twips(6705));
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
  cmdRunReport = new QPushButton(QStringLiteral("Run Report"), this);
  cmdRunReport->setObjectName(QStringLiteral("cmdRunReport"));
  Place(cmdRunReport, 6000, 360, 1215, 735);
  cmdSave = new QPushButton(QStringLiteral("Save Report"), this);
  cmdSave->setObjectName(QStringLiteral("cmdSave"));
  Place(cmdSave, 7920, 360, 1215, 735);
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
  Place(txtReport, 5040, 1680, 5055, 4575);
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

void frmDML::connectControls() {
  connect(drvDML, &QComboBox::activated, this, &frmDML::drvDML_Change);
  connect(dirDML, &DirectoryList::Change, this, &frmDML::dirDML_Change);
  connect(dirDML, &DirectoryList::Opened, this, &frmDML::dirDML_Opened);
  connect(optFile, &QRadioButton::clicked, this, &frmDML::optFile_Click);
  connect(optFolder, &QRadioButton::clicked, this, &frmDML::optFolder_Click);
  connect(optSubFolder, &QRadioButton::clicked, this, &frmDML::optSubFolder_Click);
  connect(cmdRunReport, &QPushButton::clicked, this, &frmDML::cmdRunReport_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmDML::cmdSave_Click);
}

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

void frmDML::Form_Unload() {
  lists_.strRBVol.clear();
  lists_.strPatchVol.clear();
}

void frmDML::Form_OLEDragDrop(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return;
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
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void frmDML::ProcessFiles(const std::vector<std::string>& strPath) {
  CheckContext context(lists_, fs_, *this, *this);
  ::ProcessFiles(strPath, context, report_);
}

void frmDML::cmdRunReport_Click() {
  const std::string folder_path = TrimTrailingSlashes(dirDML->Path());  // the root "/" becomes ""
  CheckContext context(lists_, fs_, *this, *this);
  if (optFile->isChecked()) {
    std::vector<std::string> names;
    const int count = filDML->ListCount();
    for (int index = 0; index < count; ++index) {
      if (filDML->Selected(index)) names.push_back(filDML->List(index));
    }
    ProcessSelectedFiles(folder_path, names, context, report_);
  } else if (optFolder->isChecked()) {
    ProcessFolder(folder_path, false, context, report_);
  } else {
    ProcessFolder(folder_path, true, context, report_);
  }
}

void frmDML::cmdSave_Click() {
  // Any failure ends the command quietly.
  try {
    if (ReportText().empty()) {
      ShowMessage("No Report to Save", true);
      return;
    }
    const QStringList filters = {QStringLiteral("All Files (*.*)"), QStringLiteral("RTF Document (*.rtf)"),
                                 QStringLiteral("Text Document (*.txt)")};
    const auto file_name = save_dialog_.AskFileName(this, filters, filters[1]);
    if (!file_name || file_name->isEmpty()) return;
    // The document goes out as RTF whatever name or filter was chosen, but
    // never over a file that a run of this window has read.
    const std::string target = PathBytes(*file_name);
    if (const auto id = IdentityOfFile(target); id && fs_.OpenedForReading(*id)) return;
    std::string error;
    if (!WriteFileAtomically(target, ReportRtf(), error)) return;
    message_boxes_.Show(this, QStringLiteral("Saved as ") + *file_name, MessageIcon::kNone);
  } catch (const std::exception&) {
  }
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
  last_folder_[DriveOf(drives_, dirDML->Path())] = dirDML->Path();
  const std::string remembered = filDML->Path();
  if (filDML->SetPath(dirDML->Path())) return;
  if (!remembered.empty()) filDML->SetPath(remembered);
}

void frmDML::dirDML_Opened() { ShowDrive(DriveOf(drives_, dirDML->Path())); }

void frmDML::optFile_Click() { filDML->setEnabled(true); }
void frmDML::optFolder_Click() { filDML->setEnabled(false); }
void frmDML::optSubFolder_Click() { filDML->setEnabled(false); }

void frmDML::SetStatus(std::string_view text) {
  lblStatus->setText(FromBytes(text));
  lblStatus->repaint();
}

void frmDML::ClearStatus() { lblStatus->setText(QString()); }
void frmDML::ClearReport() { txtReport->Clear(); }
void frmDML::SetReportRtf(std::string rtf) { txtReport->ShowRtf(std::move(rtf)); }
std::string frmDML::ReportText() const { return txtReport->Text(); }
const std::string& frmDML::ReportRtf() const { return txtReport->Rtf(); }
int16_t frmDML::AllBmpsValue() const { return optAllBmps->isChecked() ? 1 : 0; }
int16_t frmDML::MappedDefaultsValue() const { return optMappedDefaults->isChecked() ? 1 : 0; }
std::string frmDML::FileListPath() const { return filDML->Path(); }

void frmDML::ShowMessage(std::string_view text, bool exclamation) {
  message_boxes_.Show(this, FromBytes(text), exclamation ? MessageIcon::kExclamation : MessageIcon::kNone);
}

void frmDML::dragEnterEvent(QDragEnterEvent* event) { Form_OLEDragOver(event); }
void frmDML::dropEvent(QDropEvent* event) { Form_OLEDragDrop(event->mimeData()); }
void frmDML::closeEvent(QCloseEvent* /*event*/) { Form_Unload(); }
