/*
 * Builds the mend dialog's widgets around a MendSession and keeps them as a view of it, so the
 * session, not the widgets, holds the ticks and options. Each tick, pick, dither or palette change
 * goes to the session first, and the widget then shows what the session reports back. Previews
 * start in the constructor and again whenever an option or pick changes. They arrive through
 * PreviewMade on the session's worker, are decoded and scaled there, and are queued to ShowPreview
 * on the dialog's thread, which drops any from an earlier start by their generation number. Apply
 * and Cancel only emit signals; the caller answers with StartApplying and ShowProgress.
 */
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
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "main_window/details_dialog.h"
#include "main_window/window_dialogs.h"

namespace {

// The side of a thumbnail: a small bitmap is scaled up to it.
constexpr int kThumbnail = 64;

// Report text is UTF-8, while paths go through QFile's file-name encoding, PathText one way and
// PathBytes the other.
QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// rows_count_ is read from the session once; the table's size, before_, after_ and previews_left_
// all rely on it.
MendDialog::MendDialog(MendSession& session, QWidget* parent)
    : QDialog(parent), session_(session), rows_count_(static_cast<int>(session.RowCount())) {
  setObjectName(QStringLiteral("mendDialog"));
  setWindowTitle(QString::fromLatin1(kAppTitle) + QStringLiteral(" \u2014 Mend"));
  // The layout comes first because createRows, createOptions and createButtons each append to it
  // through layout(). The order of calls is the order on screen: message, table, options, progress
  // bar, buttons.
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
  // With no rows, the message takes the table's place and the dialog is made shorter.
  const bool any = RowCount() != 0;
  empty_->setText(any ? QString() : FromBytes(NothingToMendText()));
  empty_->setVisible(!any);
  rows_->setVisible(any);
  resize(1040, any ? 480 : 160);
  // Started last, after createRows has sized before_ and after_, which ShowPreview writes into by
  // row.
  MakePreviews();
}

// The session was given this dialog as its preview callback, so previews are stopped before the
// dialog goes.
MendDialog::~MendDialog() { session_.StopPreviews(); }

void MendDialog::createRows() {
  // The header labels follow the Column enum; the tick column has none.
  rows_ = new QTableWidget(RowCount(), kColumns, this);
  rows_->setObjectName(QStringLiteral("actions"));
  rows_->setHorizontalHeaderLabels({QString(), QStringLiteral("Before"), QStringLiteral("After"), QStringLiteral("What"),
                                    QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Why")});
  // Long paths keep both ends in sight; the whole path is the cell's tooltip.
  rows_->setTextElideMode(Qt::ElideMiddle);
  rows_->horizontalHeader()->setStretchLastSection(true);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  // With kThumbnail at 64, rows start 72 pixels high while icons may be 128 square; ShowPreview
  // resizes each row once its images are set.
  rows_->verticalHeader()->setDefaultSectionSize(kThumbnail + 8);
  rows_->setIconSize(QSize(2 * kThumbnail, 2 * kThumbnail));
  // One null image per row until that row's preview arrives.
  before_.resize(static_cast<size_t>(RowCount()));
  after_.resize(static_cast<size_t>(RowCount()));
  for (int row = 0; row < RowCount(); ++row) FillRow(row);
  rows_->resizeColumnsToContents();
  // Thumbnail columns are fixed at 2 × 64 + 12 = 140 pixels, and the path columns are capped at
  // 220 after fitting their contents.
  rows_->setColumnWidth(kBefore, 2 * kThumbnail + 12);
  rows_->setColumnWidth(kAfter, 2 * kThumbnail + 12);
  for (const Column path : {kFrom, kTo}) rows_->setColumnWidth(path, std::min(rows_->columnWidth(path), 220));
  // itemChanged fires for any cell, so only the tick column is acted on. The session may refuse
  // the choice, so the box is reset to what it holds.
  connect(rows_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() != kTick) return;
    const auto row = static_cast<size_t>(item->row());
    session_.Choose(row, item->checkState() == Qt::Checked);
    // The box shows the session's choice, whatever was clicked.
    const Qt::CheckState chosen = session_.Chosen(row) ? Qt::Checked : Qt::Unchecked;
    // This re-enters the handler, but the state then matches the session, so it stops there.
    if (item->checkState() != chosen) item->setCheckState(chosen);
    UpdateApply();
  });
  static_cast<QVBoxLayout*>(layout())->addWidget(rows_);
}

// Builds every cell of a row from the session's action. It runs for each row at build time and
// again for one row after Pick, replacing the items already there.
void MendDialog::FillRow(int row) {
  const auto at = static_cast<size_t>(row);
  const MendAction& action = plan().actions[at];
  const MendRowText text = RowText(action);
  auto* tick = new QTableWidgetItem;
  // A row the session cannot choose keeps a check box but not ItemIsEnabled, so its box shows but
  // cannot be clicked.
  tick->setFlags(session_.Choosable(at) ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsUserCheckable);
  tick->setCheckState(session_.Chosen(at) ? Qt::Checked : Qt::Unchecked);
  // Blocks itemChanged until the function returns, so replacing the cells never calls
  // session_.Choose.
  const QSignalBlocker quiet(rows_);  // the session set it: nothing to tell it
  rows_->setItem(row, kTick, tick);
  rows_->setItem(row, kWhat, new QTableWidgetItem(FromBytes(text.what)));
  // The tooltip holds the whole text, since long cells are elided in the middle.
  const auto path_item = [](const QString& path) {
    auto* item = new QTableWidgetItem(path);
    item->setToolTip(path);
    return item;
  };
  rows_->setItem(row, kTo, path_item(FromBytes(text.to)));
  rows_->setItem(row, kWhy, path_item(FromBytes(text.why)));
  rows_->setItem(row, kBefore, new QTableWidgetItem);
  rows_->setItem(row, kAfter, new QTableWidgetItem);
  // A sure row, or one that cannot be mended: the file it would use.
  if (action.kind != MendKind::kUnsure) {
    rows_->setItem(row, kFrom, path_item(FromBytes(text.from)));
    // Drops any combo box that an earlier fill of this row left in the cell.
    rows_->removeCellWidget(row, kFrom);
    return;
  }
  // An unsure row: its suggestions, one of which the user may pick.
  rows_->setItem(row, kFrom, new QTableWidgetItem);
  auto* pick = new QComboBox(rows_);
  pick->setObjectName(QStringLiteral("pick%1").arg(row));
  // Index 0 is a prompt; suggestions start at index 1, each carrying its path as item data.
  pick->addItem(QStringLiteral("Pick a file\u2026"));
  for (size_t index = 0; index < action.suggestions.size(); ++index) {
    pick->addItem(FromBytes(text.suggestions[index]), PathText(action.suggestions[index].path));
  }
  // activated fires only on the user's choice, and the prompt at index 0 is ignored.
  connect(pick, &QComboBox::activated, this, [this, row, pick](int index) {
    if (index > 0) Pick(row, pick->itemData(index).toString());
  });
  rows_->setCellWidget(row, kFrom, pick);
}

// Builds the dither box, the palette field and Browse, wires each to the session, and hides them
// all when there are no rows.
void MendDialog::createOptions() {
  auto* options = new QHBoxLayout;
  dither_ = new QCheckBox(QStringLiteral("&Dither images of more than 256 colours"), this);
  dither_->setObjectName(QStringLiteral("dither"));
  dither_->setChecked(session_.Dither());
  options->addWidget(dither_);
  auto* palette_label = new QLabel(QStringLiteral("&Palette file:"), this);
  palette_ = new QLineEdit(this);
  palette_->setObjectName(QStringLiteral("palette"));
  palette_->setPlaceholderText(QStringLiteral("each image's own colours"));
  palette_->setText(PathText(session_.PaletteFile()));
  palette_label->setBuddy(palette_);
  browse_ = new QPushButton(QStringLiteral("&Browse\u2026"), this);
  browse_->setObjectName(QStringLiteral("browsePalette"));
  // Keeps Browse from becoming the dialog's default button, leaving Enter to Apply.
  browse_->setAutoDefault(false);
  options->addWidget(palette_label);
  options->addWidget(palette_, 1);
  options->addWidget(browse_);
  static_cast<QVBoxLayout*>(layout())->addLayout(options);
  // SetDither reaches the session through this signal as well, since setChecked emits toggled.
  connect(dither_, &QCheckBox::toggled, this, [this](bool dither) {
    session_.SetDither(dither);
    MakePreviews();
  });
  // editingFinished comes on Enter or when the field loses focus.
  connect(palette_, &QLineEdit::editingFinished, this, &MendDialog::PaletteChanged);
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Palette file"), PaletteFile(),
        QStringLiteral("Palettes (*.bmp *.pal *.act *.BMP *.PAL *.ACT);;All files (*)"));
    // A cancelled file dialog gives an empty string, which leaves the palette as it was.
    if (!chosen.isEmpty()) SetPaletteFile(chosen);
  });
  if (RowCount() == 0) {
    for (QWidget* option : std::initializer_list<QWidget*>{dither_, palette_label, palette_, browse_}) option->hide();
  }
}

