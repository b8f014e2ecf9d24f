// Answers for the window's dialogs in tests: message boxes that record what
// they show, and a save dialog that gives a set answer and records what it
// was asked.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "main_window/window_dialogs.h"

class FakeMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* /*parent*/, const QString& text, MessageIcon icon) override {
    texts.push_back(text.toStdString());
    icons.push_back(icon);
  }
  std::vector<std::string> texts;
  std::vector<MessageIcon> icons;
};

class FakeSaveDialog final : public SaveDialog {
 public:
  std::optional<QString> AskFileName(QWidget* /*parent*/, const QStringList& filters,
                                     const QString& selected_filter) override {
    ++times_asked;
    offered_filters = filters;
    preselected = selected_filter;
    return answer;
  }
  std::optional<QString> answer;
  int times_asked = 0;
  QStringList offered_filters;
  QString preselected;
};
