#include "main_window/mend_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "main_window/details_dialog.h"
#include "main_window/window_dialogs.h"
#include "mend/eight_bit_bmp.h"
#include "mend/mend_session.h"
#include "report/name_text.h"

namespace {

// The side of a thumbnail: a small bitmap is scaled up to it.
constexpr int kThumbnail = 64;

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// A name shown through the visible escapes.
QString Shown(std::string_view text) { return FromBytes(FileNameText(text)); }
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

MendDialog::MendDialog(MendPlan plan, QWidget* parent) : QDialog(parent), plan_(std::move(plan)) {
  setObjectName(QStringLiteral("mendDialog"));
  setWindowTitle(QString::fromLatin1(kAppTitle) + QStringLiteral(" \u2014 Mend"));
  auto* layout = new QVBoxLayout(this);
  empty_ = new QLabel(this);
  empty_->setObjectName(QStringLiteral("nothing"));
  empty_->setWordWrap(true);
  layout->addWidget(empty_);
  createRows();
  createOptions();
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->hide();
  layout->addWidget(progress_);
  createButtons();
  const bool any = !plan_.actions.empty();
  empty_->setText(any ? QString() : QStringLiteral("Nothing in this report can be mended: no invalid bitmap can be "
                                                   "converted and no missing one has a file to be made from."));
  empty_->setVisible(!any);
  rows_->setVisible(any);
  resize(1040, any ? 480 : 160);
  MakePreviews();
}

MendDialog::~MendDialog() { StopPreviews(); }

void MendDialog::createRows() {
  rows_ = new QTableWidget(RowCount(), kColumns, this);
  rows_->setObjectName(QStringLiteral("actions"));
  rows_->setHorizontalHeaderLabels({QString(), QStringLiteral("Before"), QStringLiteral("After"), QStringLiteral("What"),
                                    QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Why")});
  // Long paths keep both ends in sight; the whole path is the cell's tooltip.
  rows_->setTextElideMode(Qt::ElideMiddle);
  rows_->horizontalHeader()->setStretchLastSection(true);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  rows_->verticalHeader()->setDefaultSectionSize(kThumbnail + 8);
  rows_->setIconSize(QSize(2 * kThumbnail, 2 * kThumbnail));
  before_.resize(plan_.actions.size());
  after_.resize(plan_.actions.size());
  for (int row = 0; row < RowCount(); ++row) FillRow(row);
  rows_->resizeColumnsToContents();
  rows_->setColumnWidth(kBefore, 2 * kThumbnail + 12);
  rows_->setColumnWidth(kAfter, 2 * kThumbnail + 12);
  for (const Column path : {kFrom, kTo}) rows_->setColumnWidth(path, std::min(rows_->columnWidth(path), 220));
  connect(rows_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == kTick) UpdateApply();
  });
  static_cast<QVBoxLayout*>(layout())->addWidget(rows_);
}

void MendDialog::FillRow(int row) {
  const MendAction& action = plan_.actions[static_cast<size_t>(row)];
  const bool sure = IsSure(action.kind);
  auto* tick = new QTableWidgetItem;
  tick->setFlags(sure ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsUserCheckable);
  tick->setCheckState(sure ? Qt::Checked : Qt::Unchecked);
  rows_->setItem(row, kTick, tick);
  QString what = FromBytes(MendKindText(action.kind));
  if (action.convert) what += QStringLiteral(", converted");
  rows_->setItem(row, kWhat, new QTableWidgetItem(what));
  const auto path_item = [](const QString& path) {
    auto* item = new QTableWidgetItem(path);
    item->setToolTip(path);
    return item;
  };
  rows_->setItem(row, kTo, path_item(Shown(action.target)));
  QString why = FromBytes(action.reason);
  if (action.alpha) why += QStringLiteral("; its alpha channel is laid over black");
  rows_->setItem(row, kWhy, path_item(why));
  rows_->setItem(row, kBefore, new QTableWidgetItem);
  rows_->setItem(row, kAfter, new QTableWidgetItem);
  // A sure row, or one that cannot be mended: the file it would use.
  if (action.kind != MendKind::kUnsure) {
    rows_->setItem(row, kFrom, path_item(Shown(action.source)));
    rows_->removeCellWidget(row, kFrom);
    return;
  }
  // An unsure row: its suggestions, one of which the user may pick.
  rows_->setItem(row, kFrom, new QTableWidgetItem);
  auto* pick = new QComboBox(rows_);
  pick->setObjectName(QStringLiteral("pick%1").arg(row));
  pick->addItem(QStringLiteral("Pick a file\u2026"));
  for (const MendSuggestion& suggestion : action.suggestions) {
    pick->addItem(Shown(suggestion.path) + QStringLiteral(" \u2014 ") + Shown(suggestion.why),
                  QFile::decodeName(QByteArray::fromStdString(suggestion.path)));
  }
  connect(pick, &QComboBox::activated, this, [this, row, pick](int index) {
    if (index > 0) Pick(row, pick->itemData(index).toString());
  });
  rows_->setCellWidget(row, kFrom, pick);
}

void MendDialog::createOptions() {
  auto* options = new QHBoxLayout;
  dither_ = new QCheckBox(QStringLiteral("&Dither images of more than 256 colours"), this);
  dither_->setObjectName(QStringLiteral("dither"));
  dither_->setChecked(plan_.dither);
  options->addWidget(dither_);
  auto* palette_label = new QLabel(QStringLiteral("&Palette file:"), this);
  palette_ = new QLineEdit(this);
  palette_->setObjectName(QStringLiteral("palette"));
  palette_->setPlaceholderText(QStringLiteral("each image's own colours"));
  palette_->setText(QFile::decodeName(QByteArray::fromStdString(plan_.palette)));
  palette_label->setBuddy(palette_);
  browse_ = new QPushButton(QStringLiteral("&Browse\u2026"), this);
  browse_->setObjectName(QStringLiteral("browsePalette"));
  browse_->setAutoDefault(false);
  options->addWidget(palette_label);
  options->addWidget(palette_, 1);
  options->addWidget(browse_);
  static_cast<QVBoxLayout*>(layout())->addLayout(options);
  connect(dither_, &QCheckBox::toggled, this, &MendDialog::MakePreviews);
  connect(palette_, &QLineEdit::editingFinished, this, &MendDialog::MakePreviews);
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Palette file"), PaletteFile(),
        QStringLiteral("Palettes (*.bmp *.pal *.act *.BMP *.PAL *.ACT);;All files (*)"));
    if (!chosen.isEmpty()) SetPaletteFile(chosen);
  });
  if (plan_.actions.empty()) {
    for (QWidget* option : std::initializer_list<QWidget*>{dither_, palette_label, palette_, browse_}) option->hide();
  }
}

