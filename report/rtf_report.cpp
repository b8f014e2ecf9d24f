/*
 * Writes report lines as RTF. Each line becomes a colour word that picks an entry of the header's
 * colour table, then its indented text with names escaped by kind, then \par. RtfStream writes the
 * header at the start and each section's lines in one write. At the end it writes the closing line
 * followed by the closing brace.
 */
#include "report/rtf_report.h"

#include <array>

#include "report/rtf_escape.h"

namespace {

constexpr std::array<std::string_view, 5> kColourWords = {R"(\cf0)", R"(\cf1)", R"(\cf2)", R"(\cf3)", R"(\cf4)"};
constexpr std::string_view kTab = R"(\tab )";
constexpr std::string_view kParagraphEnd = R"(\par)";
constexpr std::string_view kIndent = "      ";

// A heading that starts with a digit would be read as part of the colour
// word's number, and a leading space as the word's delimiter.
bool NeedsDelimiter(std::string_view text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == ' ');
}

void AppendName(std::string& out, std::string_view name, NameKind kind) {
  switch (kind) {
    case NameKind::kFileName: AppendRtfFileName(out, name); break;
    case NameKind::kBitmapName: AppendRtfBitmapName(out, name); break;
    // Fixed text is written as it stands, without escaping.
    case NameKind::kFixedText: out += name; break;
  }
}

}  // namespace

void AppendRtfLine(std::string& out, const ReportLine& line) {
  if (line.kind == LineKind::kBlank) {
    out += kParagraphEnd;
    return;
  }
  // line.colour indexes kColourWords directly, so it must lie in 0..4, matching the five entries
  // of the colour table.
  out += kColourWords[static_cast<size_t>(line.colour)];
  if (line.kind == LineKind::kFolderHeading) {
    const std::string name = RtfEscapeFileName(line.name);
    // The delimiting space ends the colour word and is not shown.
    if (NeedsDelimiter(name)) out += ' ';
    out += name;
  } else {
    // The indent is cut from six spaces; an indent above six gives all six.
    out += kIndent.substr(0, line.indent);
    AppendName(out, line.name, line.name_kind);
    if (line.kind == LineKind::kMappedBitmap) {
      out += " (";
      AppendRtfFileName(out, line.mapped_name);
      out += ')';
    }
    if (!line.message.empty()) {
      out += kTab;
      out += line.message;
    }
  }
  out += kParagraphEnd;
}

void RtfStream::InitialiseReport() { output_.Write(kReportHeader); }

void RtfStream::GenerateReport(const ReportSection& section) {
  buffer_.clear();
  for (const ReportLine& line : section.lines) AppendRtfLine(buffer_, line);
  output_.Write(buffer_);
}

void RtfStream::FinaliseReport(const ReportLine* closing_line) {
  buffer_.clear();
  if (closing_line != nullptr) AppendRtfLine(buffer_, *closing_line);
  buffer_ += kReportEnd;
  output_.Write(buffer_);
}
