// What the report box tells of a bitmap or model line beyond its text: a
// tooltip over a bitmap line, and a details dialog for either, opened by a
// double-click or Enter. Their words are the runs' (line_details_text.h);
// the files behind them are read off the window's thread (LineFiles).
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main_window/window_dialogs.h"
#include "platform/worker.h"
#include "runs/line_details.h"
#include "runs/line_details_text.h"

class FileSystem;
class QDialogButtonBox;
class QFormLayout;
class QPushButton;
class QLabel;
class QVBoxLayout;

// The image Qt reads from `bytes`, a null image when it cannot read one; the
// reader's complaints are dropped. Safe on any thread.
QImage DecodeImage(const std::string& bytes);
// The image of a regular file Qt can read, read through `disk` (never
// blocking: a FIFO or device gives none; at most `most_bytes`); a null image
// otherwise. Not for the window's thread.
QImage ReadImage(FileSystem& disk, const QString& path, size_t most_bytes = kMostImageBytes);

// `image`, when smaller than `least` pixels both ways, scaled up by the
// least whole factor that makes its longer side at least `least`, without
// smoothing: each pixel a square block.
QImage ScaledUp(const QImage& image, int least);
// `image` scaled down to at most `most` pixels each way with its aspect
// kept, or a small one scaled up by a whole factor without smoothing until
// its longer side reaches `most`; a null image for a null one.
QImage ThumbnailOf(const QImage& image, int most = 64);

// A file name as the report's facts hold it, for the file system.
QString FactPath(const std::string& path);

// The files behind bitmap lines, each read on a worker when a tooltip or the
// details dialog asks for it, never on the window's thread: its header's
// facts, and its image and thumbnail decoded there too. What was read is
// kept a few seconds, so that a tooltip asked again as the pointer rests
// costs nothing, and files changed since are read again.
class LineFiles final : public QObject {
  Q_OBJECT

 public:
  struct File {
    std::optional<BitmapHeaderFacts> header;  // nullopt when it could not be read
    QImage image;  // null when Qt cannot read one, or when read for a tooltip
    QImage thumbnail;
  };

  explicit LineFiles(FileSystem& disk, QObject* parent = nullptr);
  // Waits for the file being read.
  ~LineFiles() override;
  Q_DISABLE_COPY_MOVE(LineFiles)

  // `path` (on disk) as read lately; nullopt while it is being read, which
  // asking starts. A tooltip's ask replaces any other tooltip's not yet
  // begun.
  std::optional<File> ForToolTip(const std::string& path);
  // Reads `path` afresh for a dialog, unless it is being read now; Read
  // follows.
  void ReadForDialog(const std::string& path);
  // `path` as read last, if it is kept.
  std::optional<File> Kept(const std::string& path) const;
  // Whether a file is being read, or waits to be.
  bool Reading() const { return !reading_.empty(); }

 signals:
  // `path` has been read.
  void Read(const std::string& path);

 private:
  struct Wanted {
    std::string path;
    bool for_dialog = false;
  };
  struct KeptFile {
    std::string path;
    File file;
    std::chrono::steady_clock::time_point when;
  };
  void Want(Wanted wanted);
  void StartNext();
  void Done(const std::string& path, File file);

  FileSystem& disk_;
  std::vector<KeptFile> kept_;   // newest last
  std::string reading_;          // the file being read; empty for none
  bool keep_image_ = false;      // whether a dialog waits for its image
  std::vector<Wanted> waiting_;  // to be read next, in order
  Worker worker_;                // last: it goes first, its work ended
};

// A bitmap line's tooltip, as rich text: its name and status, why it is
// invalid, where a missing one may be, or the file it was found as, and a
// thumbnail of its file from `files` when Qt can read that ("looking…"
// while it is read; none without `files`).
QString BitmapToolTip(const BitmapLineFacts& facts, LineFiles* files = nullptr);

class BitmapDetailsDialog final : public QDialog {
  Q_OBJECT

 public:
  // Shows what the line itself knows, and "looking…" for a bitmap until
  // ShowDetails gives its facts.
  BitmapDetailsDialog(const ReportLineDetails& details, UrlOpener& opener, LineFiles& files,
                      QWidget* parent = nullptr);
  Q_DISABLE_COPY_MOVE(BitmapDetailsDialog)

  // The line's facts, once found: shown at once, and its file read by
  // `files` for its header and image, "looking…" meanwhile.
  void ShowDetails(const ReportLineDetails& details);
  // Whether the line's facts or its file are still to come.
  bool Looking() const { return awaiting_facts_ || !awaited_file_.empty(); }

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
  void createImage(const QImage& image);
  void createButtons();
  // The facts as the line and its file now give them.
  void ShowFacts();
  void FileRead(const std::string& path);

  UrlOpener& opener_;
  LineFiles& files_;
  // Says for a while what a button did, or could not do.
  void Note(const QString& text);

  ReportLineDetails details_;
  bool awaiting_facts_ = false;
  std::string awaited_file_;  // the file being read for it; empty when none
  std::optional<LineFiles::File> file_;
  QString path_;
  QString folder_;
  QLabel* looking_ = nullptr;
  QLabel* note_ = nullptr;
  bool shows_image_ = false;
  std::vector<DetailRow> facts_;
  QFormLayout* form_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};
