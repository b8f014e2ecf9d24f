// Save Report, as every window does it: the filters offered, the name a
// choice becomes, RTF or plain text, the questions and refusals before
// anything is written, the report written on a worker of its own, and every
// text the user is told. A front end asks its own dialog and shows what this
// says; it decides nothing itself.
//
// Paths are bytes, in the style of the system (file_path.h) unless told.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/durable_file.h"
#include "platform/file_path.h"
#include "platform/file_system.h"
#include "platform/worker.h"
#include "report/shown_report.h"

// --- The names ---------------------------------------------------------------

// The filters the save dialog offers, as "description (pattern)", in order,
// and the one chosen when it opens.
inline constexpr std::array<std::string_view, 3> kSaveFilters = {"All Files (*.*)", "RTF Document (*.rtf)",
                                                                 "Text Document (*.txt)"};
inline constexpr size_t kFirstSaveFilter = 1;

// The extension a filter stands for, with its dot: "RTF Document (*.rtf)"
// gives ".rtf"; a filter of any name, such as "All Files (*.*)", gives none.
std::string FilterExtension(std::string_view filter);

// `chosen` as the file to write: with the extension of `filter` added when
// its file name has none (no dot but at its start or end), else as it is.
std::string SaveFileName(std::string_view chosen, std::string_view filter, PathStyle style = kNativePathStyle);

// Whether a report saved to `target` with `filter` chosen is plain text: the
// text filter, or a ".txt" name (any case) under a filter of any name; RTF
// otherwise.
bool SavesPlainText(std::string_view target, std::string_view filter);

// `path` made absolute against `working_folder` when relative, with "." and
// ".." resolved and no doubled or trailing separator, as a person would
// write it. On Windows a path from the root of the current drive ("\a") or
// relative to a drive ("D:a") takes the working folder's drive, or folder
// when it is on that drive.
std::string CleanAbsolutePath(std::string_view path, std::string_view working_folder,
                              PathStyle style = kNativePathStyle);

// --- What the user is told ---------------------------------------------------

enum class SaveIcon : uint8_t { kNone, kExclamation, kCritical };

// A message box's text (UTF-8, names through the visible escapes) and icon.
struct SaveMessage {
  std::string text;
  SaveIcon icon = SaveIcon::kNone;
};

// The question asked before an existing file is replaced, as file dialogs
// ask it; `path` as it is.
std::string ReplaceQuestion(std::string_view path);

// The status line while a report is written.
inline constexpr std::string_view kSavingStatus = "Saving report\u2026";

// --- The save ------------------------------------------------------------------

// The file a choice in the dialog leads to.
struct SaveTarget {
  std::string path;  // clean and absolute, the filter's extension added
  bool plain_text = false;
  // The extension added leads to an existing file the dialog did not ask
  // about: ReplaceQuestion(path) is asked, and nothing is written on No.
  bool ask_to_replace = false;
};

class SaveCallback {
 public:
  virtual ~SaveCallback() = default;
  // The report has been written, or not: on the save's worker (on the
  // caller's thread when no thread could be had). The front end calls
  // ReportSave::Finish from its own thread.
  virtual void SaveEnded() = 0;
};

// One front end's Save Report. Its steps, on the front end's thread:
// NothingToSave; the dialog, opened in DialogFolder; Target; the question
// when asked for; Start; once told SaveEnded, Finish.
class ReportSave {
 public:
  // `fs` tells which files a run of this front end has read; `steps` are
  // the report file's steps to the disk.
  ReportSave(FileSystem& fs, SaveCallback& callback, DurableSteps& steps = DurableSteps::System());
  // Waits for a report being written.
  ~ReportSave();
  ReportSave(const ReportSave&) = delete;
  ReportSave& operator=(const ReportSave&) = delete;

  // With no report shown, "No Report to Save" and no dialog.
  static std::optional<SaveMessage> NothingToSave(bool report_shown);
  // Where the dialog opens: the folder the last report of this session went
  // to, with its separator; empty at first, for the platform's choice.
  const std::string& DialogFolder() const { return last_folder_; }
  // The file to write for `chosen` with `filter` chosen in the dialog.
  SaveTarget Target(std::string_view chosen, std::string_view filter, std::string_view working_folder,
                    PathStyle style = kNativePathStyle);
  // Starts writing `report` into the target on the worker; nullopt once
  // started. A file a run of this front end has read is never written over:
  // the message says so, and nothing is started. `report` stays unchanged
  // until Finish. `out_of_date`: the report is out of date as it is saved.
  std::optional<SaveMessage> Start(const SaveTarget& target, const ShownReport& report, bool out_of_date);
  // From Start until Finish.
  bool Busy() const { return busy_; }
  // Waits for the report to be written and tells how it went: "Saved as
  // PATH", with " (out of date)" when it was, or "PATH: REASON; not saved",
  // any older file left as it was.
  SaveMessage Finish();

 private:
  void Write(const SaveTarget& target, const ShownReport& report);

  FileSystem& fs_;
  SaveCallback& callback_;
  DurableSteps& steps_;
  std::string last_folder_;
  bool busy_ = false;
  // The save under way and what it leaves, written by the worker and read
  // by Finish once it has waited for it.
  std::string path_;
  bool out_of_date_ = false;
  bool written_ = false;
  std::string error_;
  Worker worker_;
};
