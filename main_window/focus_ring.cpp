#include "main_window/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

// The ring's width, and the room between it and the control.
constexpr int kWidth = 2;
constexpr int kGap = 1;

}  // namespace

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("focusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) { Follow(now); });
}

void FocusRing::Follow(QWidget* now) {
  // The focus in another window (a dialog over this one) leaves the ring
  // where it is: this window's control gets the focus back when the
  // dialog goes.
  if (now != nullptr && now->window() != parentWidget()->window()) return;
  // A control's own parts (a list's viewport) ring the control.
  while (now != nullptr && now->parentWidget() != parentWidget()) now = now->parentWidget();
  if (now == this) now = nullptr;
  if (ringed_ != nullptr) ringed_->removeEventFilter(this);
  ringed_ = now;
  if (ringed_ == nullptr) {
    hide();
    return;
  }
  ringed_->installEventFilter(this);
  Place();
}

void FocusRing::Place() {
  if (ringed_ == nullptr || !ringed_->isVisible()) {
    hide();
    return;
  }
  const int margin = kWidth + kGap;
  setGeometry(ringed_->geometry().adjusted(-margin, -margin, margin, margin));
  raise();
  show();
  update();
}

// The ring moves and grows with its control.
bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ringed_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide: Place(); break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kWidth);
  painter.setPen(pen);
  painter.drawRoundedRect(QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0), 3, 3);
}
