/*
 * A read-only, never-wrapped view of a coloured report, kept as UTF-8 bytes in shown_ with colour
 * runs. Only the lines in sight are laid out, each in its own QTextLayout on every paint. Lines
 * are found from indexed_starts_, the byte offset of every kIndexEvery-th line, plus a forward
 * scan for newlines, so no per-line table is kept. The selection is an anchor and a cursor in line
 * and UTF-16 column. OffsetOf and PositionOf convert these to and from byte offsets for callers
 * that work on the bytes. The content width is estimated when text arrives and widened while
 * painting; MonospaceFont picks a face whose columns line up.
 */
#include "main_window/report_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QCursor>
#include <QToolTip>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include "report/readable_colour.h"

namespace {

// Room between the frame and the text, as a plain text box leaves it.
constexpr int kMargin = 4;
// Wide enough for any line: no line is ever wrapped.
constexpr qreal kUnwrappedWidth = 1 << 20;

// Characters far apart in width in a proportional face, and those the
// report's names and words are mostly made of.
constexpr std::array<char16_t, 8> kColumnProbe = {u'i', u'W', u'm', u'l', u'.', u'0', u'_', u' '};

// Monospace families that Debian's font packages bring, tried in this order
// when the system's fixed font does not line columns up. The font
// configuration library depends on a package with one of them.
constexpr std::array<const char*, 9> kMonospaceFamilies = {
    "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Noto Mono", "Bitstream Vera Sans Mono",
    "Cousine",          "FreeMono",       "Nimbus Mono PS",  "TeX Gyre Cursor"};

// Whether `font` draws every probe character itself, all with one advance.
// A face's own fixed-pitch flag is not asked: some monospace faces do not
// set it, and fontconfig then calls them proportional.
bool LinesUpColumns(const QFont& font) {
  // Every probe must match the advance of 'i' exactly, and inFont rules out glyphs borrowed from a
  // fallback face.
  const QFontMetricsF metrics(font);
  const qreal advance = metrics.horizontalAdvance(QChar(kColumnProbe.front()));
  return advance > 0 && std::all_of(kColumnProbe.begin(), kColumnProbe.end(), [&](char16_t c) {
           return metrics.inFont(QChar(c)) && metrics.horizontalAdvance(QChar(c)) == advance;
         });
}

}  // namespace

// Tries the preferred font, then the listed families, then every Latin family the database knows,
// skipping absent and private ones. The first that lines up is returned at the preferred point
// size; if none does, the preferred font is kept.
QFont MonospaceFont(const QFont& preferred) {
  if (LinesUpColumns(preferred)) return preferred;
  QStringList families;
  for (const char* family : kMonospaceFamilies) families << QString::fromLatin1(family);
  families << QFontDatabase::families(QFontDatabase::Latin);
  for (const QString& family : families) {
    if (!QFontDatabase::hasFamily(family) || QFontDatabase::isPrivateFamily(family)) continue;
    QFont candidate(family);
    candidate.setPointSizeF(preferred.pointSizeF());
    candidate.setStyleHint(QFont::TypeWriter);
    if (LinesUpColumns(candidate)) return candidate;
  }
  return preferred;
}

// The system's fixed font at 10 points is passed through MonospaceFont. StrongFocus lets keys and
// clicks give the box focus for the cursor and selection.
ReportBox::ReportBox(qreal tab_stop, qreal default_tab, QWidget* parent)
    : QAbstractScrollArea(parent), tab_stop_(tab_stop), default_tab_(default_tab) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  setFont(MonospaceFont(font));
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(false);
  viewport()->setCursor(Qt::IBeamCursor);
  UpdateScrollBars();
}

// A colour of the document's table; black for one it does not list.
QColor ReportBox::ColourOf(int colour_index) const {
  // A negative index, or one past the table, gives black.
  const auto index = static_cast<size_t>(colour_index);
  if (colour_index < 0 || index >= shown_.colours.size()) return QColor(0, 0, 0);
  // Readable on the box's own background, light or dark, in the status's
  // hue.
  const QColor base = palette().color(QPalette::Base);
  const ReportColour background{static_cast<uint8_t>(base.red()), static_cast<uint8_t>(base.green()),
                                static_cast<uint8_t>(base.blue())};
  // ReadableColour adjusts the table's colour against the box's background.
  const ReportColour colour = ReadableColour(shown_.colours[index], background);
  return QColor(colour.red, colour.green, colour.blue);
}

