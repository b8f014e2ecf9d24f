#include "main_window/window_placement.h"

#include <algorithm>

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