void MendDialog::createButtons() {
  auto* buttons = new QDialogButtonBox(this);
  apply_ = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::AcceptRole);
  apply_->setObjectName(QStringLiteral("apply"));
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("cancel"));
  apply_->setVisible(!plan_.actions.empty());
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (!applying_ && apply_->isEnabled()) emit ApplyRequested();
  });
  connect(cancel_, &QPushButton::clicked, this, &MendDialog::reject);
  static_cast<QVBoxLayout*>(layout())->addWidget(buttons);
  UpdateApply();
}

void MendDialog::reject() {
  if (!applying_) {
    QDialog::reject();
    return;
  }
  if (!cancel_->isEnabled()) return;  // asked already
  cancel_->setEnabled(false);
  emit CancelRequested();
}

void MendDialog::UpdateApply() {
  bool any = false;
  for (int row = 0; row < RowCount(); ++row) any = any || Ticked(row);
  apply_->setEnabled(any && !applying_);
  apply_->setDefault(any);
}

QString MendDialog::Text(int row, Column column) const {
  if (column == kFrom) {
    if (const auto* pick = qobject_cast<QComboBox*>(rows_->cellWidget(row, kFrom))) return pick->currentText();
  }
  const QTableWidgetItem* item = rows_->item(row, column);
  return item == nullptr ? QString() : item->text();
}

bool MendDialog::Ticked(int row) const { return rows_->item(row, kTick)->checkState() == Qt::Checked; }

