// Ways about a long report in the report box: the find bar above it (Ctrl+F
// opens it; typing finds, case ignored, from where the box's cursor is; F3
// and Shift+F3, or Enter and Shift+Enter in its field, go to the next and
// previous match, F3 also with the bar closed; Esc in it closes it and gives
// the box the focus), the next and previous problem (F8, Shift+F8), and
// "Show only problems", the report as a run reporting only problems gives
// it, made from the lines kept, with no run. The box shows the view; the
// report kept is never changed, so saving saves the report as run.
#pragma once

#include <QCheckBox>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "report/shown_lines.h"
#include "report/shown_report.h"

class QLabel;
class QLineEdit;
class QToolButton;
class ReportBox;

// The bar: its field, previous and next, what it found, and close.
class FindBar final : public QWidget {
  Q_OBJECT

 public:
  explicit FindBar(QWidget* parent = nullptr);

  QLineEdit* Field() const { return field_; }
  void SetNote(const QString& text);
  QString Note() const;

 signals:
  void FindAgain(bool forward);
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field_ = nullptr;
  QLabel* note_ = nullptr;
};

class ReportNavigation final : public QObject {
  Q_OBJECT

 public:
  // The bar and the check box go on `window`, above `box`, which shows the
  // lines of `report`; its keys work anywhere in the window.
  ReportNavigation(QWidget* window, ReportBox* box, const ShownReport& report);

  // A finished report now shows whole in the box.
  void ReportShown();
  // The box has no report, or one a run is still writing.
  void ReportCleared();

  // The report's line shown as line `box_line` of the box, and back (-1
  // for a report line the box does not show).
  int ReportLineOf(int box_line) const;
  int BoxLineOf(int report_line) const;

  FindBar* Bar() const { return bar_; }
  QCheckBox* OnlyProblems() const { return only_problems_; }
  // What the last search or step said ("3 of 12", "Not found", ...).
  QString Note() const { return note_; }

 public slots:
  void OpenBar();
  void CloseBar();
  // F3, Shift+F3: the next or previous match of the field's text; with
  // nothing to find, the bar opens.
  void FindAgain(bool forward);
  // F8, Shift+F8.
  void NextProblem(bool forward);
  void ShowOnlyProblems(bool only);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createShortcuts(QWidget* window);
  void Place();
  // Finds the field's text from byte `from` of the box's text.
  void Find(size_t from, bool forward);
  void SayNote(const QString& text);

  ReportBox* box_;
  const ShownReport& report_;
  FindBar* bar_ = nullptr;
  QCheckBox* only_problems_ = nullptr;
  ShownLines view_;
  bool has_report_ = false;
  QString note_;
};
