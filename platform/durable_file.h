// Writing a file the user keeps so that saving never harms: a failed or
// interrupted save leaves the older file as it was and nothing beside it,
// and a file put in place is stored before it takes its target's place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

// Where a file's bytes wait until the file is whole.
enum class TemporaryFile {
  kUnnamedWherePossible,  // O_TMPFILE: no name at all until it is complete
  kNamed,                 // a hidden name beside the target, removed on SIGINT, SIGTERM or SIGHUP
};

// The steps that decide whether a kept file survives a power cut: its bytes
// written, stored, renamed into place and the folder's names stored. Taken
// through here, so that their order can be followed; each gives 0 or the
// errno that stopped it.
class DurableSteps {
 public:
  virtual ~DurableSteps() = default;
  // All of `bytes` at the file's end.
  virtual int Write(int fd, std::string_view bytes);
  // The file's bytes stored on the disk.
  virtual int SyncFile(int fd);
  // `from` put in the place of `to` in one step, replacing what is there.
  virtual int Rename(const std::string& from, const std::string& to);
  // The names of `folder` (empty for the working folder) stored: what a
  // rename put there. A system whose rename stores them itself does nothing.
  virtual int SyncFolder(const std::string& folder);

  // The system's own steps.
  static DurableSteps& System();
};

// A file written piece by piece: Open, Write any number of times,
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
class DurableFile {
 public:
  explicit DurableFile(DurableSteps& steps = DurableSteps::System()) : steps_(&steps) {}
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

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

  DurableSteps* steps_;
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

// The one-shot form: `content` written to `path` as DurableFile writes it. On
// failure `error` holds the system's reason.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error);
