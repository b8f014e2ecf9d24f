// The save dialog and the message boxes of the window, each behind a small
// interface so that tests can answer them.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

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
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Asks for the full path of a file to save to, `filters` offered as
  // "description (pattern)" and `selected_filter` chosen at first; nullopt
  // when cancelled. An existing file is replaced without a question.
  virtual std::optional<QString> AskFileName(QWidget* parent, const QStringList& filters,
                                             const QString& selected_filter) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text, MessageIcon icon) override;
};

class QtSaveDialog final : public SaveDialog {
 public:
  std::optional<QString> AskFileName(QWidget* parent, const QStringList& filters,
                                     const QString& selected_filter) override;
};
