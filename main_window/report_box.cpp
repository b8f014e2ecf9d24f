#include "main_window/report_box.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "report/rtf_reader.h"

namespace {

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
  const QFontMetricsF metrics(font);
  const qreal advance = metrics.horizontalAdvance(QChar(kColumnProbe.front()));
  return advance > 0 && std::all_of(kColumnProbe.begin(), kColumnProbe.end(), [&](char16_t c) {
           return metrics.inFont(QChar(c)) && metrics.horizontalAdvance(QChar(c)) == advance;
         });
}

}  // namespace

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

ReportBox::ReportBox(qreal tab_stop, qreal default_tab, QWidget* parent)
    : QPlainTextEdit(parent), tab_stop_(tab_stop), default_tab_(default_tab) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  setFont(MonospaceFont(font));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::StrongFocus);
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);
  setAcceptDrops(false);
}

void ReportBox::ShowRtf(std::string rtf) {
  rtf_ = std::move(rtf);
  const RtfText text = ReadRtf(rtf_);

  // The document is built apart and handed over whole, so the view lays it
  // out once rather than after every insertion.
  auto* document = new QTextDocument(this);
  document->setUndoRedoEnabled(false);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  document->setDefaultFont(font());
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabs({QTextOption::Tab(tab_stop_, QTextOption::LeftTab)});
  option.setTabStopDistance(default_tab_);
  document->setDefaultTextOption(option);

  std::vector<QTextCharFormat> formats;
  for (const RtfColour& colour : text.colours) {
    QTextCharFormat format;
    format.setForeground(QColor(colour.red, colour.green, colour.blue));
    formats.push_back(format);
  }
  const QTextCharFormat black_format = [] {
    QTextCharFormat format;
    format.setForeground(QColor(0, 0, 0));
    return format;
  }();

  QTextCursor cursor(document);
  cursor.beginEditBlock();
  for (const RtfRun& run : text.runs) {
    const bool listed = run.colour_index >= 0 && static_cast<size_t>(run.colour_index) < formats.size();
    cursor.insertText(QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())),
                      listed ? formats[static_cast<size_t>(run.colour_index)] : black_format);
  }
  cursor.endEditBlock();

  // The view deletes the document it made itself; the earlier reports are ours.
  const QPointer<QTextDocument> old_document = QPlainTextEdit::document();
  setDocument(document);
  if (old_document && old_document->parent() == this) delete old_document;
}

void ReportBox::Clear() {
  rtf_.clear();
  QPlainTextEdit::clear();
}

std::string ReportBox::Text() const { return toPlainText().toStdString(); }