// Replaces the text: everything is reset, then the new text is appended to nothing.
void ReportBox::ShowText(ShownText shown) {
  Clear();
  AppendText(std::move(shown));
}

// Empty text changes nothing, not even the scroll bars. Only the bytes from the old end onward are
// scanned for newlines.
void ReportBox::AppendText(ShownText more) {
  if (more.text.empty()) return;
  const size_t from = shown_.text.size();
  // WidestLine sees only the appended bytes; paintEvent widens content_width_ if a drawn line
  // turns out wider.
  content_width_ = std::max(content_width_, WidestLine(more.text));
  AppendShownText(shown_, std::move(more));
  const char* const text = shown_.text.data();
  const size_t size = shown_.text.size();
  // Each newline starts a new line at the byte after it. That start is recorded when the new
  // line's number, line_count_, is a multiple of kIndexEvery, so indexed_starts_[k] holds the
  // start of line k × kIndexEvery.
  for (const char* end = static_cast<const char*>(std::memchr(text + from, '\n', size - from)); end != nullptr;
       end = static_cast<const char*>(std::memchr(end + 1, '\n', size - static_cast<size_t>(end + 1 - text)))) {
    if (line_count_ % kIndexEvery == 0) indexed_starts_.push_back(static_cast<size_t>(end + 1 - text));
    ++line_count_;
  }
  UpdateScrollBars();
  viewport()->update();
}

