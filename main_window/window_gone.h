// A window whose native window is destroyed from outside (another program
// closes it without asking) gets no close event: the process would go on
// without a window. The watch sees the display's word for it and closes the
// window as its close button does.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

class WindowGoneWatch final : public QAbstractNativeEventFilter {
 public:
  // Watches `window`'s native window for as long as the watch lives.
  explicit WindowGoneWatch(QWidget* window);
  ~WindowGoneWatch() override;
  Q_DISABLE_COPY_MOVE(WindowGoneWatch)

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 private:
  QPointer<QWidget> window_;
};
