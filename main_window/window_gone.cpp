#include "main_window/window_gone.h"

#include <QCoreApplication>
#include <QMetaObject>

#ifdef BRINDLECK_WATCH_XCB
#include <xcb/xcb.h>
#endif

WindowGoneWatch::WindowGoneWatch(QWidget* window) : window_(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowGoneWatch::~WindowGoneWatch() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowGoneWatch::nativeEventFilter(const QByteArray& event_type, void* message, qintptr* /*result*/) {
#ifdef BRINDLECK_WATCH_XCB
  if (window_ == nullptr || event_type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  const WId native = window_->internalWinId();
  if (native == 0 || destroyed->window != native) return false;
  // Closed once the event has been handled, as a close from its button:
  // a run under way is called off first.
  QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
#else
  (void)event_type;
  (void)message;
#endif
  return false;
}
