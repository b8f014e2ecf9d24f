#include "main_window/find_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSizePolicy>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

#include "main_window/report_box.h"

namespace {

// The room left between the bar and the report box, and between the bar
// and the check box, in pixels.
constexpr int kGap = 3;

QToolButton* BarButton(QWidget* parent, const char* name, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tip);
  button->setAutoRaise(true);
  // The keys do what the buttons do; Tab goes from the field to the box.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("findBar"));
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("findField"));
  field_->setPlaceholderText(QStringLiteral("Find in the report"));
  field_->setAccessibleName(QStringLiteral("Find in the report"));
  field_->setClearButtonEnabled(false);
  field_->installEventFilter(this);
  auto* previous = BarButton(this, "findPrevious", QStringLiteral("Previous match (Shift+F3, Shift+Enter)"));
  previous->setArrowType(Qt::UpArrow);
  auto* next = BarButton(this, "findNext", QStringLiteral("Next match (F3, Enter)"));
  next->setArrowType(Qt::DownArrow);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("findNote"));
  note_->setTextFormat(Qt::PlainText);
  // The note is read whole; the field gives up room for it.
  note_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  field_->setMinimumWidth(field_->fontMetrics().averageCharWidth() * 6);
  auto* close = BarButton(this, "findClose", QStringLiteral("Close (Esc)"));
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(field_, 1);
  layout->addWidget(previous);
  layout->addWidget(next);
  layout->addWidget(note_);
  layout->addWidget(close);

  connect(previous, &QToolButton::clicked, this, [this] { emit FindAgain(false); });
  connect(next, &QToolButton::clicked, this, [this] { emit FindAgain(true); });
  connect(close, &QToolButton::clicked, this, &FindBar::Closed);
}

void FindBar::SetNote(const QString& text) { note_->setText(text); }
QString FindBar::Note() const { return note_->text(); }

// Enter and Shift+Enter find again; Esc closes the bar, before the window's
// own Esc (which calls a run off) can take it.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_) return QWidget::eventFilter(watched, event);
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (key->key() != Qt::Key_Escape && !enter) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  if (enter) {
    emit FindAgain((key->modifiers() & Qt::ShiftModifier) == 0);
  } else {
    emit Closed();
  }
  return true;
}

ReportNavigation::ReportNavigation(QWidget* window, ReportBox* box, const ShownReport& report)
    : QObject(window), box_(box), report_(report) {
  bar_ = new FindBar(window);
  bar_->hide();
  only_problems_ = new QCheckBox(QStringLiteral("Show only &problems"), window);
  only_problems_->setObjectName(QStringLiteral("onlyProblems"));
  only_problems_->setToolTip(
      QStringLiteral("Shows the lines a run with \u201cReport All Model Info\u201d unticked gives, with no run; "
                     "Save Report still saves the report as run"));
  only_problems_->setEnabled(false);  // until there is a report
  connect(only_problems_, &QCheckBox::toggled, this, &ReportNavigation::ShowOnlyProblems);
  connect(bar_->Field(), &QLineEdit::textEdited, this, [this] {
    // Typing finds from where the box is: the match grows with the text.
    Find(box_->SelectedBytes().first, true);
  });
  connect(bar_, &FindBar::FindAgain, this, &ReportNavigation::FindAgain);
  connect(bar_, &FindBar::Closed, this, &ReportNavigation::CloseBar);
  box_->installEventFilter(this);
  createShortcuts(window);
  Place();
}

void ReportNavigation::createShortcuts(QWidget* window) {
  const auto add = [this, window](QKeySequence keys, auto slot) {
    connect(new QShortcut(keys, window), &QShortcut::activated, this, slot);
  };
  add(QKeySequence(Qt::CTRL | Qt::Key_F), &ReportNavigation::OpenBar);
  add(QKeySequence(Qt::Key_F3), [this] { FindAgain(true); });
  add(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindAgain(false); });
  add(QKeySequence(Qt::Key_F8), [this] { NextProblem(true); });
  add(QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { NextProblem(false); });
}

// Above the report box, in the room between it and the buttons: the check
// box at its right edge, the bar from its left edge up to the check box.
void ReportNavigation::Place() {
  const QRect report = box_->geometry();
  const QSize check = only_problems_->sizeHint();
  const int height = std::max(bar_->sizeHint().height(), check.height());
  const int top = report.top() - kGap - height;
  only_problems_->setGeometry(report.right() + 1 - check.width(), top, check.width(), height);
  bar_->setGeometry(report.left(), top, std::max(0, only_problems_->x() - 2 * kGap - report.left()), height);
}

