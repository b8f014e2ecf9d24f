// The report box: shows a report's text as its sink gave it, in its
// colours, with its tab stop, in a monospace 10-point font. Only the lines in sight are laid
// out, each when it is drawn, so a report of hundreds of thousands of lines
// shows at once and costs little more than its text. Text can be selected
// with the mouse and the keyboard and copied.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QTextLayout>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/shown_text.h"

// `preferred` when it draws the report's characters all at one width, so
// that its columns line up; else the first family of this machine that
// does, in that size, known monospace families first; else `preferred`.
QFont MonospaceFont(const QFont& preferred);

// What the report box tells of a line beyond its text, given by its owner.
class ReportBoxDetails {
 public:
  virtual ~ReportBoxDetails() = default;
  // The line's tooltip, as rich text; empty for none.
  virtual QString ToolTip(int line) const = 0;
  // The line's explanation in plain words, for assistive technology; empty
  // for none.
  virtual QString Description(int line) const = 0;
};

class ReportBox final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // `tab_stop` is the report's one tab stop, `default_tab` the spacing of
  // the tab stops after it, both in pixels.
  ReportBox(qreal tab_stop, qreal default_tab, QWidget* parent = nullptr);

  // Replaces the whole content.
  void ShowText(ShownText shown);
  // Adds whole lines after the content, as a report grows; what is in sight
  // and selected stays.
  void AppendText(ShownText more);
  // Empties the box.
  void Clear();

  // The plain text shown.
  const std::string& Text() const { return shown_.text; }

  // The lines as shown: how many, the text of one (without its line end),
  // and the colour of the character at `column` (UTF-16 units) of a line.
  int LineCount() const { return line_count_; }
  QString LineText(int line) const;
  QColor ColourAt(int line, int column) const;
  // The first line in sight.
  int FirstVisibleLine() const;
  // How wide the box must be to show a line's status column whole when it
  // holds `message`, with room for the scroll bar beside it.
  int WidthShowingStatus(const QString& message) const;

  // The selected text, lines joined by "\n".
  QString SelectedText() const;
  void SelectAll();
  // Puts the selected text on the clipboard.
  void Copy() const;

  // Where the tooltips and descriptions of lines come from (nullptr: none).
  void SetDetails(const ReportBoxDetails* details) { details_ = details; }
  // The tooltip shown over a line; empty for none.
  QString ToolTipAt(int line) const;
  // Line `line` has more to tell now: its tooltip is shown again if it is
  // the one shown, its description set again if it is the cursor's line.
  void DetailsChanged(int line);
  // The tooltip shown has more to tell now: it is shown again.
  void ToolTipChanged() { DetailsChanged(tip_line_); }
  // The line under a point of the viewport; -1 below the last line.
  int LineAt(const QPoint& point) const;
  // The line the cursor is on.
  int CursorLine() const { return cursor_.line; }

  // The selection as bytes of Text(), begin and end; both the cursor's
  // place when nothing is selected.
  std::pair<size_t, size_t> SelectedBytes() const;
  // Selects bytes `begin` to `end` of Text() (whole characters), the
  // cursor at the end, and scrolls them into sight.
  void SelectBytes(size_t begin, size_t end);
  // Where line `line` begins and ends (before its line end) in Text().
  std::pair<size_t, size_t> LineBytes(int line) const;

 signals:
  // A double-click on a line, or Enter with the cursor on it: its details
  // are asked for.
  void DetailsRequested(int line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // A place in the text: a line and a column (UTF-16 units) in it.
  struct Position {
    int line = 0;
    int column = 0;
    auto operator<=>(const Position&) const = default;
  };

  // The text of a line with the colour of each of its runs.
  struct LineRuns {
    QString text;
    QList<QTextLayout::FormatRange> formats;
  };

  // Where a line's text begins and ends (before its "\n") in the text.
  size_t LineBegin(int line) const;
  size_t LineEnd(int line) const;
  // The end (its "\n", or the text's end) of the line that begins at byte
  // `begin`.
  size_t LineEndFrom(size_t begin) const;
  QColor ColourOf(int colour_index) const;
  LineRuns RunsOf(int line) const;
  // The line laid out for drawing, with the selection shown when asked.
  std::unique_ptr<QTextLayout> LayOut(int line) const;
  int LineHeight() const;
  int LinesInSight() const;
  // The widest line of `text`, taking every character as wide as the font's
  // widest digit and letter.
  qreal WidestLine(std::string_view text) const;
  // Sets the content width from the text.
  void MeasureText();
  void UpdateScrollBars();
  Position PositionAt(const QPoint& point) const;
  void MoveCursor(Position to, bool keep_anchor);
  size_t OffsetOf(Position position) const;
  Position PositionOf(size_t offset) const;
  void EnsureVisible(Position position);

  ShownText shown_;
  // The byte offset in the text of every kIndexEvery-th line's start, from
  // line 0; the lines between are found from there. A few lines are drawn
  // at a time, and the index of a report of millions of lines stays small.
  static constexpr int kIndexEvery = 32;
  std::vector<size_t> indexed_starts_{0};
  int line_count_ = 1;
  qreal tab_stop_;
  qreal default_tab_;
  qreal content_width_ = 0;
  Position anchor_;
  Position cursor_;
  const ReportBoxDetails* details_ = nullptr;
  int described_line_ = -1;  // the line the accessible description is of
  int tip_line_ = -1;        // the line whose tooltip was shown last
};
