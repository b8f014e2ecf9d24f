// What the report box tells of a bitmap or model line beyond its text: a
// tooltip over a bitmap line, and a details dialog for either, opened by a
// double-click or Enter.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "main_window/line_details.h"
#include "main_window/window_dialogs.h"

class QDialogButtonBox;
class QFormLayout;
class QPushButton;
class QLabel;
class QVBoxLayout;

// The image of a regular file Qt can read, read through the file-system
// layer (never blocking: a FIFO or device gives none; at most `most_bytes`),
// Qt's reader given only its bytes; a null image otherwise.
QImage ReadImage(const QString& path, size_t most_bytes = size_t{64} << 20);
// The image in `bytes`, in any format Qt reads, its complaints kept quiet;
// a null image when it reads none. Safe off the window's thread.
QImage ImageOf(QByteArray bytes);

// The image of a file Qt can read, scaled down to at most `most` pixels
// each way with its aspect kept, or a small one scaled up by a whole factor
// without smoothing until its longer side reaches `most`; a null image when
// it cannot be read.
QImage Thumbnail(const QString& path, int most = 64);
// `image`, when smaller than `least` pixels both ways, scaled up by the
// least whole factor that makes its longer side at least `least`, without
// smoothing: each pixel a square block.
QImage ScaledUp(const QImage& image, int least);
// The thumbnail of an image already read.
QImage ThumbnailOf(const QImage& image, int most = 64);

// A bitmap line's tooltip, as rich text: its name and status, why it is
// invalid, where a missing one may be, or the file it was found as, and a
// thumbnail of its file when Qt can read that.
QString BitmapToolTip(const BitmapLineFacts& facts);
// The same in plain words, without the thumbnail; for a model line its
// path, status and bitmap count.
QString LineDescription(const ReportLineDetails& details);

// A file name as the report's facts hold it, for the file system.
QString FactPath(const std::string& path);

class BitmapDetailsDialog final : public QDialog {
  Q_OBJECT

 public:
  // The header of the line's bitmap file is read now.
  BitmapDetailsDialog(const ReportLineDetails& details, UrlOpener& opener, QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(BitmapDetailsDialog)

  // The value shown beside `label` ("Path", "Size", ...); empty for none.
  QString Fact(const QString& label) const;
  // The path Copy Path copies, and the folder Open Folder opens.
  const QString& Path() const { return path_; }
  const QString& Folder() const { return folder_; }
  // Whether the image is shown.
  bool ShowsImage() const { return shows_image_; }

 public slots:
  // Open Folder: the folder in the desktop's file manager, or a note that
  // none could open it.
  void OpenFolder();
  // Copy Path: the path as it is on disk (not as escaped for showing), and
  // a note "Copied".
  void CopyPath();
  // A line under the facts that says they describe the files as they are
  // now, not as the run found them; none for an empty `text`.
  void SayNow(const QString& text);
  // What the last button said, empty when nothing.
  QString NoteText() const;

  // A button of its own that mends the bitmap: `label` ("Convert to 8-bit
  // BMP"), closing the dialog and then calling `act`.
  void OfferAction(const QString& label, const std::function<void()>& act);
  // That button, nullptr while none is offered.
  QPushButton* OfferedAction() const;

 private:
  void AddFact(const QString& label, const QString& value);
  void createFacts(const ReportLineDetails& details);
  void createImage(QWidget* parent);
  void createLeads(const BitmapLineFacts& facts);
  void createButtons();

  UrlOpener& opener_;
  // Says for a while what a button did, or could not do.
  void Note(const QString& text);

  QString path_;
  QString folder_;
  QLabel* note_ = nullptr;
  bool shows_image_ = false;
  std::vector<std::pair<QString, QString>> facts_;
  QFormLayout* form_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};
