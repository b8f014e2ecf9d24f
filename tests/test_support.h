// Helpers shared by the tests: the recording fake of fake_surface.h, a per-test
// temporary folder, small file writers and readers, limits and small disks
// for saving under faults, and a program run in a child process.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "model_check/check_records.h"
#include "platform/file_system.h"
#include "tests/fake_surface.h"

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder's path with a trailing "/".
  std::string prefix() const { return path_.string() + "/"; }
  // Writes a file below the folder (creating folders on the way) and gives
  // its full path.
  std::string Write(const std::string& relative, std::string_view bytes) const;
  std::string MakeFolder(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Sets the process's umask for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// Makes `folder` the working folder for one scope, then goes back to the
// one before, whatever it was (unreadable, or removed meanwhile).
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder);
  ~ScopedWorkingFolder();
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  int previous_ = -1;
};

// Bytes of little-endian fields, for building headers in tests.
class ByteBuilder {
 public:
  ByteBuilder& U8(uint8_t v);
  ByteBuilder& Le16(int32_t v);
  ByteBuilder& Le32(int64_t v);
  ByteBuilder& Text(std::string_view text);
  ByteBuilder& Zeros(size_t count);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A valid 8-bit BMP of the given size with `colours` in the colours-used
// field: header, palette and padded rows, nothing after them.
std::string MakeBmp(int32_t width, int32_t height, int32_t colours = 0);
// A valid PBMP of the given size: header, padded rows and 12 trailing bytes.
std::string MakePbmp(int32_t width, int32_t height);
// The real disk with every call passed on, for a test that watches some of
// them: it overrides those and calls these.
class PassThroughFileSystem : public FileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    return disk_.OpenRegularFile(path, error);
  }
  EntryKind KindOf(const std::string& path) override { return disk_.KindOf(path); }
  std::optional<int64_t> FileSize(const std::string& path) override { return disk_.FileSize(path); }
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override {
    return disk_.ReadHeader(path, count);
  }
  FileRead ReadWholeFile(const std::string& path) override { return disk_.ReadWholeFile(path); }
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override {
    return disk_.ListFolder(path);
  }
  std::optional<FolderId> IdentityOf(const std::string& path) override { return disk_.IdentityOf(path); }
  // The walk's own listings, kept open for the files read in them.
  std::optional<std::vector<FolderEntry>> ListFolderToRead(const std::string& path) override {
    return disk_.ListFolderToRead(path);
  }
  void ReleaseFolder(const std::string& path) override { disk_.ReleaseFolder(path); }
  std::unique_ptr<FolderHandle> OpenFolderNoLinks(const std::string& path, int& error) override {
    return disk_.OpenFolderNoLinks(path, error);
  }
  std::optional<std::string> ResolvedPath(const std::string& path) override { return disk_.ResolvedPath(path); }

 private:
  PosixFileSystem disk_;
};

// A folder of the real disk with every call passed on, for a test that
// watches some of them: it overrides those and calls these. Folders opened
// from it are wrapped by Wrap, so that they are watched too.
class PassThroughFolder : public FolderHandle {
 public:
  explicit PassThroughFolder(std::unique_ptr<FolderHandle> folder) : folder_(std::move(folder)) {}
  const std::string& path() const override { return folder_->path(); }
  std::unique_ptr<FolderHandle> OpenFolder(std::string_view name, int& error) override {
    auto opened = folder_->OpenFolder(name, error);
    return opened ? Wrap(std::move(opened)) : nullptr;
  }
  int MakeFolder(std::string_view name) override { return folder_->MakeFolder(name); }
  std::optional<NameStatus> StatusOf(std::string_view name, int& error) override {
    return folder_->StatusOf(name, error);
  }
  FileRead ReadFile(std::string_view name, int64_t limit) override { return folder_->ReadFile(name, limit); }
  int CreateFile(std::string_view name, std::string_view bytes, const NameStatus* like) override {
    return folder_->CreateFile(name, bytes, like);
  }
  int AppendToFile(std::string_view name, std::string_view bytes, bool sync) override {
    return folder_->AppendToFile(name, bytes, sync);
  }
  int Rename(std::string_view from, std::string_view to) override { return folder_->Rename(from, to); }
  int Link(std::string_view from, std::string_view to) override { return folder_->Link(from, to); }
  int Remove(std::string_view name) override { return folder_->Remove(name); }
  int Sync() override { return folder_->Sync(); }

 protected:
  // The folder a subclass hands out for one opened below it.
  virtual std::unique_ptr<FolderHandle> Wrap(std::unique_ptr<FolderHandle> folder) = 0;

 private:
  std::unique_ptr<FolderHandle> folder_;
};

// A 4 x 4 24-bit BMP as ordinary encoders write it: no palette, so the pixel
// data follows the header at byte 54 (102 bytes).
std::string Bmp24();

// A bitmap's check record.
clsBMPStatus Bmp(std::string name, int16_t status, std::string mapped = {});
// A model's check record with its other and its mapped bitmaps.
clsModelStatus Model(std::string name, int16_t status, std::vector<clsBMPStatus> standard = {},
                     std::vector<clsBMPStatus> mapped = {});

// The whole of a file's bytes; empty when it cannot be read.
std::string ReadWhole(const std::filesystem::path& path);
// The names of a folder's entries, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

// Limits the size of the files this process writes, for one scope, with
// SIGXFSZ ignored so that a write past the limit fails with EFBIG.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// A small tmpfs mounted on a folder for one test, with mount `options` such
// as "size=64k"; unmounted when it ends. Mounting needs the privilege to do
// so, which mounted() tells.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& folder, const char* options);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  bool MakeReadOnly() const;

 private:
  std::string folder_;
  bool mounted_ = false;
};

// The user and group "nobody", for running a child as an ordinary user.
inline constexpr uid_t kNobody = 65534;

struct ChildLimits {
  rlim_t file_size = RLIM_INFINITY;  // RLIMIT_FSIZE, with SIGXFSZ at its default
  bool as_nobody = false;            // run as user and group kNobody
  // RLIMIT_NPROC, soft and hard: binds an ordinary user (as_nobody), whose
  // every thread counts as a process.
  rlim_t processes = RLIM_INFINITY;
  // RLIMIT_NOFILE, soft and hard; RLIM_INFINITY leaves a limit as it is.
  rlim_t open_files = RLIM_INFINITY;
  rlim_t open_files_hard = RLIM_INFINITY;
  // In a mount namespace of its own without /proc; needs the privilege to
  // make one (a child that cannot exits with 126).
  bool without_proc = false;
};

// A program to run in a child process, standard input empty. The fields
// with defaults may be left out of a designated initializer.
struct ChildRun {
  std::string program;
  std::vector<std::string> args;  // after the program's own name
  std::string working_folder;
  std::string output_folder;                  // takes the files of standard output and error
  std::vector<std::string> environment = {};  // "NAME=value", added to this process's
  ChildLimits limits = {};
  unsigned alarm_seconds = 0;  // ends a child that hangs; 0 for none
  bool close_standard_output = false;  // start it with descriptor 1 closed
};

struct ChildOutcome {
  int status = -1;  // the exit status, or -1 when the child did not exit
  std::string out;
  std::string err;
  long peak_rss_kib = 0;
};

// Runs the program and waits for it. Its output goes to files in
// `output_folder`, which must lie outside any folder the program lists, and
// are removed once read. A child that cannot be set up exits with 126, one
// whose program cannot be started with 127.
ChildOutcome RunChild(const ChildRun& run);
