#include "report/text_report.h"

#include <array>

#include "platform/utf8.h"
#include "report/line_facts.h"
#include "report/name_text.h"

namespace {

// The terminal's own themed colours for the report's colours, so the user's
// theme keeps them readable on any background; black stays the terminal's
// own text colour. Plain blue is too dark on most dark themes.
constexpr std::array<std::string_view, 5> kColourCodes = {
    "", "\033[31m", "\033[33m", "\033[32m", "\033[94m",
};
constexpr std::string_view kColourEnd = "\033[0m";
// Facts beside the report's lines are dim: they are not the report.
constexpr std::string_view kDim = "\033[2m";
// Where the text of a model line and of a bitmap line starts.
constexpr size_t kModelTextIndent = 1;
constexpr size_t kBitmapTextIndent = 5;

// Where the status stands on a terminal: the report's tab stop, in
// characters of its 10-point Courier.
constexpr size_t kStatusColumn = 30;

void AppendName(std::string& out, std::string_view name, NameKind kind) {
  switch (kind) {
    case NameKind::kFileName:
    case NameKind::kBitmapName: AppendVisibleNameText(out, name, kind); break;
    case NameKind::kFixedText: out += name; break;
  }
}

// Characters in UTF-8 text.
size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

void AppendLineText(std::string& out, const ReportLine& line) {
  switch (line.kind) {
    case LineKind::kBlank: return;
    case LineKind::kFolderHeading: AppendVisibleNameText(out, line.name, NameKind::kFileName); return;
    default: break;
  }
  // The report box shows one space less than the line holds: the first one
  // ends the colour word before it.
  if (line.indent > 1) out.append(line.indent - 1u, ' ');
  AppendName(out, line.name, line.name_kind);
  if (line.kind == LineKind::kMappedBitmap) {
    out += " (";
    AppendVisibleNameText(out, line.mapped_name, NameKind::kFileName);
    out += ')';
  }
  if (!line.message.empty()) {
    out += '\t';
    out += line.message;
  }
  if (!line.read_failure.empty()) {
    out += line.message.empty() ? "\t" : "; ";
    out += kReadFailureText;
    out += line.read_failure;
  }
}

bool HasStatusText(const ReportLine& line) { return !line.message.empty() || !line.read_failure.empty(); }

LineColour ShownColour(const ReportLine& line) {
  return line.read_failure.empty() ? line.colour : LineColour::kRed;
}

void TextReport::AppendLine(const ReportLine& line, LineFindings findings) {
  text_.clear();
  AppendLineText(text_, line);
  // After the status, or after the name of a line that shows none.
  const auto append_code = [this](FindingCode code) {
    text_ += " [";
    text_ += CodeName(code);
    text_ += ']';
  };
  for (const FindingCode code : findings) append_code(code);
  if (align_ && HasStatusText(line)) {
    // Names hold no tab: the last one is the status's.
    const size_t tab = text_.rfind('\t');
    const size_t shown = CharacterCount(std::string_view(text_).substr(0, tab));
    text_.replace(tab, 1, shown + 2 <= kStatusColumn ? kStatusColumn - shown : 2, ' ');
  }
  const std::string_view code = colour_ ? kColourCodes[static_cast<size_t>(ShownColour(line))] : std::string_view();
  if (!code.empty()) buffer_ += code;
  buffer_ += text_;
  if (!code.empty()) buffer_ += kColourEnd;
  buffer_ += '\n';
}

void TextReport::AppendExtra(size_t indent, std::string_view text) {
  // The names in `text` are escaped: it is one line.
  buffer_.append(indent, ' ');
  if (colour_) buffer_ += kDim;
  buffer_ += text;
  if (colour_) buffer_ += kColourEnd;
  buffer_ += '\n';
}

void TextReport::AppendOrphans(const ReportSection& section) {
  if (section.facts == nullptr || section.facts->orphans.empty()) return;
  // A section the options leave out still shows its heading here.
  if (!section_shown_) buffer_ += FileNameText(section.heading) + "\n";
  AppendExtra(kModelTextIndent, "Orphan Bmps (named by no model of the folder)");
  for (const std::string& orphan : section.facts->orphans) AppendExtra(kBitmapTextIndent, FileNameText(orphan));
  buffer_ += '\n';
}

void TextReport::GenerateReport(const ReportSection& section) {
  buffer_.clear();
  if (section.part.first) section_shown_ = false;
  if (!section.lines.empty()) section_shown_ = true;
  for (const ReportLine& line : section.lines) {
    if (!explain_) {
      AppendLine(line);
      continue;
    }
    AppendLine(line, FindingsOfLine(section, line));
    if (!HasExplanation(section, line)) continue;
    if (const auto facts = LineFacts(section, line)) {
      for (const std::string& extra : ExplanationLines(*facts)) AppendExtra(line.indent + 1u, extra);
    }
  }
  if (orphans_ && section.part.last) AppendOrphans(section);
  output_.Write(buffer_);
}

void TextReport::FinaliseReport(const ReportLine* closing_line) {
  buffer_.clear();
  if (closing_line != nullptr) AppendLine(*closing_line);
  output_.Write(buffer_);
}