// Empty text is one empty line, so line_count_ is 1 and the index holds only offset 0.
// described_line_ of -1 makes the next cursor move set the description again.
void ReportBox::Clear() {
  described_line_ = -1;
  shown_ = ShownText();
  // shrink_to_fit gives back the index of a large earlier report.
  indexed_starts_.assign(1, 0);
  indexed_starts_.shrink_to_fit();
  line_count_ = 1;
  content_width_ = 0;
  anchor_ = cursor_ = Position{};
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

size_t ReportBox::LineBegin(int line) const {
  size_t begin = indexed_starts_[static_cast<size_t>(line / kIndexEvery)];
  for (int skipped = 0; skipped < line % kIndexEvery; ++skipped) begin = LineEndFrom(begin) + 1;
  return begin;
}

// Returns the offset of the line's newline, or the text's size for the last line.
size_t ReportBox::LineEndFrom(size_t begin) const {
  const char* const text = shown_.text.data();
  const void* end = std::memchr(text + begin, '\n', shown_.text.size() - begin);
  return end == nullptr ? shown_.text.size() : static_cast<size_t>(static_cast<const char*>(end) - text);
}

size_t ReportBox::LineEnd(int line) const { return LineEndFrom(LineBegin(line)); }

// An out-of-range line gives an empty string.
QString ReportBox::LineText(int line) const {
  if (line < 0 || line >= LineCount()) return QString();
  const size_t begin = LineBegin(line);
  return QString::fromUtf8(shown_.text.data() + begin, static_cast<qsizetype>(LineEnd(line) - begin));
}

// Splits a line into pieces by colour run. Each format range is measured in UTF-16 units of the
// returned text, as QTextLayout needs. Out of range, or with no runs at all, the result is empty.
ReportBox::LineRuns ReportBox::RunsOf(int line) const {
  LineRuns runs;
  if (line < 0 || line >= LineCount() || shown_.colour_starts.empty()) return runs;
  const size_t begin = LineBegin(line);
  const size_t end = LineEnd(line);
  // The run that holds the line's first character, then those after it.
  auto run = std::upper_bound(shown_.colour_starts.begin(), shown_.colour_starts.end(), begin,
                              [](size_t offset, const ColourStart& start) { return offset < start.offset; });
  // With runs starting at bytes 0 and 10 and a line at bytes 6 to 15, upper_bound lands on the run
  // at 10 and steps back to the run at 0. Bytes 6 to 10 take the first colour and 10 to 15 the
  // second.
  if (run != shown_.colour_starts.begin()) --run;
  for (size_t at = begin; at < end; ++run) {
    const size_t next = run + 1 != shown_.colour_starts.end() ? std::min(end, (run + 1)->offset) : end;
    const QString piece = QString::fromUtf8(shown_.text.data() + at, static_cast<qsizetype>(next - at));
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(runs.text.size());
    range.length = static_cast<int>(piece.size());
    range.format.setForeground(ColourOf(run->colour_index));
    runs.text += piece;
    runs.formats.append(range);
    at = next;
  }
  return runs;
}

// The column is in UTF-16 units; outside every run an invalid colour comes back.
QColor ReportBox::ColourAt(int line, int column) const {
  const LineRuns runs = RunsOf(line);
  for (const QTextLayout::FormatRange& range : runs.formats) {
    if (column >= range.start && column < range.start + range.length) return range.format.foreground().color();
  }
  return QColor();
}

// The vertical scroll bar counts lines, so its value is the top line.
int ReportBox::FirstVisibleLine() const { return verticalScrollBar()->value(); }

// Lays out one line with the viewport as its paint device. The first tab goes to tab_stop_ and
// later ones every default_tab_. The line is 1 << 20 pixels wide, so it never wraps.
std::unique_ptr<QTextLayout> ReportBox::LayOut(int line) const {
  LineRuns runs = RunsOf(line);
  auto layout = std::make_unique<QTextLayout>(runs.text, font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabs({QTextOption::Tab(tab_stop_, QTextOption::LeftTab)});
  option.setTabStopDistance(default_tab_);
  layout->setTextOption(option);
  layout->setFormats(runs.formats);
  layout->beginLayout();
  QTextLine text_line = layout->createLine();
  if (text_line.isValid()) text_line.setLineWidth(kUnwrappedWidth);
  layout->endLayout();
  return layout;
}

// Rounded up, and at least 1, since other methods divide by it.
int ReportBox::LineHeight() const { return std::max(1, qCeil(QFontMetricsF(font()).lineSpacing())); }

// The box width that shows `message` after the first tab stop without scrolling. It adds margins
// and frame on both sides, the vertical scroll bar, and one pixel for rounding.
int ReportBox::WidthShowingStatus(const QString& message) const {
  const qreal text = tab_stop_ + QFontMetricsF(font()).horizontalAdvance(message);
  const int scroll_bar = verticalScrollBar()->sizeHint().width();
  return qCeil(text) + 2 * kMargin + 2 * frameWidth() + scroll_bar + 1;
}

// For example, a viewport 300 high with 17-pixel lines shows (300 − 4) / 17 = 17 lines.
int ReportBox::LinesInSight() const { return std::max(1, (viewport()->height() - kMargin) / LineHeight()); }

// An estimate that needs no layout: each code point counts as wide as the widest of "0MWmw_", and
// UTF-8 continuation bytes add nothing.
qreal ReportBox::WidestLine(std::string_view text) const {
  const QFontMetricsF metrics(font());
  qreal char_width = 0;
  for (const QChar c : QStringLiteral("0MWmw_")) char_width = std::max(char_width, metrics.horizontalAdvance(c));
  // With tab_stop_ 80 and default_tab_ 40, x = 30 goes to 80 and x = 100 goes to 120. With
  // default_tab_ 0, a tab past the stop adds nothing.
  const auto next_tab = [this](qreal x) {
    if (x < tab_stop_) return tab_stop_;
    return default_tab_ > 0 ? (std::floor(x / default_tab_) + 1) * default_tab_ : x;
  };
  qreal widest = 0;
  qreal x = 0;
  for (const char c : text) {
    if (c == '\n') {
      widest = std::max(widest, x);
      x = 0;
    } else if (c == '\t') {
      x = next_tab(x);
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
      x += char_width;
    }
  }
  return std::max(widest, x);
}

void ReportBox::MeasureText() { content_width_ = WidestLine(shown_.text); }

void ReportBox::UpdateScrollBars() {
  const int lines_in_sight = LinesInSight();
  // The range ends where the last page ends on the last line: with 100 lines and 17 in sight, it
  // runs 0 to 83.
  verticalScrollBar()->setRange(0, std::max(0, LineCount() - lines_in_sight));
  verticalScrollBar()->setPageStep(lines_in_sight);
  verticalScrollBar()->setSingleStep(1);
  const int width = qCeil(content_width_) + 2 * kMargin;
  // The horizontal bar is in pixels: the content plus both margins, less what the viewport shows.
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(std::max(1, QFontMetrics(font()).averageCharWidth() * 2));
}

// Draws from the top line until past the viewport's bottom, shifted left by the horizontal scroll.
// The selection is an extra format range in the focus-dependent highlight colours, and the cursor
// is drawn only with focus.
void ReportBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const int height = LineHeight();
  const qreal x = kMargin - horizontalScrollBar()->value();
  const auto [start, end] = std::minmax(anchor_, cursor_);
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  qreal widest = content_width_;
  int y = kMargin;
  for (int line = FirstVisibleLine(); line < LineCount() && y < viewport()->height(); ++line, y += height) {
    const auto layout = LayOut(line);
    QList<QTextLayout::FormatRange> selections;
    if (start != end && start.line <= line && line <= end.line) {
      QTextLayout::FormatRange selected;
      selected.start = line == start.line ? start.column : 0;
      // A line inside the selection is covered to its end; the last selected line stops at the
      // cursor's column.
      selected.length = (line == end.line ? end.column : static_cast<int>(layout->text().size())) - selected.start;
      selected.format.setBackground(palette().brush(group, QPalette::Highlight));
      selected.format.setForeground(palette().brush(group, QPalette::HighlightedText));
      selections.append(selected);
    }
    layout->draw(&painter, QPointF(x, y), selections);
    if (hasFocus() && line == cursor_.line) {
      painter.setPen(palette().color(group, QPalette::Text));
      layout->drawCursor(&painter, QPointF(x, y), cursor_.column);
    }
    // Measures the real width of each drawn line to correct the estimate below.
    widest = std::max(widest, layout->lineAt(0).naturalTextWidth());
  }
  // A line of characters wider than the measure took them for.
  if (widest > content_width_) {
    content_width_ = widest;
    UpdateScrollBars();
  }
}

// The number of lines in sight and the horizontal room both follow the viewport's size.
void ReportBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// A new font changes the character widths and line height, so the width is measured again and the
// bars are reset.
void ReportBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    MeasureText();
    UpdateScrollBars();
    viewport()->update();
  }
}

