#include "main_window/window_placement.h"

#include <algorithm>
#include <cmath>

QRect KeepOnScreen(const QRect& client, const QMargins& frame, const QRect& available) {
  const QRect framed = client.marginsAdded(frame);
  // Along one axis: the frame's start, moved in from the far edge first and
  // the near edge last, so the near edge wins when the window is too large.
  const auto fit = [](int start, int length, int area_start, int area_length) {
    return std::max(std::min(start, area_start + area_length - length), area_start);
  };
  const int left = fit(framed.left(), framed.width(), available.left(), available.width());
  const int top = fit(framed.top(), framed.height(), available.top(), available.height());
  return client.translated(left - framed.left(), top - framed.top());
}

QRect StartPlace(const QSize& classic, int wider, const QMargins& frame, const QRect& available) {
  const QSize room = available.size().shrunkBy(frame);
  const int wanted_width = classic.width() + std::max(0, wider);
  const double wanted = static_cast<double>(wanted_width) / classic.width();
  const double allowed = std::min(static_cast<double>(room.width()) / classic.width(),
                                  static_cast<double>(room.height()) / classic.height());
  QSize size;
  if (wanted <= allowed) {
    size = QSize(wanted_width, static_cast<int>(std::lround(classic.height() * wanted)));
  } else {
    const double factor = std::max(1.0, allowed);
    // A hair over, so that a factor of exactly the room's height or width
    // gives all of it.
    size = QSize(static_cast<int>(classic.width() * factor + 1e-6), static_cast<int>(classic.height() * factor + 1e-6))
               .expandedTo(classic);
  }
  const QSize framed = size.grownBy(frame);
  const QPoint corner(available.left() + (available.width() - framed.width()) / 2 + frame.left(),
                      available.top() + (available.height() - framed.height()) / 2 + frame.top());
  return KeepOnScreen(QRect(corner, size), frame, available);
}
