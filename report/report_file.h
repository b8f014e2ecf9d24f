// Writing a report file so that saving never harms: a failed or interrupted
// save leaves the older file as it was and nothing beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_descriptor.h"
#include "report/held_output.h"
#include "report/report_sink.h"

// Where a report file's bytes wait until the file is whole.
enum class TemporaryFile {
  kUnnamedWherePossible,  // O_TMPFILE: no name at all until it is complete
  kNamed,                 // a hidden name beside the target, removed on SIGINT, SIGTERM or SIGHUP
};

// A report file written piece by piece: Open, Write any number of times,
// Commit. Nothing of it is held in memory.
//
// What the target is decides how it is written:
// - a symbolic link is written through, to the file at the end of its chain
//   (a link that leads nowhere yet gets that file made);
// - a new file, or a regular file with one name, is replaced whole: the
//   bytes go to a temporary file in its folder, which takes its place by
//   rename; a replaced file keeps its mode, and its owner where the writer
//   may set it;
// - a regular file with more than one name (hard links) is rewritten in
//   place, so that its names stay one file: the bytes wait in a temporary
//   file and are copied over it on Commit;
// - a device, a pipe or a terminal holds no file to replace, and a
//   descriptor link of /proc (/dev/stdout, /proc/self/fd/N) leads to an open
//   file that only the descriptor knows: these are written directly, a
//   regular file at such a link appended to, as the shell opened it;
// - a folder is a failure.
// Destroyed without a Commit, it leaves the target untouched (but for one
// written directly) and nothing beside it.
class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Prepares to write `path`; false, with the system's reason in `error`,
  // when it cannot be written.
  bool Open(const std::string& path, std::string& error,
            TemporaryFile temporary = TemporaryFile::kUnnamedWherePossible);
  // Adds bytes; false once a write has failed (Commit gives the reason).
  bool Write(std::string_view bytes);
  // Makes sure every byte is written and stored, short of putting the file
  // in place, so that a run's files can all be whole before any is; false,
  // with the reason in `error`, when it could not be (the target is left
  // as it was).
  bool Finish(std::string& error);
  // Puts the whole file in place (finishing it first if need be); false,
  // with the reason in `error`, when the target is left as it was (or,
  // written in place, only partly).
  bool Commit(std::string& error);

 private:
  enum class Mode { kReplace, kCopyInPlace, kDirect };

  bool OpenTemporary(std::string& error);
  bool MakeNamedTemporary(int& error_number);
  // Stores what was written (not for a direct target); false with the
  // reason's error number when it could not.
  bool SyncToDisk(int& error_number);
  bool Replace(int& error_number);
  bool CopyInPlace(int& error_number);
  void DropTemporary();

  Mode mode_ = Mode::kReplace;
  TemporaryFile temporary_ = TemporaryFile::kUnnamedWherePossible;
  std::string target_;  // the file written: the end of the link chain
  std::string folder_;  // its folder, empty or ending in "/"
  std::string name_;
  FileDescriptor fd_;        // the temporary file, or the target written directly
  std::string temp_path_;    // the temporary file's name; empty while it has none
  int guard_slot_ = -1;      // the signal guard of temp_path_
  bool keep_owner_ = false;  // a replaced file's owner and mode
  unsigned kept_uid_ = 0;
  unsigned kept_gid_ = 0;
  unsigned kept_mode_ = 0;
  int write_error_ = 0;
  bool open_ = false;
  bool finished_ = false;
};

// The one-shot form: `content` written to `path` as ReportFile writes it. On
// failure `error` holds the system's reason.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error);

// A report streamed into a ReportFile as it is written. The first bytes are
// held until they pass `hold_limit`, so that a small report opens its target
// only on Commit, as a one-shot save does (a pipe is not waited on during the
// run, and a run that ends without a Commit leaves even a device untouched);
// a larger one is written on as it comes and never held whole.
class ReportFileOutput final : public ReportOutput {
 public:
  explicit ReportFileOutput(std::string path, size_t hold_limit = size_t{4} << 20)
      : target_(std::move(path)), held_(target_, hold_limit) {}

  // False once opening or writing has failed; Commit gives the reason.
  bool Write(std::string_view bytes) override { return held_.Write(bytes); }
  // Writes what is held and makes sure it is stored, short of putting it in
  // place (ReportFile::Finish).
  bool Finish(std::string& error);
  // Puts the whole report in place; false, with the reason in `error`, when
  // it could not be.
  bool Commit(std::string& error);

 private:
  // The report file, opened when the first bytes reach it.
  class Target final : public ReportOutput {
   public:
    explicit Target(std::string path) : path_(std::move(path)) {}
    bool Write(std::string_view bytes) override;
    // Opens the file unless that was tried; false when it could not be.
    bool Open();
    bool Finish(std::string& error);
    bool Commit(std::string& error);

   private:
    std::string path_;
    ReportFile file_;
    bool opened_ = false;
    std::string error_;  // why opening failed
  };

  Target target_;
  HeldOutput held_;
};
