// Times a widget's paints from outside: the window benchmarks wait for the
// report box's first paint after it is armed.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>

// Notes the first paint of a widget after it is armed (painted = false).
class PaintWatch final : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

// Runs the event loop until the widget watched has painted since it was
// armed. The paint that set the flag runs to its end before processEvents
// returns.
inline void WaitForPaint(QApplication& app, PaintWatch& watch) {
  while (!watch.painted) app.processEvents(QEventLoop::AllEvents, 50);
}
