/*
 * Formats findings as GitHub Actions workflow commands. GenerateReport takes each line's findings
 * that are not ignored and passes them to Add. Add builds one command each into a list per
 * severity, up to a cap, and counts whatever goes over the cap. FinaliseReport writes the errors,
 * then the warnings, then the notices, and adds one notice telling how many were left out.
 * InitialiseReport clears the lists and counts, so it comes before the first section of a run.
 */
#include "report/github_annotations.h"

#include "platform/file_path.h"
#include "report/name_text.h"
#include "report/text_report.h"

namespace {

std::string_view CommandOf(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    // The note severity maps to GitHub's "notice" command; GitHub has no "note" command.
    case Severity::kNote: return "notice";
  }
  return "notice";
}

// A line's text in visible form: its name and, when it has one, its status.
std::string MessageOf(const ReportLine& line, FindingCode code) {
  std::string message;
  // An unreadable folder's message is its name alone: there is no status to append.
  if (line.kind == LineKind::kUnreadableFolder) return std::string(line.name);
  message = line.name_kind == NameKind::kBitmapName ? BitmapNameText(line.name) : FileNameText(line.name);
  if (line.kind == LineKind::kMappedBitmap) message += " (" + FileNameText(line.mapped_name) + ")";
  message += ": ";
  // For unreadable-model, the read-failure prefix and reason take the place of the line's status
  // message.
  if (code == FindingCode::kUnreadableModel) return message + std::string(kReadFailureText) + FileNameText(line.read_failure);
  message += code == FindingCode::kFoundAsOtherCase ? std::string_view("found under another letter case")
                                                    : line.message;
  return message;
}

// GitHub's escaping of a workflow command: '%', CR and LF everywhere, and in
// a property also the ':' and ',' that would end it.
std::string GithubEscape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      // Example: the property value "a:b,c" becomes "a%3Ab%2Cc", while in a message it stays
      // "a:b,c".
      case ':': out += property ? "%3A" : ":"; break;
      case ',': out += property ? "%2C" : ","; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string GithubMessageEscape(std::string_view text) { return GithubEscape(text, false); }

std::string GithubPropertyEscape(std::string_view text) { return GithubEscape(text, true); }

void GithubAnnotations::InitialiseReport() {
  for (auto& kept : kept_) kept.clear();
  left_out_ = {};
}

void GithubAnnotations::Add(Severity severity, FindingCode code, std::string_view file, std::string message) {
  const auto at = static_cast<size_t>(severity);
  // Notices keep one slot fewer, so the closing more-findings notice still fits. With most_ at 10,
  // up to 9 notices are kept.
  const int64_t most = severity == Severity::kNote ? most_ - 1 : most_;
  // A finding over the cap is only counted, not formatted, and left_out_ feeds the closing notice.
  if (static_cast<int64_t>(kept_[at].size()) >= most) {
    ++left_out_[at];
    return;
  }
  std::string path = FileNameText(file);
  // Example with the separator '/': working folder "/w" turns "/w/models/a.dml" into
  // "models/a.dml". Requiring the separator keeps "/work/a.dml" whole.
  if (!working_folder_.empty() && path.starts_with(working_folder_ + kPathSeparator)) path.erase(0, working_folder_.size() + 1);
  std::string line = "::";
  line += CommandOf(severity);
  line += ' ';
  // With no path the file property is left out, and the command goes straight to title=.
  if (!path.empty()) line += "file=" + GithubPropertyEscape(path) + ",";
  line += "title=";
  line += CodeName(code);
  line += "::";
  line += GithubMessageEscape(message);
  line += '\n';
  kept_[at].push_back(std::move(line));
}

void GithubAnnotations::GenerateReport(const ReportSection& section) {
  for (const ReportLine& line : section.lines) {
    const LineFindings findings = FindingsOfLine(section, line);
    if (findings.empty()) continue;
    std::string file;
    if (line.model != nullptr && section.record != nullptr) {
      // The model's file path comes from the offset of its pointer into the record's models.
      file = ModelFilePath(section, static_cast<size_t>(line.model - section.record->colModels.data()));
    } else if (line.kind == LineKind::kUnreadableFolder) {
      file = section.folder_path;
    }
    for (const FindingCode code : findings) {
      // Ignored codes give no annotation and are not counted among those left out.
      if (gate_.Ignores(code)) continue;
      Add(CodeSeverity(code), code, file, MessageOf(line, code));
    }
  }
}

void GithubAnnotations::FinaliseReport(const ReportLine* /*closing_line*/) {
  std::string out;
  for (const Severity severity : {Severity::kError, Severity::kWarning, Severity::kNote}) {
    for (const std::string& line : kept_[static_cast<size_t>(severity)]) out += line;
  }
  // The three slots cover all three severities.
  const int64_t more = left_out_[0] + left_out_[1] + left_out_[2];
  if (more > 0) {
    std::string message = std::to_string(more) + " more findings not shown (" +
                          std::to_string(left_out_[static_cast<size_t>(Severity::kError)]) + " errors, " +
                          std::to_string(left_out_[static_cast<size_t>(Severity::kWarning)]) + " warnings, " +
                          std::to_string(left_out_[static_cast<size_t>(Severity::kNote)]) + " notes)";
    // The closing notice tells where the full report is, or how to get one when no report file was
    // given.
    message += full_report_.empty() ? "; run brindleck-check without --github for the full report"
                                    : "; the full report is in " + FileNameText(full_report_);
    out += "::notice title=more-findings::" + GithubMessageEscape(message) + "\n";
  }
  output_.Write(out);
}
