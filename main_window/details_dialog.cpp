/*
 * Backs the bitmap-line tooltip and the details dialog with file reads done off the window's
 * thread. LineFiles queues asked-for paths, reads one at a time on its worker, decodes the image
 * and thumbnail there, and gets the result back on its own thread through a queued call to Done,
 * which keeps the newest few files and emits Read. BitmapToolTip asks it with ForToolTip and shows
 * "looking…" until a later ask finds the file kept. BitmapDetailsDialog asks with ReadForDialog,
 * waits for Read on its own path, then fetches the file with Kept and shows its header facts and
 * image.
 */
#include "main_window/details_dialog.h"

#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/file_system.h"

namespace {

// The room around an image shown in the dialog.
constexpr int kImagePadding = 8;

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// How long a file read for a tooltip is kept: long enough for the tooltip
// to be asked again while the pointer rests on its line.
constexpr auto kKeptFor = std::chrono::seconds(5);
// Files kept at most: their images may be large.
constexpr size_t kFilesKept = 4;

// Messages Qt's image readers give while this thread reads an image (a
// damaged PNG's "libpng error: ...") are dropped: the reader's answer, an
// image or none, says all the window needs, and the terminal the window was
// started from is no place for them. Every other message goes on as before.
thread_local bool reading_image = false;
// Shared by every thread, since the handler is installed once for the whole process; null means
// none was installed before.
std::atomic<QtMessageHandler> handler_before{nullptr};

void QuietWhileReading(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Only the reading thread's messages are dropped, because the flag is thread_local; fatal ones
  // always pass on.
  if (reading_image && type != QtFatalMsg) return;
  if (const QtMessageHandler before = handler_before.load(); before != nullptr) {
    before(type, context, message);
    return;
  }
  // With no earlier handler, the message is formatted by Qt's message pattern and printed to
  // stderr.
  const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
  std::fprintf(stderr, "%s\n", text.constData());
}

class QuietImageReading {
 public:
  QuietImageReading() {
    const QtMessageHandler current = qInstallMessageHandler(QuietWhileReading);
    // Installing again returns this same handler; storing it would make it call itself without
    // end.
    if (current != QuietWhileReading) handler_before.store(current);
    reading_image = true;
  }
  // The handler stays installed; only the flag ends, so later messages from this thread pass on.
  ~QuietImageReading() { reading_image = false; }
  Q_DISABLE_COPY_MOVE(QuietImageReading)
};

}  // namespace

