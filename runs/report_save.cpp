#include "runs/report_save.h"

#include <exception>
#include <utility>
#include <vector>

#include "model_check/mod_utils.h"
#include "report/name_text.h"
#include "report/report_file.h"
#include "report/rtf_report.h"
#include "report/text_report.h"

namespace {

bool IsAsciiAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// `path` with "." and ".." resolved and empty parts dropped; its root kept,
// its separators the style's own. ".." at a root stays at the root.
std::string CleanPath(std::string_view path, PathStyle style) {
  const size_t root_length = RootLength(path, style);
  std::string root(path.substr(0, root_length));
  for (char& c : root) {
    if (IsPathSeparator(c, style)) c = PathSeparator(style);
  }
  std::vector<std::string_view> parts;
  size_t start = root_length;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end], style)) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (root.empty()) {
        parts.push_back(part);  // a relative path keeps the ".." it starts with
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string clean = root;
  for (size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) clean += PathSeparator(style);
    clean += parts[index];
  }
  return clean;
}

// Whether two Windows roots are on the same drive ("D:" against "d:\x").
bool SameDrive(std::string_view a, std::string_view b) {
  return a.size() >= 2 && b.size() >= 2 && a[1] == ':' && b[1] == ':' &&
         modUtils::AsciiLower(a.substr(0, 1)) == modUtils::AsciiLower(b.substr(0, 1));
}

}  // namespace

std::string FilterExtension(std::string_view filter) {
  // The first pattern between the parentheses that is "*." and letters or
  // digits, ended by a space, ";" or ")".
  for (size_t open = filter.find("(*."); open != std::string_view::npos; open = filter.find("(*.", open + 1)) {
    const size_t dot = open + 2;
    size_t end = dot + 1;
    while (end < filter.size() && IsAsciiAlphanumeric(filter[end])) ++end;
    if (end > dot + 1 && end < filter.size() && (filter[end] == ' ' || filter[end] == ';' || filter[end] == ')')) {
      return std::string(filter.substr(dot, end - dot));
    }
  }
  return {};
}

std::string SaveFileName(std::string_view chosen, std::string_view filter, PathStyle style) {
  const std::string extension = FilterExtension(filter);
  if (extension.empty()) return std::string(chosen);
  const std::string_view name = BaseName(chosen, style);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return std::string(chosen);
  // A name that ends in a dot takes the extension without doubling it.
  return std::string(chosen) + (name.ends_with('.') ? extension.substr(1) : extension);
}

bool SavesPlainText(std::string_view target, std::string_view filter) {
  const std::string extension = FilterExtension(filter);
  if (!extension.empty()) return modUtils::AsciiLower(extension) == ".txt";
  return modUtils::AsciiLower(target).ends_with(".txt");
}

std::string CleanAbsolutePath(std::string_view path, std::string_view working_folder, PathStyle style) {
  const size_t root = RootLength(path, style);
  if (root == 0) return CleanPath(JoinPath(working_folder, path, style), style);
  if (style == PathStyle::kWindows) {
    const std::string_view working_root = working_folder.substr(0, RootLength(working_folder, style));
    // "\a": from the root of the working folder's drive.
    if (root == 1) return CleanPath(TrimTrailingSlashes(working_root, style) + std::string(path), style);
    // "D:a": from the working folder when it is on that drive, else from
    // the drive's root.
    if (!IsPathSeparator(path[root - 1], style)) {
      const std::string_view rest = path.substr(root);
      if (SameDrive(path, working_root)) return CleanPath(JoinPath(working_folder, rest, style), style);
      return CleanPath(std::string(path.substr(0, root)) + PathSeparator(style) + std::string(rest), style);
    }
  }
  return CleanPath(path, style);
}

std::string ReplaceQuestion(std::string_view path) {
  return std::string(path) + " already exists.\nDo you want to replace it?";
}

ReportSave::ReportSave(FileSystem& fs, SaveCallback& callback, DurableSteps& steps)
    : fs_(fs), callback_(callback), steps_(steps) {}

ReportSave::~ReportSave() { worker_.Wait(); }

std::optional<SaveMessage> ReportSave::NothingToSave(bool report_shown) {
  if (report_shown) return std::nullopt;
  return SaveMessage{"No Report to Save", SaveIcon::kExclamation};
}

SaveTarget ReportSave::Target(std::string_view chosen, std::string_view filter, std::string_view working_folder,
                              PathStyle style) {
  SaveTarget target;
  const std::string chosen_path = CleanAbsolutePath(chosen, working_folder, style);
  target.path = CleanAbsolutePath(SaveFileName(chosen, filter, style), working_folder, style);
  target.plain_text = SavesPlainText(target.path, filter);
  // A dialog that left the extension to us asked about another file.
  target.ask_to_replace = target.path != chosen_path && fs_.KindOf(target.path) == EntryKind::kRegular;
  return target;
}

std::optional<SaveMessage> ReportSave::Start(const SaveTarget& target, const ShownReport& report, bool out_of_date) {
  if (busy_) return SaveMessage{};
  // Never over a file that a run has read; a save that writes nothing says
  // why, and any older file stays as it was.
  if (const auto id = IdentityOfFile(target.path); id && fs_.OpenedForReading(*id)) {
    return SaveMessage{FileNameText(target.path) + ": is an input of a run of this window; not overwritten",
                       SaveIcon::kCritical};
  }
  busy_ = true;
  path_ = target.path;
  out_of_date_ = out_of_date;
  written_ = false;
  error_.clear();
  worker_.StartOrDoHere([this, target, &report](const std::atomic<bool>& /*called_off*/) {
    Write(target, report);
    callback_.SaveEnded();
  });
  return std::nullopt;
}

// The report is rendered again from its lines as it is written, never held
// whole: the RTF as the checker's -o writes it, or the text as it prints it
// (tabs, no colour).
void ReportSave::Write(const SaveTarget& target, const ShownReport& report) {
  try {
    ReportFileOutput output(target.path, ReportFileOutput::kHoldLimit, steps_);
    if (target.plain_text) {
      TextReport text(output, false);
      report.Replay(text);
    } else {
      RtfStream rtf(output);
      report.Replay(rtf);
    }
    written_ = output.Commit(error_);
  } catch (const std::exception& failure) {
    // Nothing was committed: the target is as it was.
    written_ = false;
    error_ = failure.what();
  }
}

SaveMessage ReportSave::Finish() {
  worker_.Wait();
  busy_ = false;
  if (!written_) return SaveMessage{FileNameText(path_) + ": " + error_ + "; not saved", SaveIcon::kCritical};
  last_folder_ = SplitPath(path_).folder;
  return SaveMessage{"Saved as " + FileNameText(path_) + (out_of_date_ ? " (out of date)" : ""), SaveIcon::kNone};
}