void MendDialog::SetTicked(int row, bool ticked) {
  if (!Tickable(row)) return;
  rows_->item(row, kTick)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool MendDialog::Tickable(int row) const { return (rows_->item(row, kTick)->flags() & Qt::ItemIsEnabled) != 0; }

QStringList MendDialog::Suggestions(int row) const {
  QStringList paths;
  for (const MendSuggestion& suggestion : plan_.actions.at(static_cast<size_t>(row)).suggestions) {
    paths << QFile::decodeName(QByteArray::fromStdString(suggestion.path));
  }
  return paths;
}

bool MendDialog::Pick(int row, const QString& path) {
  MendAction& action = plan_.actions.at(static_cast<size_t>(row));
  if (action.kind != MendKind::kUnsure || applying_) return false;
  if (!PickSuggestion(action, PathBytes(path), fs_)) return false;
  FillRow(row);
  UpdateApply();
  MakePreviews();
  return true;
}

bool MendDialog::Dither() const { return dither_->isChecked(); }
void MendDialog::SetDither(bool dither) { dither_->setChecked(dither); }
QString MendDialog::PaletteFile() const { return palette_->text(); }
void MendDialog::SetPaletteFile(const QString& path) {
  palette_->setText(path);
  MakePreviews();
}

MendPlan MendDialog::ChosenPlan() const {
  std::vector<bool> chosen;
  for (int row = 0; row < RowCount(); ++row) chosen.push_back(Ticked(row));
  MendPlan plan = ChosenActions(plan_, chosen);
  plan.dither = Dither();
  plan.palette = PathBytes(PaletteFile());
  return plan;
}

QString MendDialog::EmptyText() const { return empty_->text(); }

void MendDialog::StartApplying(int steps) {
  applying_ = true;
  StopPreviews();
  rows_->setEnabled(false);
  for (QWidget* option : std::initializer_list<QWidget*>{dither_, palette_, browse_}) option->setEnabled(false);
  progress_->setRange(0, steps);
  progress_->setValue(0);
  progress_->show();
  UpdateApply();
}

void MendDialog::ShowProgress(int done) { progress_->setValue(done); }

void MendDialog::StopPreviews() {
  stop_previews_ = true;
  preview_worker_.Wait();
  stop_previews_ = false;
}

// The thumbnails are made one row after another on a thread of their own,
// each row's reaching the dialog as it is made; new options start them
// again.
void MendDialog::MakePreviews() {
  StopPreviews();
  const unsigned generation = ++generation_;
  previews_left_ = RowCount();
  struct Job {
    int row;
    MendAction action;
  };
  std::vector<Job> jobs;
  for (int row = 0; row < RowCount(); ++row) jobs.push_back({row, plan_.actions[static_cast<size_t>(row)]});
  const bool dither = Dither();
  const std::string palette_path = PathBytes(PaletteFile());
  const auto make = [this, generation, jobs = std::move(jobs), dither, palette_path] {
    NativeFileSystem fs;
    std::optional<Palette> palette;
    if (!palette_path.empty()) {
      std::string error;
      palette = ReadPalette(fs, palette_path, error);
    }
    const ConversionSettings settings{.dither = dither, .palette = palette ? &*palette : nullptr};
    for (const Job& job : jobs) {
      if (stop_previews_) return;
      QImage before;
      QImage after;
      if (IsSure(job.action.kind)) {
        before = ThumbnailOf(ReadImage(QFile::decodeName(QByteArray::fromStdString(job.action.source))), kThumbnail);
        std::string error;
        if (const auto bytes = PreviewBytes(job.action, fs, settings, error)) {
          after = ThumbnailOf(QImage::fromData(QByteArray::fromStdString(*bytes), "BMP"), kThumbnail);
        }
      }
      QMetaObject::invokeMethod(
          this, [this, generation, row = job.row, before, after] { PreviewMade(generation, row, before, after); },
          Qt::QueuedConnection);
    }
  };
  if (!preview_worker_.Start([make](const std::atomic<bool>& /*called_off*/) { make(); })) {
    make();  // no thread to be had: made here and now
  }
}

void MendDialog::PreviewMade(unsigned generation, int row, const QImage& before, const QImage& after) {
  if (generation != generation_) return;
  before_[static_cast<size_t>(row)] = before;
  after_[static_cast<size_t>(row)] = after;
  const auto show = [this, row](Column column, const QImage& image) {
    QTableWidgetItem* item = rows_->item(row, column);
    if (image.isNull()) {
      item->setData(Qt::DecorationRole, QVariant());
      return;
    }
    item->setData(Qt::DecorationRole, QPixmap::fromImage(image));
  };
  show(kBefore, before);
  show(kAfter, after);
  rows_->resizeRowToContents(row);
  if (--previews_left_ == 0) preview_worker_.Wait();
}