// paintEvent reads both scroll values itself, so a scroll needs only a repaint.
void ReportBox::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

ReportBox::Position ReportBox::PositionAt(const QPoint& point) const {
  // Above the top margin, row −1 means the line before the first in sight. The clamp below keeps
  // clicks above or below the text on a real line.
  const int row = point.y() < kMargin ? -1 : (point.y() - kMargin) / LineHeight();
  Position position;
  position.line = std::clamp(FirstVisibleLine() + row, 0, LineCount() - 1);
  const auto layout = LayOut(position.line);
  // The scroll offset is added back, since the layout measures from the start of the line.
  position.column = layout->lineAt(0).xToCursor(point.x() - kMargin + horizontalScrollBar()->value());
  return position;
}

// Scrolls by the least amount that brings the position into view, vertically by line and
// horizontally by the cursor's x within the room between the margins.
void ReportBox::EnsureVisible(Position position) {
  const int first = FirstVisibleLine();
  const int lines_in_sight = LinesInSight();
  if (position.line < first) verticalScrollBar()->setValue(position.line);
  if (position.line >= first + lines_in_sight) verticalScrollBar()->setValue(position.line - lines_in_sight + 1);
  const auto layout = LayOut(position.line);
  const int x = qRound(layout->lineAt(0).cursorToX(position.column));
  const int left = horizontalScrollBar()->value();
  const int room = viewport()->width() - 2 * kMargin;
  if (x < left) horizontalScrollBar()->setValue(x);
  if (x > left + room) horizontalScrollBar()->setValue(x - room);
}

void ReportBox::MoveCursor(Position to, bool keep_anchor) {
  to.line = std::clamp(to.line, 0, LineCount() - 1);
  // Columns are clamped to the line's UTF-16 length, so line and page moves may overshoot freely.
  to.column = std::clamp(to.column, 0, static_cast<int>(LineText(to.line).size()));
  cursor_ = to;
  if (!keep_anchor) anchor_ = to;
  EnsureVisible(to);
  viewport()->update();
  // Assistive technology reads the explanation of the line the cursor is on.
  if (details_ != nullptr && to.line != described_line_) {
    described_line_ = to.line;
    setAccessibleDescription(details_->Description(to.line));
  }
}

// The byte offset of a position: the UTF-8 length of the line's first `column` UTF-16 units. In
// the line "é a", column 2 is 3 bytes in.
size_t ReportBox::OffsetOf(Position position) const {
  if (shown_.text.empty()) return 0;
  return LineBegin(position.line) + static_cast<size_t>(LineText(position.line).left(position.column).toUtf8().size());
}

