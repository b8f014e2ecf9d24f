/*
 * Collects findings into per-code counts and a bounded table of rows as sections arrive, and
 * writes the whole summary only in FinaliseReport. Add is the path every finding takes: it drops
 * ignored codes, counts the rest, and keeps a row for each finding that is not a note, up to
 * kMostRows, counting any beyond that as left out.
 */
#include "report/markdown_summary.h"

#include "report/ci_findings.h"
#include "report/name_text.h"

namespace {

bool IsAsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

}  // namespace

std::string MarkdownCell(std::string_view text, size_t most_bytes) {
  std::string_view kept = text;
  bool cut = false;
  // Example: with most_bytes 4 and text "ab" followed by a three-byte character, end steps back
  // from 4 to 2 over continuation bytes, keeping "ab".
  if (text.size() > most_bytes) {
    // Back to the start of the character the cut falls in.
    size_t end = most_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    kept = text.substr(0, end);
    cut = true;
  }
  std::string out;
  out.reserve(kept.size() + 8);
  for (const char c : kept) {
    // Every ASCII punctuation byte is escaped, not only the pipe: "|" becomes "\|" and "[" becomes
    // "\[". Non-ASCII bytes never match.
    if (IsAsciiPunctuation(c)) out += '\\';
    out += c;
  }
  if (cut) out += "\xE2\x80\xA6";  // …
  return out;
}

void MarkdownSummary::InitialiseReport() {
  counts_ = {};
  rows_.clear();
  rows_kept_ = 0;
  rows_left_out_ = 0;
}

void MarkdownSummary::Add(FindingCode code, std::string_view file, std::string_view message) {
  if (gate_.Ignores(code)) return;
  // Notes are counted in the counts table but get no row.
  ++counts_[static_cast<size_t>(code)];
  const Severity severity = CodeSeverity(code);
  if (severity == Severity::kNote) return;
  // Once kMostRows rows are kept, only the left-out count grows.
  if (rows_kept_ >= kMostRows) {
    ++rows_left_out_;
    return;
  }
  ++rows_kept_;
  rows_ += "| ";
  rows_ += SeverityName(severity);
  rows_ += " | `";
  rows_ += CodeName(code);
  rows_ += "` | ";
  rows_ += MarkdownCell(FileNameText(file), kMostCellBytes);
  rows_ += " | ";
  rows_ += MarkdownCell(message, kMostCellBytes);
  rows_ += " |\n";
}

void MarkdownSummary::GenerateReport(const ReportSection& section) {
  // An unreadable folder counts as one finding against its folder path.
  if (section.record == nullptr) {
    Add(FindingCode::kUnreadableFolder, section.folder_path, "Folder could not be read");
    return;
  }
  std::vector<CiFinding> findings;
  for (size_t index = 0; index < section.record->colModels.size(); ++index) {
    findings.clear();
    AppendModelFindings(section, index, findings);
    const std::string file = ModelFilePath(section, index);
    for (const CiFinding& finding : findings) Add(finding.code, file, finding.message);
  }
}

void MarkdownSummary::FinaliseReport(const ReportLine* /*closing_line*/) {
  std::string out = "## brindleck-check\n\n";
  int64_t any = 0;
  for (const int64_t count : counts_) any += count;
  // When the gate leaves no findings at all, one line replaces the counts table.
  if (any == 0) {
    out += "No findings.\n";
  } else {
    out += "| finding | severity | count |\n|---|---|---:|\n";
    // Rows follow the order of kFindingCodes and skip codes with a count of zero.
    for (const FindingCodeRow& row : kFindingCodes) {
      const int64_t count = counts_[static_cast<size_t>(row.code)];
      if (count == 0) continue;
      out += "| `";
      out += row.name;
      out += "` | ";
      out += SeverityName(row.severity);
      out += " | " + std::to_string(count) + " |\n";
    }
  }
  if (rows_kept_ > 0) {
    out += "\n| severity | finding | model | message |\n|---|---|---|---|\n";
    out += rows_;
  }
  // The closing line appears only when rows were left out, and the report's location is escaped
  // like any cell.
  if (rows_left_out_ > 0) {
    out += "\n" + std::to_string(rows_left_out_) + " more problems not listed";
    if (!full_report_.empty()) out += "; the full report is in " + MarkdownCell(FileNameText(full_report_), kMostCellBytes);
    out += ".\n";
  }
  output_.Write(out);
}