void MendDialog::createButtons() {
  auto* buttons = new QDialogButtonBox(this);
  apply_ = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::AcceptRole);
  apply_->setObjectName(QStringLiteral("apply"));
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("cancel"));
  // With no rows, only Cancel is shown.
  apply_->setVisible(RowCount() != 0);
  connect(apply_, &QPushButton::clicked, this, [this] {
    // Guards against a click while applying or while Apply is disabled.
    if (applying_ || !apply_->isEnabled()) return;
    session_.SetPaletteFile(PathBytes(PaletteFile()));  // typed, and not yet left
    emit ApplyRequested();
  });
  connect(cancel_, &QPushButton::clicked, this, &MendDialog::reject);
  static_cast<QVBoxLayout*>(layout())->addWidget(buttons);
  UpdateApply();
}

// While applying, the first Cancel, Esc or close disables Cancel and asks once to stop. The dialog
// stays open until the caller closes it.
void MendDialog::reject() {
  if (!applying_) {
    QDialog::reject();
    return;
  }
  if (!cancel_->isEnabled()) return;  // asked already
  cancel_->setEnabled(false);
  emit CancelRequested();
}

// Apply is enabled only when a row is chosen and nothing is being applied. It is the default
// button only when a row is chosen, so Enter presses it then.
void MendDialog::UpdateApply() {
  const bool any = session_.AnyChosen();
  apply_->setEnabled(any && !applying_);
  apply_->setDefault(any);
}

