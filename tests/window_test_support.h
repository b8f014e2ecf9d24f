// Answers for the window's dialogs in tests: message boxes that record what
// they show, and a save dialog that gives a set answer and records what it
// was asked; and a wait for the end of the window's run.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "main_window/frm_dml.h"
#include "main_window/window_dialogs.h"

class FakeMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* /*parent*/, const QString& text, MessageIcon icon) override {
    texts.push_back(text.toStdString());
    icons.push_back(icon);
  }
  bool Ask(QWidget* /*parent*/, const QString& text) override {
    questions.push_back(text.toStdString());
    return answer_yes;
  }
  std::vector<std::string> texts;
  std::vector<MessageIcon> icons;
  std::vector<std::string> questions;
  bool answer_yes = false;
};

class FakeSaveDialog final : public SaveDialog {
 public:
  std::optional<SaveAnswer> AskFileName(QWidget* /*parent*/, const SaveRequest& request) override {
    ++times_asked;
    offered_filters = request.filters;
    preselected = request.selected_filter;
    folder = request.folder;
    if (!answer) return std::nullopt;
    return SaveAnswer{*answer, answer_filter.isEmpty() ? request.selected_filter : answer_filter};
  }
  // The file chosen, with `answer_filter` (the preselected one when empty).
  std::optional<QString> answer;
  QString answer_filter;
  int times_asked = 0;
  QStringList offered_filters;
  QString preselected;
  QString folder;
};

// Waits until the window's run, if one is under way, has ended.
inline void WaitForRun(frmDML& form) {
  while (form.Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Waits until the report Save Report is writing, if any, has been written
// and the window has said so.
inline void WaitForSave(frmDML& form) {
  while (form.Saving()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
