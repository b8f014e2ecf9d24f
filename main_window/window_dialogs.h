// The save dialog and the message boxes of the window, each behind a small
// interface so that tests can answer them.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QUrl;
class QWidget;

// The title of every message box.
inline constexpr char kAppTitle[] = "Brindleck";

enum class MessageIcon { kNone, kExclamation, kCritical };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // A message box titled "Brindleck" with an OK button; returns once it is
  // closed.
  virtual void Show(QWidget* parent, const QString& text, MessageIcon icon) = 0;
  // A question titled "Brindleck" with Yes and No, No the default; true for
  // Yes.
  virtual bool Ask(QWidget* parent, const QString& text) = 0;
};

// Opens a URL, such as a folder, in the desktop's application for it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when nothing could open it.
  virtual bool Open(const QUrl& url) = 0;
};

// What the save dialog offers: `filters` as "description (pattern)",
// `selected_filter` chosen at first, opening in `folder` (the platform's
// choice when empty).
struct SaveRequest {
  QStringList filters;
  QString selected_filter;
  QString folder;
};

// The file the user chose and the filter chosen with it.
struct SaveAnswer {
  QString file_name;
  QString filter;
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Asks for the full path of a file to save to; nullopt when cancelled. An
  // existing file is chosen only after the user has agreed to replace it.
  virtual std::optional<SaveAnswer> AskFileName(QWidget* parent, const SaveRequest& request) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text, MessageIcon icon) override;
  bool Ask(QWidget* parent, const QString& text) override;
};

class QtUrlOpener final : public UrlOpener {
 public:
  bool Open(const QUrl& url) override;
};

class QtSaveDialog final : public SaveDialog {
 public:
  std::optional<SaveAnswer> AskFileName(QWidget* parent, const SaveRequest& request) override;
};

// Sets `dialog` up as AskFileName shows it: for saving, asking before it
// replaces a file, in the request's folder, with the selected filter's
// extension added to a name without one, following the filter chosen.
void PrepareSaveDialog(QFileDialog& dialog, const SaveRequest& request);