// Clamps the offset to the text. An offset on a line's newline stays on that line, at its end.
ReportBox::Position ReportBox::PositionOf(size_t offset) const {
  offset = std::min(offset, shown_.text.size());
  // The last indexed line starting at or before the offset, then line by
  // line from there.
  const auto next = std::upper_bound(indexed_starts_.begin(), indexed_starts_.end(), offset);
  // upper_bound finds the first indexed start past the offset; the one before it is the nearest
  // start at or before it.
  int line = static_cast<int>(next - indexed_starts_.begin() - 1) * kIndexEvery;
  size_t begin = indexed_starts_[static_cast<size_t>(line / kIndexEvery)];
  while (line + 1 < LineCount()) {
    const size_t end = LineEndFrom(begin);
    // The next line begins at end + 1; the scan stops while that is still past the offset.
    if (end + 1 > offset) break;
    begin = end + 1;
    ++line;
  }
  const size_t end = std::min(offset, LineEnd(line));
  return Position{line, static_cast<int>(QString::fromUtf8(shown_.text.data() + begin,
                                                           static_cast<qsizetype>(end - begin)).size())};
}

// The selection as a half-open byte range, from the earlier position to the later.
std::pair<size_t, size_t> ReportBox::SelectedBytes() const {
  const auto [start, end] = std::minmax(anchor_, cursor_);
  return {OffsetOf(start), OffsetOf(end)};
}

// An out-of-range line gives an empty range at the end of the text.
std::pair<size_t, size_t> ReportBox::LineBytes(int line) const {
  if (line < 0 || line >= LineCount()) return {shown_.text.size(), shown_.text.size()};
  return {LineBegin(line), LineEnd(line)};
}

void ReportBox::SelectBytes(size_t begin, size_t end) {
  const Position from = PositionOf(begin);
  // The start first, then the end: a match wider than the box shows its end.
  MoveCursor(from, false);
  MoveCursor(PositionOf(end), true);
}

// Joins the selected lines with '\n', cutting the first and last by their UTF-16 columns.
QString ReportBox::SelectedText() const {
  const auto [start, end] = std::minmax(anchor_, cursor_);
  QString selected;
  for (int line = start.line; line <= end.line; ++line) {
    const QString text = LineText(line);
    const int from = line == start.line ? start.column : 0;
    const int to = line == end.line ? end.column : static_cast<int>(text.size());
    if (line > start.line) selected += QLatin1Char('\n');
    selected += text.mid(from, to - from);
  }
  return selected;
}

// Bypasses MoveCursor, so nothing scrolls and the accessible description stays as it was.
void ReportBox::SelectAll() {
  anchor_ = Position{};
  cursor_ = Position{LineCount() - 1, static_cast<int>(LineText(LineCount() - 1).size())};
  viewport()->update();
}

// With no selection, the clipboard is left as it was.
void ReportBox::Copy() const {
  if (anchor_ != cursor_) QGuiApplication::clipboard()->setText(SelectedText());
}

void ReportBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  // Enter asks for the details of the cursor's line, unless the box is empty.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !shown_.text.empty()) {
    emit DetailsRequested(cursor_.line);
    return;
  }
  const int page = LinesInSight();
  const Position at = cursor_;
  const auto layout_at = [this, &at] { return LayOut(at.line); };
  // Each entry pairs a move key with its select key, which keeps the anchor. `at` is copied first,
  // so every target is computed from the cursor before the move.
  const struct {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    std::function<Position()> to;
  } moves[] = {
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, [&] { return Position{at.line + 1, at.column}; }},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
       [&] { return Position{std::max(at.line - 1, 0), at.column}; }},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, [&] { return Position{at.line + page, at.column}; }},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
       [&] { return Position{std::max(at.line - page, 0), at.column}; }},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, [&] { return Position{at.line, 0}; }},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
       [&] { return Position{at.line, static_cast<int>(LineText(at.line).size())}; }},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, [] { return Position{}; }},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
       [&] { return Position{LineCount() - 1, static_cast<int>(LineText(LineCount() - 1).size())}; }},
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar,
       [&] {
         const auto layout = layout_at();
         if (at.column < layout->text().size()) return Position{at.line, layout->nextCursorPosition(at.column)};
         // At a line's end the cursor goes to the next line's start; at the document's end it
         // stays.
         return at.line + 1 < LineCount() ? Position{at.line + 1, 0} : at;
       }},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
       [&] {
         // At column 0 the cursor goes to the end of the line before, or stays at the very start.
         if (at.column == 0) {
           return at.line == 0 ? at : Position{at.line - 1, static_cast<int>(LineText(at.line - 1).size())};
         }
         return Position{at.line, layout_at()->previousCursorPosition(at.column)};
       }},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
       [&] { return Position{at.line, layout_at()->nextCursorPosition(at.column, QTextLayout::SkipWords)}; }},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
       [&] { return Position{at.line, layout_at()->previousCursorPosition(at.column, QTextLayout::SkipWords)}; }},
  };
  for (const auto& move : moves) {
    if (event->matches(move.move) || event->matches(move.select)) {
      MoveCursor(move.to(), event->matches(move.select));
      return;
    }
  }
  // Keys not in the table go to the base class.
  QAbstractScrollArea::keyPressEvent(event);
}