// For an unsure row the From cell is a combo box over an empty item, so the combo's text is
// returned.
QString MendDialog::Text(int row, Column column) const {
  if (column == kFrom) {
    if (const auto* pick = qobject_cast<QComboBox*>(rows_->cellWidget(row, kFrom))) return pick->currentText();
  }
  const QTableWidgetItem* item = rows_->item(row, column);
  return item == nullptr ? QString() : item->text();
}

bool MendDialog::Ticked(int row) const { return session_.Chosen(static_cast<size_t>(row)); }

// Goes through the cell, so the itemChanged handler passes it to the session just as a click
// would; rows that cannot be ticked are left alone.
void MendDialog::SetTicked(int row, bool ticked) {
  if (!Tickable(row)) return;
  rows_->item(row, kTick)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool MendDialog::Tickable(int row) const { return session_.Choosable(static_cast<size_t>(row)); }

QStringList MendDialog::Suggestions(int row) const {
  QStringList paths;
  // at() throws std::out_of_range for a row outside the plan.
  for (const MendSuggestion& suggestion : plan().actions.at(static_cast<size_t>(row)).suggestions) {
    paths << PathText(suggestion.path);
  }
  return paths;
}

// Refused while applying or when the session refuses the path. On success, the row is rebuilt from
// the session's updated action, and previews start again for the new file.
bool MendDialog::Pick(int row, const QString& path) {
  if (applying_ || !session_.Pick(static_cast<size_t>(row), PathBytes(path))) return false;
  FillRow(row);
  UpdateApply();
  MakePreviews();
  return true;
}

bool MendDialog::Dither() const { return dither_->isChecked(); }
void MendDialog::SetDither(bool dither) { dither_->setChecked(dither); }
QString MendDialog::PaletteFile() const { return palette_->text(); }
// setText does not emit editingFinished, so the session is told directly.
void MendDialog::SetPaletteFile(const QString& path) {
  palette_->setText(path);
  PaletteChanged();
}

void MendDialog::PaletteChanged() {
  session_.SetPaletteFile(PathBytes(PaletteFile()));
  MakePreviews();
}

MendPlan MendDialog::ChosenPlan() const { return session_.ChosenPlan(); }

QString MendDialog::EmptyText() const { return empty_->text(); }

// Previews stop so they do not run alongside the work. The table and options are held, and
// UpdateApply disables Apply because applying_ is set. Cancel stays enabled.
void MendDialog::StartApplying(int steps) {
  applying_ = true;
  session_.StopPreviews();
  rows_->setEnabled(false);
  for (QWidget* option : std::initializer_list<QWidget*>{dither_, palette_, browse_}) option->setEnabled(false);
  progress_->setRange(0, steps);
  progress_->setValue(0);
  progress_->show();
  UpdateApply();
}

void MendDialog::ShowProgress(int done) { progress_->setValue(done); }

// The thumbnails are made one row after another by the session, each row's
// reaching the dialog as it is made; new options start them again.
void MendDialog::MakePreviews() {
  // Every row is counted as outstanding again. The generation the session returns marks which
  // previews ShowPreview still accepts.
  previews_left_ = RowCount();
  generation_ = session_.StartPreviews(*this);
}

// Runs on the session's worker, so decoding and scaling happen off the window's thread. The images
// are copied into the lambda and shown by a queued call on the dialog's thread.
void MendDialog::PreviewMade(unsigned generation, size_t row, MendPreview preview) {
  const QImage before = ThumbnailOf(DecodeImage(preview.before), kThumbnail);
  const QImage after = ThumbnailOf(DecodeImage(preview.after), kThumbnail);
  QMetaObject::invokeMethod(
      this,
      [this, generation, row = static_cast<int>(row), before, after] { ShowPreview(generation, row, before, after); },
      Qt::QueuedConnection);
}

void MendDialog::ShowPreview(unsigned generation, int row, const QImage& before, const QImage& after) {
  // A preview from an earlier start of the previews is dropped and not counted.
  if (generation != generation_) return;
  before_[static_cast<size_t>(row)] = before;
  after_[static_cast<size_t>(row)] = after;
  const auto show = [this, row](Column column, const QImage& image) {
    QTableWidgetItem* item = rows_->item(row, column);
    // A null image clears the cell's decoration, so a row does not keep a thumbnail from an
    // earlier start.
    if (image.isNull()) {
      item->setData(Qt::DecorationRole, QVariant());
      return;
    }
    item->setData(Qt::DecorationRole, QPixmap::fromImage(image));
  };
  show(kBefore, before);
  show(kAfter, after);
  rows_->resizeRowToContents(row);
  // PreviewsDone turns true once every row of the current generation has arrived.
  --previews_left_;
}