QImage ScaledUp(const QImage& image, int least) {
  const int longer = std::max(image.width(), image.height());
  // The null check also keeps a zero `longer` out of the division below.
  if (image.isNull() || longer >= least) return image;
  // Rounds up: a 10 x 6 image with `least` 64 gives (64 + 9) / 10 = 7, so 70 x 42.
  const int factor = (least + longer - 1) / longer;
  return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QString FactPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QImage DecodeImage(const std::string& bytes) {
  if (bytes.empty()) return QImage();
  // fromRawData does not copy, so `bytes` must outlive the buffer and reader; both end within this
  // call.
  QByteArray held = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer source(&held);
  source.open(QIODevice::ReadOnly);
  const QuietImageReading quiet;
  QImageReader reader(&source);
  return reader.read();
}

QImage ReadImage(FileSystem& disk, const QString& path, size_t most_bytes) {
  const FileRead read = disk.ReadWholeFileUpTo(QFile::encodeName(path).toStdString(), most_bytes);
  return read.ok() ? DecodeImage(read.bytes) : QImage();
}

QImage ThumbnailOf(const QImage& image, int most) {
  if (image.isNull()) return image;
  const QSize size = image.size();
  if (size.width() > most || size.height() > most) {
    // A 1000 x 1 image scaled into 64 x 64 would be 64 x 0; expandedTo keeps it 64 x 1.
    return image.scaled(size.scaled(most, most, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
  }
  // A 10 x 10 bitmap would be a dot: each pixel becomes a square block.
  return ScaledUp(image, most);
}

LineFiles::LineFiles(FileSystem& disk, QObject* parent) : QObject(parent), disk_(disk) {}

LineFiles::~LineFiles() { worker_.Stop(); }

// Ignores age, unlike ForToolTip; Done keeps one entry per path, so the first match is the only
// one.
std::optional<LineFiles::File> LineFiles::Kept(const std::string& path) const {
  for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
    if (kept->path == path) return kept->file;
  }
  return std::nullopt;
}

std::optional<LineFiles::File> LineFiles::ForToolTip(const std::string& path) {
  // A file being read now is read afresh, so its kept copy may be stale and is not offered.
  if (reading_ != path) {
    const auto now = std::chrono::steady_clock::now();
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
      if (kept->path == path && now - kept->when < kKeptFor) return kept->file;
    }
  }
  // Reached for a file not kept, too old, or being read now; Want then starts or queues a read, or
  // does nothing when the path is already being read.
  Want({path, false});
  return std::nullopt;
}

void LineFiles::ReadForDialog(const std::string& path) { Want({path, true}); }

void LineFiles::Want(Wanted wanted) {
  // Already being read: a dialog's ask only makes the image kept when it arrives.
  if (wanted.path == reading_) {
    keep_image_ = keep_image_ || wanted.for_dialog;
    return;
  }
  // Only the tooltip shown last is worth its file.
  if (!wanted.for_dialog) std::erase_if(waiting_, [](const Wanted& waiting) { return !waiting.for_dialog; });
  // A path asked twice waits once.
  const bool waits = std::any_of(waiting_.begin(), waiting_.end(),
                                 [&](const Wanted& waiting) { return waiting.path == wanted.path; });
  if (!waits) waiting_.push_back(std::move(wanted));
  // Only one read runs at a time; the rest start from Done.
  if (reading_.empty()) StartNext();
}

void LineFiles::StartNext() {
  if (waiting_.empty()) return;
  reading_ = waiting_.front().path;
  keep_image_ = waiting_.front().for_dialog;
  waiting_.erase(waiting_.begin());
  // The path is copied, since `reading_` changes before the worker is done.
  const auto read = [this, path = reading_](const std::atomic<bool>& called_off) {
    const LineFileRead read = ReadLineFile(disk_, path);
    File file{read.header, QImage(), QImage()};
    // Once called off, decoding is skipped, but Done is still posted with the header.
    if (!called_off) file.image = DecodeImage(read.bytes);
    if (!called_off) file.thumbnail = ThumbnailOf(file.image);
    // Queued, so Done runs on this object's thread and never inside the worker.
    QMetaObject::invokeMethod(this, [this, path, file] { Done(path, file); }, Qt::QueuedConnection);
  };
  // Done is queued here too, so Read is never emitted from within Want.
  if (!worker_.Start(read)) {
    // No thread to be had: read here and now, told as ever.
    const std::atomic<bool> go_on = false;
    read(go_on);
  }
}

void LineFiles::Done(const std::string& path, File file) {
  // Waits on the worker before StartNext may start it again.
  worker_.Wait();
  // A tooltip needs only the thumbnail; a large image is not kept for it.
  if (!keep_image_) file.image = QImage();
  std::erase_if(kept_, [&](const KeptFile& kept) { return kept.path == path; });
  // With four kept, the oldest (front) goes before the newest is added.
  if (kept_.size() >= kFilesKept) kept_.erase(kept_.begin());
  kept_.push_back({path, std::move(file), std::chrono::steady_clock::now()});
  reading_.clear();
  StartNext();
  // Emitted after the next read has started, so a slot sees the queue already moved on.
  emit Read(path);
}

QString BitmapToolTip(const BitmapLineFacts& facts, LineFiles* files) {
  const ShownTip tip = TipShown(facts);
  QString html = QStringLiteral("<p style=\"white-space:pre\"><b>") + FromBytes(tip.name).toHtmlEscaped() +
                 QStringLiteral("</b>: ") + FromBytes(tip.status).toHtmlEscaped();
  for (const std::string& line : tip.lines) html += QStringLiteral("<br>") + FromBytes(line).toHtmlEscaped();
  html += QStringLiteral("</p>");
  // Without a file or a LineFiles, only the text is shown.
  if (tip.file.empty() || files == nullptr) return html;
  const std::optional<LineFiles::File> file = files->ForToolTip(tip.file);
  // The file is being read now; a later ask for the tooltip finds it kept.
  if (!file) return html + QStringLiteral("<p><i>looking\u2026</i></p>");
  if (file->thumbnail.isNull()) return html;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The thumbnail goes inline as a base64 PNG data URI, with its own width and height.
  file->thumbnail.save(&buffer, "PNG");
  return html + QStringLiteral("<table cellpadding=\"8\"><tr><td><img src=\"data:image/png;base64,%1\" width=\"%2\" "
                               "height=\"%3\"></td></tr></table>")
                    .arg(QString::fromLatin1(png.toBase64()))
                    .arg(file->thumbnail.width())
                    .arg(file->thumbnail.height());
}

BitmapDetailsDialog::BitmapDetailsDialog(const ReportLineDetails& details, UrlOpener& opener, LineFiles& files,
                                         QWidget* parent)
    : QDialog(parent), opener_(opener), files_(files), details_(details) {
  setObjectName(QStringLiteral("detailsDialog"));
  setModal(true);
  layout_ = new QVBoxLayout(this);
  form_ = new QFormLayout;
  layout_->addLayout(form_);
  looking_ = new QLabel(QStringLiteral("looking\u2026"), this);
  looking_->setObjectName(QStringLiteral("looking"));
  layout_->addWidget(looking_);
  // Only a bitmap line waits for its facts; a model line's are all known now.
  awaiting_facts_ = details.kind == ReportLineDetails::Kind::kBitmap;
  ShowFacts();
  createButtons();
  connect(&files_, &LineFiles::Read, this, &BitmapDetailsDialog::FileRead);
  setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

void BitmapDetailsDialog::ShowDetails(const ReportLineDetails& details) {
  details_ = details;
  awaiting_facts_ = false;
  const std::string file = DetailsShown(details_).file;
  // An empty path or the one already awaited starts no read; the old file is dropped so its header
  // no longer shows.
  if (!file.empty() && file != awaited_file_) {
    awaited_file_ = file;
    file_.reset();
    files_.ReadForDialog(file);
  }
  ShowFacts();
}

void BitmapDetailsDialog::FileRead(const std::string& path) {
  if (path != awaited_file_) return;
  // Other paths' Read signals, such as tooltip reads, are ignored above.
  awaited_file_.clear();
  file_ = files_.Kept(path);
  ShowFacts();
  // A small bitmap is shown in square blocks, at least 64 pixels across.
  if (file_ && !shows_image_) createImage(ScaledUp(file_->image, 64));
}

QString BitmapDetailsDialog::Fact(const QString& label) const {
  const std::string wanted = label.toStdString();
  for (const DetailRow& row : facts_) {
    if (row.label == wanted) return FromBytes(row.value);
  }
  return QString();
}

void BitmapDetailsDialog::ShowFacts() {
  // Header facts come only from the file read for this dialog.
  const BitmapHeaderFacts* header = file_ && file_->header ? &*file_->header : nullptr;
  ShownDetails shown = DetailsShown(details_, header);
  // Shown through the visible escapes; opened and copied as on disk.
  setWindowTitle(QString::fromLatin1(kAppTitle) + QStringLiteral(" \u2014 ") + FromBytes(shown.title));
  path_ = FactPath(shown.path);
  folder_ = FactPath(shown.folder);
  facts_ = std::move(shown.rows);
  while (form_->rowCount() > 0) form_->removeRow(0);
  for (const DetailRow& row : facts_) {
    auto* value = new QLabel(FromBytes(row.value), this);
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form_->addRow(FromBytes(row.label) + QLatin1Char(':'), value);
  }
  looking_->setVisible(Looking());
}

void BitmapDetailsDialog::createImage(const QImage& image) {
  if (image.isNull()) return;
  // With room around it.
  auto* shown = new QLabel(this);
  shown->setObjectName(QStringLiteral("image"));
  shown->setPixmap(QPixmap::fromImage(image));
  shown->setMargin(kImagePadding);
  auto* area = new QScrollArea(this);
  area->setWidget(shown);
  area->setAlignment(Qt::AlignCenter);
  // Images up to 256 pixels tall are shown whole; taller ones scroll. Padding and frame count on
  // both sides.
  area->setMaximumHeight(std::min(image.height(), 256) + 2 * kImagePadding + 2 * area->frameWidth() + 2);
  // Goes just above "looking…", which stays above the note and buttons.
  layout_->insertWidget(layout_->indexOf(looking_), area);
  shows_image_ = true;
}

void BitmapDetailsDialog::createButtons() {
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("note"));
  layout_->addWidget(note_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* open_folder = buttons->addButton(QStringLiteral("Open Folder"), QDialogButtonBox::ActionRole);
  open_folder->setObjectName(QStringLiteral("openFolder"));
  QPushButton* copy_path = buttons->addButton(QStringLiteral("Copy Path"), QDialogButtonBox::ActionRole);
  copy_path->setObjectName(QStringLiteral("copyPath"));
  // Enter always closes, whichever button has the focus; every button is
  // reached by Tab.
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("close"));
  for (QPushButton* button : {open_folder, copy_path, close}) {
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
  }
  // With autoDefault off on every button, Enter goes to Close whichever has the focus.
  close->setDefault(true);
  connect(open_folder, &QPushButton::clicked, this, &BitmapDetailsDialog::OpenFolder);
  connect(copy_path, &QPushButton::clicked, this, &BitmapDetailsDialog::CopyPath);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout_->addWidget(buttons);
  buttons_ = buttons;
}

void BitmapDetailsDialog::OfferAction(const QString& label, const std::function<void()>& act) {
  QPushButton* button = buttons_->addButton(label, QDialogButtonBox::ActionRole);
  button->setObjectName(QStringLiteral("mendAction"));
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  // The dialog closes before `act` runs; `act` is copied into the slot.
  connect(button, &QPushButton::clicked, this, [this, act] {
    accept();
    act();
  });
}

QPushButton* BitmapDetailsDialog::OfferedAction() const {
  return findChild<QPushButton*>(QStringLiteral("mendAction"));
}

void BitmapDetailsDialog::OpenFolder() {
  if (!opener_.Open(QUrl::fromLocalFile(folder_))) Note(QStringLiteral("No file manager could open the folder"));
}

void BitmapDetailsDialog::CopyPath() {
  QGuiApplication::clipboard()->setText(path_);
  Note(QStringLiteral("Copied"));
}

void BitmapDetailsDialog::Note(const QString& text) {
  note_->setText(text);
  // Until another note, or a few seconds.
  QTimer::singleShot(3000, note_, [note = note_, text] {
    // A newer note is left alone by an older note's timer.
    if (note->text() == text) note->clear();
  });
}

QString BitmapDetailsDialog::NoteText() const { return note_->text(); }

void BitmapDetailsDialog::SayNow(const QString& text) {
  if (text.isEmpty()) return;
  auto* now = new QLabel(text, this);
  now->setObjectName(QStringLiteral("nowNote"));
  now->setTextFormat(Qt::PlainText);
  now->setWordWrap(true);
  // Goes just above the note line, below the facts, image and "looking…".
  layout_->insertWidget(layout_->indexOf(note_), now);
}