// Focus is taken first so the cursor is drawn; Shift extends the selection from the anchor.
void ReportBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  MoveCursor(PositionAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

// Dragging with the left button held extends the selection.
void ReportBox::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  MoveCursor(PositionAt(event->position().toPoint()), true);
}

// A double-click selects the word under the mouse: a run of characters
// other than spaces and tabs, such as a bitmap's name; and asks for the
// details of the line, which a bitmap or model line has.
void ReportBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Position at = PositionAt(event->position().toPoint());
  // LineAt gives −1 in the top margin or below the last line, where PositionAt would clamp. So
  // details are asked only for a line actually under the mouse.
  const int line = LineAt(event->position().toPoint());
  const QString text = LineText(at.line);
  // isSpace treats tabs as breaks as well as spaces.
  const auto is_word = [&text](int i) { return i >= 0 && i < text.size() && !text[i].isSpace(); };
  int from = at.column;
  int to = at.column;
  while (is_word(from - 1)) --from;
  while (is_word(to)) ++to;
  anchor_ = Position{at.line, from};
  MoveCursor(Position{at.line, to}, true);
  if (line >= 0) emit DetailsRequested(line);
}

// Gives −1 in the top margin, on empty text, or below the last line.
int ReportBox::LineAt(const QPoint& point) const {
  if (point.y() < kMargin || shown_.text.empty()) return -1;
  const int line = FirstVisibleLine() + (point.y() - kMargin) / LineHeight();
  return line < LineCount() ? line : -1;
}

// Gives an empty string without a details source or for an out-of-range line.
QString ReportBox::ToolTipAt(int line) const {
  if (details_ == nullptr || line < 0 || line >= LineCount()) return QString();
  return details_->ToolTip(line);
}

// A tooltip over a line that has one, kept while the mouse stays on it.
bool ReportBox::viewportEvent(QEvent* event) {
  // Only tooltip events are handled here. An empty tip hides any tip shown and ignores the event.
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int line = LineAt(help->pos());
  const QString tip = ToolTipAt(line);
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // The tip is tied to the line's strip of the viewport, so it hides when the mouse leaves that
  // line. tip_line_ lets DetailsChanged refresh it.
  const int top = kMargin + (line - FirstVisibleLine()) * LineHeight();
  tip_line_ = line;
  QToolTip::showText(help->globalPos(), tip, viewport(), QRect(0, top, viewport()->width(), LineHeight()));
  return true;
}

// Refreshes the accessible description if this line is the one described. The visible tip is
// refreshed only if it belongs to this line and the mouse is still over it.
void ReportBox::DetailsChanged(int line) {
  if (details_ != nullptr && line == described_line_) setAccessibleDescription(details_->Description(line));
  if (line != tip_line_ || !QToolTip::isVisible()) return;
  const QPoint at = QCursor::pos();
  if (LineAt(viewport()->mapFromGlobal(at)) != line) return;
  const int top = kMargin + (line - FirstVisibleLine()) * LineHeight();
  QToolTip::showText(at, ToolTipAt(line), viewport(), QRect(0, top, viewport()->width(), LineHeight()));
}

// An empty box, as during a run, offers nothing: a menu would hold the run
// up while it is open.
void ReportBox::contextMenuEvent(QContextMenuEvent* event) {
  if (shown_.text.empty()) return;
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), this, &ReportBox::Copy);
  copy->setShortcut(QKeySequence::Copy);
  // Copy is offered only with a selection. The shortcuts shown on the menu are handled in
  // keyPressEvent.
  copy->setEnabled(anchor_ != cursor_);
  menu.addAction(tr("Select &All"), this, &ReportBox::SelectAll)->setShortcut(QKeySequence::SelectAll);
  menu.exec(event->globalPos());
}

// The selection colours switch between the active and inactive groups, and the cursor shows only
// with focus, so both focus changes repaint.
void ReportBox::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ReportBox::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
