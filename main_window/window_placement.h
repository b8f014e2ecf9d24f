// Where the window goes on a screen: its given place when it fits there,
// otherwise moved in by as little as it takes.
#pragma once

#include <QMargins>
#include <QRect>

// The client rectangle `client`, framed by `frame`, moved so that the frame
// lies wholly within `available` (a screen less its panels). A window that
// fits stays where it is; one larger than the area keeps to its top-left
// corner.
QRect KeepOnScreen(const QRect& client, const QMargins& frame, const QRect& available);

// Where the window opens: the client rectangle of `classic` size grown by
// one factor across and down, so that it keeps its proportions, until it
// is at least `wider` pixels wider than `classic`; grown no further than
// `available` (a screen less its panels) holds with the frame, and never
// smaller than `classic`; its frame centred on `available`, moved in as
// KeepOnScreen does when it is larger.
QRect StartPlace(const QSize& classic, int wider, const QMargins& frame, const QRect& available);
