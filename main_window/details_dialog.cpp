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
#include <memory>
#include <optional>

#include "facts/bitmap_header_facts.h"
#include "facts/bitmap_reasons.h"
#include "platform/file_system.h"

namespace {

// The room around an image shown in the dialog.
constexpr int kImagePadding = 8;

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString FolderOfPath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The bitmap's name as the report shows it, with its mapped name.
QString ShownName(const BitmapLineFacts& facts) {
  QString name = FromBytes(facts.name);
  if (!facts.mapped_name.empty()) name += QStringLiteral(" (") + FromBytes(facts.mapped_name) + QLatin1Char(')');
  return name;
}

// What a bitmap line tells, one short line each: a tooltip does not wrap,
// so each rule an invalid file breaks has a line of its own.
QStringList ToldLines(const BitmapLineFacts& facts) {
  QStringList lines;
  for (const std::string& line : ExplanationLines(facts, ReasonLayout::kLinePerRule)) lines << FromBytes(line);
  if (lines.isEmpty() && !facts.file.empty()) lines << FromBytes(facts.file);
  return lines;
}

// Messages Qt's image readers give while this thread reads an image (a
// damaged PNG's "libpng error: ...") are dropped: the reader's answer, an
// image or none, says all the window needs, and the terminal the window was
// started from is no place for them. Every other message goes on as before.
thread_local bool reading_image = false;
std::atomic<QtMessageHandler> handler_before{nullptr};

void QuietWhileReading(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (reading_image && type != QtFatalMsg) return;
  if (const QtMessageHandler before = handler_before.load(); before != nullptr) {
    before(type, context, message);
    return;
  }
  const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
  std::fprintf(stderr, "%s\n", text.constData());
}

class QuietImageReading {
 public:
  QuietImageReading() {
    const QtMessageHandler current = qInstallMessageHandler(QuietWhileReading);
    if (current != QuietWhileReading) handler_before.store(current);
    reading_image = true;
  }
  ~QuietImageReading() { reading_image = false; }
  Q_DISABLE_COPY_MOVE(QuietImageReading)
};

}  // namespace

