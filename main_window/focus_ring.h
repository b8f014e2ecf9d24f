// A ring drawn around whichever of a window's controls has the keyboard
// focus, whatever the style shows of it: item views and the report box show
// none of their own.
#pragma once

#include <QPointer>
#include <QWidget>

class FocusRing final : public QWidget {
  Q_OBJECT

 public:
  // Rings the controls that are direct children of `window`.
  explicit FocusRing(QWidget* window);

  // The control ringed now, or nullptr.
  QWidget* ringed() const { return ringed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QWidget* now);
  void Place();

  QPointer<QWidget> ringed_;
};