bool ReportNavigation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) Place();
  return QObject::eventFilter(watched, event);
}

void ReportNavigation::ReportShown() {
  has_report_ = true;
  view_.Make(report_, false);
  const QSignalBlocker quiet(only_problems_);
  only_problems_->setChecked(false);
  only_problems_->setEnabled(true);
}

void ReportNavigation::ReportCleared() {
  has_report_ = false;
  view_.Clear();
  const QSignalBlocker quiet(only_problems_);
  only_problems_->setChecked(false);
  only_problems_->setEnabled(false);
  SayNote(QString());
}

int ReportNavigation::ReportLineOf(int box_line) const {
  if (!has_report_ || box_line < 0) return box_line;
  return static_cast<int>(view_.ReportLineOf(static_cast<size_t>(box_line)));
}

int ReportNavigation::BoxLineOf(int report_line) const {
  if (!has_report_ || report_line < 0) return report_line;
  const size_t line = view_.ViewLineOf(static_cast<size_t>(report_line));
  if (line >= view_.LineCount() || view_.ReportLineOf(line) != static_cast<size_t>(report_line)) return -1;
  return static_cast<int>(line);
}

void ReportNavigation::OpenBar() {
  bar_->show();
  bar_->raise();
  bar_->Field()->setFocus(Qt::ShortcutFocusReason);
  bar_->Field()->selectAll();
}

void ReportNavigation::CloseBar() {
  bar_->hide();
  bar_->SetNote(QString());
  box_->setFocus(Qt::OtherFocusReason);
}

void ReportNavigation::FindAgain(bool forward) {
  if (bar_->Field()->text().isEmpty()) {
    OpenBar();
    return;
  }
  const auto [begin, end] = box_->SelectedBytes();
  // Going on from a match: from just after where it begins.
  Find(forward && end > begin ? begin + 1 : begin, forward);
}

void ReportNavigation::Find(size_t from, bool forward) {
  const QByteArray needle = bar_->Field()->text().toUtf8();
  if (needle.isEmpty()) {
    SayNote(QString());
    return;
  }
  const auto match =
      FindText(box_->Text(), std::string_view(needle.constData(), static_cast<size_t>(needle.size())), from, forward);
  if (!match) {
    SayNote(QStringLiteral("Not found"));
    return;
  }
  box_->SelectBytes(match->offset, match->offset + static_cast<size_t>(needle.size()));
  QString note = QStringLiteral("%1 of %2").arg(match->ordinal).arg(match->total);
  if (match->wrapped) note += forward ? QStringLiteral(", from the top") : QStringLiteral(", from the end");
  SayNote(note);
}

void ReportNavigation::NextProblem(bool forward) {
  if (!has_report_) return;
  const auto step = view_.NextProblem(static_cast<size_t>(std::max(0, box_->CursorLine())), forward);
  if (!step) {
    SayNote(QStringLiteral("No problems in the report"));
    return;
  }
  const auto [begin, end] = box_->LineBytes(static_cast<int>(step->at));
  box_->SelectBytes(begin, end);
  QString note = QStringLiteral("Problem %1 of %2").arg(step->ordinal).arg(view_.ProblemCount());
  if (step->wrapped) note += forward ? QStringLiteral(", from the top") : QStringLiteral(", from the end");
  SayNote(note);
}

// The box shows the view asked for; its cursor stays on the line of the
// report it was on, or on the next line shown.
void ReportNavigation::ShowOnlyProblems(bool only) {
  if (!has_report_ || view_.ProblemsOnly() == only) return;
  const size_t report_line = view_.ReportLineOf(static_cast<size_t>(std::max(0, box_->CursorLine())));
  view_.Make(report_, only);
  box_->Clear();  // the old text goes before the new is made
  box_->ShowText(view_.Text(report_));
  const int line = std::min(static_cast<int>(view_.ViewLineOf(report_line)), box_->LineCount() - 1);
  const size_t begin = box_->LineBytes(line).first;
  box_->SelectBytes(begin, begin);
  SayNote(QString());
}

// The note shows in the bar; with the bar closed, for a moment over the box.
void ReportNavigation::SayNote(const QString& text) {
  note_ = text;
  bar_->SetNote(text);
  if (!bar_->isVisible() && !text.isEmpty() && box_->isVisible()) {
    QToolTip::showText(box_->mapToGlobal(QPoint(0, 0)), text, box_, QRect(), 2000);
  }
}