QImage ScaledUp(const QImage& image, int least) {
  const int longer = std::max(image.width(), image.height());
  if (image.isNull() || longer >= least) return image;
  const int factor = (least + longer - 1) / longer;
  return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QString FactPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QImage ReadImage(const QString& path, size_t most_bytes) {
  PosixFileSystem disk;
  int error = 0;
  const std::unique_ptr<OpenFile> file = disk.OpenRegularFile(QFile::encodeName(path).toStdString(), error);
  if (file == nullptr) return QImage();
  QByteArray bytes;
  char buffer[1 << 16];
  for (;;) {
    const std::optional<size_t> got = file->ReadAt(static_cast<uint64_t>(bytes.size()), buffer, sizeof buffer);
    if (!got) return QImage();
    if (*got == 0) break;
    if (static_cast<size_t>(bytes.size()) + *got > most_bytes) return QImage();
    bytes.append(buffer, static_cast<qsizetype>(*got));
  }
  return ImageOf(bytes);
}

QImage ImageOf(QByteArray bytes) {
  QBuffer source(&bytes);
  source.open(QIODevice::ReadOnly);
  const QuietImageReading quiet;
  QImageReader reader(&source);
  return reader.read();
}

QImage Thumbnail(const QString& path, int most) { return ThumbnailOf(ReadImage(path), most); }

QImage ThumbnailOf(const QImage& image, int most) {
  if (image.isNull()) return image;
  const QSize size = image.size();
  if (size.width() > most || size.height() > most) {
    return image.scaled(size.scaled(most, most, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
  }
  // A 10 x 10 bitmap would be a dot: each pixel becomes a square block.
  return ScaledUp(image, most);
}

QString BitmapToolTip(const BitmapLineFacts& facts) {
  QString html = QStringLiteral("<p style=\"white-space:pre\"><b>") + ShownName(facts).toHtmlEscaped() +
                 QStringLiteral("</b>: ") + FromBytes(facts.status_text).toHtmlEscaped();
  for (const QString& line : ToldLines(facts)) html += QStringLiteral("<br>") + line.toHtmlEscaped();
  html += QStringLiteral("</p>");
  // The file is read only now, when the line is hovered.
  if (!facts.file.empty()) {
    const QImage thumbnail = Thumbnail(FactPath(facts.file_path));
    if (!thumbnail.isNull()) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      thumbnail.save(&buffer, "PNG");
      html += QStringLiteral("<table cellpadding=\"8\"><tr><td><img src=\"data:image/png;base64,%1\" width=\"%2\" "
                             "height=\"%3\"></td></tr></table>")
                  .arg(QString::fromLatin1(png.toBase64()))
                  .arg(thumbnail.width())
                  .arg(thumbnail.height());
    }
  }
  return html;
}

QString LineDescription(const ReportLineDetails& details) {
  if (details.kind == ReportLineDetails::Kind::kModel) {
    return QStringLiteral("%1: %2, %3 bitmaps")
        .arg(FromBytes(details.model.path), FromBytes(details.model.status_text))
        .arg(details.model.bitmap_count);
  }
  QStringList lines{ShownName(details.bitmap) + QStringLiteral(": ") + FromBytes(details.bitmap.status_text)};
  lines << ToldLines(details.bitmap);
  return lines.join(QLatin1Char('\n'));
}

BitmapDetailsDialog::BitmapDetailsDialog(const ReportLineDetails& details, UrlOpener& opener, QWidget* parent)
    : QDialog(parent), opener_(opener) {
  setObjectName(QStringLiteral("detailsDialog"));
  setModal(true);
  layout_ = new QVBoxLayout(this);
  form_ = new QFormLayout;
  layout_->addLayout(form_);
  createFacts(details);
  if (details.kind == ReportLineDetails::Kind::kBitmap) {
    createLeads(details.bitmap);
    createImage(this);
  }
  createButtons();
  setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

void BitmapDetailsDialog::AddFact(const QString& label, const QString& value) {
  if (value.isEmpty()) return;
  facts_.emplace_back(label, value);
  auto* shown = new QLabel(value, this);
  shown->setTextFormat(Qt::PlainText);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  form_->addRow(label + QLatin1Char(':'), shown);
}

QString BitmapDetailsDialog::Fact(const QString& label) const {
  for (const auto& [shown_label, value] : facts_) {
    if (shown_label == label) return value;
  }
  return QString();
}

void BitmapDetailsDialog::createFacts(const ReportLineDetails& details) {
  // Shown through the visible escapes; read, opened and copied as on disk.
  const QString model_path = FactPath(details.model.path);
  const QString model_on_disk = FactPath(details.model_path);
  if (details.kind == ReportLineDetails::Kind::kModel) {
    setWindowTitle(QString::fromLatin1(kAppTitle) + QStringLiteral(" \u2014 ") + model_path.section('/', -1));
    path_ = model_on_disk;
    folder_ = FolderOfPath(model_on_disk);
    AddFact(QStringLiteral("Model"), model_path);
    AddFact(QStringLiteral("Status"), FromBytes(details.model.status_text));
    AddFact(QStringLiteral("Bitmaps"), QString::number(details.model.bitmap_count));
    return;
  }
  const BitmapLineFacts& facts = details.bitmap;
  setWindowTitle(QString::fromLatin1(kAppTitle) + QStringLiteral(" \u2014 ") + FromBytes(facts.name));
  AddFact(QStringLiteral("Bitmap"), ShownName(facts));
  AddFact(QStringLiteral("Status"), FromBytes(facts.status_text));
  AddFact(QStringLiteral("Model"), model_path);
  if (facts.file.empty()) {
    // No file decided it: the path it was looked for at, in the model's folder.
    const std::string& looked_for =
        details.record.strMappedName.empty() ? details.record.strName : details.record.strMappedName;
    folder_ = FolderOfPath(model_on_disk);
    path_ = folder_ + QLatin1Char('/') + FactPath(looked_for);
    return;
  }
  path_ = FactPath(facts.file_path);
  folder_ = FolderOfPath(path_);
  AddFact(QStringLiteral("Path"), FactPath(facts.file));
  AddFact(QStringLiteral("Found as"), FromBytes(facts.found_as));
  // The header is read now, through the core's own reading of it.
  PosixFileSystem disk;
  const BitmapHeaderRead read = ReadBitmapHeader(QFile::encodeName(path_).toStdString(), disk);
  if (read.readable) {
    const BitmapHeaderFacts header = DescribeBitmapHeader(read);
    AddFact(QStringLiteral("Size"), FromBytes(WithThousands(header.size_on_disk)) + QStringLiteral(" bytes"));
    AddFact(QStringLiteral("Format"), FromBytes(HeaderKindText(header.kind)));
    if (header.kind != HeaderKind::kUnknown) {
      AddFact(QStringLiteral("Bits per pixel"), QString::number(header.bits_per_pixel));
      AddFact(QStringLiteral("Dimensions"), FromBytes(DimensionsText(header)));
    }
  }
  // Each rule the file breaks on a line of its own.
  QStringList rules;
  for (const std::string& rule : facts.rules) rules << FromBytes(rule);
  if (rules.isEmpty()) rules << FromBytes(facts.reason);
  AddFact(rules.size() > 1 ? QStringLiteral("Rules broken") : QStringLiteral("Rule broken"),
          rules.join(QLatin1Char('\n')));
  QStringList others;
  for (const std::string& other : facts.other_case_files) others << FromBytes(other);
  AddFact(QStringLiteral("Same name but for case"), others.join(QLatin1Char('\n')));
}

void BitmapDetailsDialog::createLeads(const BitmapLineFacts& facts) {
  QStringList leads;
  for (const BitmapLineFacts::Lead& lead : facts.leads) {
    leads << FromBytes(lead.path) + QStringLiteral(" \u2014 ") + FromBytes(lead.why);
  }
  if (facts.status == bmpMissing && facts.examined && leads.isEmpty()) {
    leads << QStringLiteral("no file of that name or a similar one nearby, nor in the lists");
  }
  AddFact(QStringLiteral("Leads"), leads.join(QLatin1Char('\n')));
}

void BitmapDetailsDialog::createImage(QWidget* parent) {
  if (!Fact(QStringLiteral("Path")).isEmpty()) {
    // A small bitmap is shown in square blocks, at least 64 pixels across,
    // with room around it.
    const QImage image = ScaledUp(ReadImage(path_), 64);
    if (image.isNull()) return;
    auto* shown = new QLabel(parent);
    shown->setObjectName(QStringLiteral("image"));
    shown->setPixmap(QPixmap::fromImage(image));
    shown->setMargin(kImagePadding);
    auto* area = new QScrollArea(parent);
    area->setWidget(shown);
    area->setAlignment(Qt::AlignCenter);
    area->setMaximumHeight(std::min(image.height(), 256) + 2 * kImagePadding + 2 * area->frameWidth() + 2);
    layout_->addWidget(area);
    shows_image_ = true;
  }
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
  layout_->insertWidget(layout_->indexOf(note_), now);
}
