// The report box: shows an RTF report as the report library reads it, in
// its colours, with its tab stop, in a monospace 10-point font, and keeps
// the document it was given, byte for byte.
#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <string>

// `preferred` when it draws the report's characters all at one width, so
// that its columns line up; else the first family of this machine that
// does, in that size, known monospace families first; else `preferred`.
QFont MonospaceFont(const QFont& preferred);

class ReportBox final : public QPlainTextEdit {
  Q_OBJECT

 public:
  // `tab_stop` is the report's one tab stop, `default_tab` the spacing of
  // the tab stops after it, both in pixels.
  ReportBox(qreal tab_stop, qreal default_tab, QWidget* parent = nullptr);

  // Replaces the whole content with the RTF document `rtf`.
  void ShowRtf(std::string rtf);
  // Empties the box.
  void Clear();

  // The document last given, empty once cleared.
  const std::string& Rtf() const { return rtf_; }
  // The plain text shown.
  std::string Text() const;

 private:
  std::string rtf_;
  qreal tab_stop_;
  qreal default_tab_;
};
