// Everything the checks ask of the disk. They never write to it; the POSIX
// implementation opens without blocking and only reads regular files. The
// mend alone writes, through the few writing calls at the end.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"

// What an entry is after following symbolic links.
enum class EntryKind : uint8_t {
  kRegular,
  kFolder,
  kOther,    // FIFO, socket, device, broken link, vanished entry
  kUnknown,  // the listing did not say: ask KindOf()
};

struct FolderEntry {
  std::string name;  // without its folder
  EntryKind kind = EntryKind::kUnknown;
};

// A file's identity on the machine: the same for every name and link that
// leads to it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// A folder's identity, to walk each folder once.
using FolderId = FileIdentity;

struct FileIdentityHash {
  size_t operator()(const FileIdentity& id) const {
    return std::hash<uint64_t>()(id.device * 0x9E3779B97F4A7C15ULL ^ id.inode);
  }
};

// The error a regular-file read gives for a path that names something else
// (a FIFO, a device, a socket): no errno says so. ErrorText words it.
inline constexpr int kNotRegularFileError = 1 << 16;
// The error a bounded read gives for a file larger than its bound.
inline constexpr int kFileTooLargeError = (1 << 16) + 1;

// The reason for an error of this layer, as the system words it.
std::string ErrorText(int error);

// Errors that say the machine ran short (of descriptors, of memory), not
// that anything is wrong with the file: EMFILE, ENFILE, ENOMEM.
bool IsResourceError(int error);

// The first such error of a run, and the path it struck.
struct ResourceFailure {
  std::string path;
  int error = 0;
};

// A whole-file read: the bytes, or the errno that stopped it.
struct FileRead {
  std::string bytes;
  int error = 0;
  bool ok() const { return error == 0; }
};

// A regular file open for reading.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Reads up to `count` bytes at `offset`; 0 at the end, nullopt on error.
  virtual std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t count) = 0;
};

// What a name in a folder is itself: a link is a link, never what it leads
// to.
struct NameStatus {
  enum class Kind : uint8_t { kRegular, kFolder, kLink, kOther };
  Kind kind = Kind::kOther;
  uint32_t permissions = 0;  // the mode's permission bits (07777)
  uint32_t owner = 0;
  uint32_t group = 0;
  int64_t size = 0;
};

// A folder held open. Names are single names in it (no separator, never
// "." or ".."; anything else is EINVAL), and nothing here follows a link at
// a name: a link is ENOTDIR where a folder is wanted, ELOOP where a file
// is, and is itself renamed or removed. Each call gives 0 or the errno that
// stopped it.
class FolderHandle {
 public:
  virtual ~FolderHandle() = default;
  // The path it was opened by, for messages.
  virtual const std::string& path() const = 0;

  // The folder `name` in this one, held open.
  virtual std::unique_ptr<FolderHandle> OpenFolder(std::string_view name, int& error) = 0;
  // Creates the folder `name`; EEXIST when anything is there already.
  virtual int MakeFolder(std::string_view name) = 0;
  // What `name` is; nullopt with `error` set when nothing is there.
  virtual std::optional<NameStatus> StatusOf(std::string_view name, int& error) = 0;
  // The whole regular file `name`, kFileTooLargeError past `limit` bytes
  // (read no further than that).
  virtual FileRead ReadFile(std::string_view name, int64_t limit) = 0;
  // Creates `name` with `bytes`, synced to the disk before it returns;
  // EEXIST when anything is there already. With `like`, the file gets its
  // permissions, and its owner and group where the process may give them.
  // A file that could not be written whole is removed again.
  virtual int CreateFile(std::string_view name, std::string_view bytes, const NameStatus* like) = 0;
  // Adds `bytes` at the end of `name`, created when missing; with `sync`,
  // they are on the disk before it returns.
  virtual int AppendToFile(std::string_view name, std::string_view bytes, bool sync) = 0;
  // Puts `from` in the place of `to`, replacing what is there, in one step.
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  // A second name `to` for the file `from`; EEXIST when `to` is taken.
  virtual int Link(std::string_view from, std::string_view to) = 0;
  // Removes the name (a file or a link, never a folder).
  virtual int Remove(std::string_view name) = 0;
  // Syncs the folder itself: the names made, renamed and removed in it.
  virtual int Sync() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a regular file for reading, never blocking; nullptr with the errno
  // in `error` when the path names no readable regular file. ("class": on
  // Windows, <windows.h> declares a function OpenFile, which would hide it.)
  virtual std::unique_ptr<class OpenFile> OpenRegularFile(const std::string& path, int& error) = 0;

  // The kind of whatever the path names, links followed; kOther when nothing.
  virtual EntryKind KindOf(const std::string& path) = 0;
  // Size in bytes of a regular file; nullopt when it cannot be had.
  virtual std::optional<int64_t> FileSize(const std::string& path) = 0;
  // Up to `count` bytes from byte 0 of a regular file (fewer when the file is
  // shorter); nullopt when it cannot be opened or read.
  virtual std::optional<std::string> ReadHeader(const std::string& path, size_t count) = 0;
  // ReadHeader and FileSize of one file, which the disk may answer from one
  // opening; nullopt when either cannot be had.
  struct HeaderAndSize {
    std::string bytes;
    int64_t size = 0;
  };
  virtual std::optional<HeaderAndSize> ReadHeaderAndSize(const std::string& path, size_t count) {
    auto bytes = ReadHeader(path, count);
    if (!bytes) return std::nullopt;
    const auto size = FileSize(path);
    if (!size) return std::nullopt;
    return HeaderAndSize{std::move(*bytes), *size};
  }
  // The whole content of a regular file.
  virtual FileRead ReadWholeFile(const std::string& path) = 0;
  // The whole content of a regular file of at most `max_bytes` bytes; for a
  // larger one kFileTooLargeError, having read at most 64 KiB past the bound
  // (nothing, when its size tells at once).
  virtual FileRead ReadWholeFileUpTo(const std::string& path, size_t max_bytes) {
    FileRead result;
    const std::unique_ptr<class OpenFile> file = OpenRegularFile(path, result.error);
    if (!file) return result;
    const std::optional<int64_t> size = FileSize(path);
    if (size && static_cast<uint64_t>(*size) > max_bytes) {
      result.error = kFileTooLargeError;
      return result;
    }
    // The size is a hint: a file that grows meanwhile is read to the bound.
    if (size) result.bytes.reserve(static_cast<size_t>(*size));
    std::vector<char> piece(size_t{1} << 16);
    for (;;) {
      const std::optional<size_t> got = file->ReadAt(result.bytes.size(), piece.data(), piece.size());
      if (!got || *got > max_bytes - result.bytes.size()) {
        result.error = !got ? (errno != 0 ? errno : EIO) : kFileTooLargeError;
        result.bytes.clear();
        return result;
      }
      if (*got == 0) return result;
      result.bytes.append(piece.data(), *got);
    }
  }
  // The entries of a folder, "." and ".." left out, in no particular order;
  // nullopt when it cannot be opened or listed.
  virtual std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) = 0;
  // The identity of the folder a path names, links followed.
  virtual std::optional<FolderId> IdentityOf(const std::string& path) = 0;

  // ListFolder for a check that goes on to open files in the folder: the
  // disk may keep the folder open for them until ReleaseFolder is called
  // with the same path.
  virtual std::optional<std::vector<FolderEntry>> ListFolderToRead(const std::string& path) {
    return ListFolder(path);
  }
  virtual void ReleaseFolder(const std::string& /*path*/) {}

  // The first open, read, listing or look-up since the last call that failed
  // for want of a resource (a descriptor, memory), forgotten. Its answer said
  // nothing about the file, so a run that met one cannot be trusted. A disk
  // that never runs short has none.
  virtual std::optional<ResourceFailure> TakeResourceFailure() { return std::nullopt; }

  // The run's inputs, so that nothing is ever saved over one: a file opened
  // for reading is remembered when its identity was watched before it was
  // opened. A disk that keeps no such account never remembers one.
  virtual void WatchInput(const FileIdentity& /*id*/) {}
  // Whether the file was opened for reading since it was watched.
  virtual bool OpenedForReading(const FileIdentity& /*id*/) const { return false; }

  // Writing, for the mend only: the folder `path` held open, reached from
  // "/" one name at a time without following a link. `path` is absolute
  // and resolved (ResolvedPath), so a link met on the way is one that
  // appeared since: ENOTDIR. Every write the mend makes is relative to
  // such a folder, so that what was looked at is what is written. A disk
  // that cannot write answers ENOTSUP.
  virtual std::unique_ptr<FolderHandle> OpenFolderNoLinks(const std::string& /*path*/, int& error) {
    error = ENOTSUP;
    return nullptr;
  }
  // The absolute path of what `path` names, every link and "." or ".."
  // resolved; nullopt when it names nothing.
  virtual std::optional<std::string> ResolvedPath(const std::string& /*path*/) { return std::nullopt; }
};

#ifndef _WIN32
// The real disk, through POSIX. Safe to use from several threads at once.
class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override;
  EntryKind KindOf(const std::string& path) override;
  std::optional<int64_t> FileSize(const std::string& path) override;
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override;
  std::optional<HeaderAndSize> ReadHeaderAndSize(const std::string& path, size_t count) override;
  FileRead ReadWholeFile(const std::string& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override;
  std::optional<FolderId> IdentityOf(const std::string& path) override;
  std::optional<std::vector<FolderEntry>> ListFolderToRead(const std::string& path) override;
  void ReleaseFolder(const std::string& path) override;

  std::optional<ResourceFailure> TakeResourceFailure() override;
  // Every file opened for reading is remembered once WatchAllInputs was
  // called; it and WatchInput are called before the reading starts.
  void WatchInput(const FileIdentity& id) override;
  void WatchAllInputs();
  bool OpenedForReading(const FileIdentity& id) const override;

  std::unique_ptr<FolderHandle> OpenFolderNoLinks(const std::string& path, int& error) override;
  std::optional<std::string> ResolvedPath(const std::string& path) override;

  // For tests: called by the folders this disk opens at two moments of
  // each file they create, with the folder's path and the name: before it
  // is made, and once its bytes are written and synced (before it is
  // closed). A test may change the disk there, or end the process.
  enum class WriteMoment : uint8_t { kBeforeCreate, kWritten };
  using WriteHook = std::function<void(WriteMoment moment, const std::string& folder, std::string_view name)>;
  void SetWriteHook(WriteHook hook) { write_hook_ = std::make_shared<const WriteHook>(std::move(hook)); }

 private:
  class ReadableFile;
  class Folder;
  std::shared_ptr<const WriteHook> write_hook_;

  // Opens a regular file for reading; -1 with errno set on failure.
  int OpenRegularFd(const std::string& path, int64_t& size);

  // Folders listed to be read stay open until released (the last few at
  // most), and the files in them are opened and looked at relative to the
  // folder's descriptor, sparing the kernel the walk down every folder of
  // the path.
  struct OpenFolder {
    std::string path;  // as listed, ending in "/"
    std::shared_ptr<const FileDescriptor> fd;
  };
  struct Relative {
    std::shared_ptr<const FileDescriptor> folder;  // nullptr: `name` is the whole path
    const char* name = nullptr;
    int dir_fd() const;
  };
  Relative RelativeTo(const std::string& path);
  void KeepFolderOpen(const std::string& path, FileDescriptor fd);
  std::optional<std::vector<FolderEntry>> List(const std::string& path, bool keep_open);
  static constexpr size_t kOpenFolders = 4;
  std::mutex folders_mutex_;
  std::vector<OpenFolder> open_folders_;  // the last one kept first
  // Keeps `error` when it is the run's first resource failure; gives it back.
  int Note(const std::string& path, int error);

  mutable std::mutex mutex_;
  std::optional<ResourceFailure> resource_failure_;
  std::atomic<bool> watching_ = false;
  bool watch_all_ = false;
  std::vector<FileIdentity> watched_;
  std::unordered_set<FileIdentity, FileIdentityHash> opened_;
};
using NativeFileSystem = PosixFileSystem;
#else
// The run's inputs: a file opened for reading is remembered when it was
// watched, or when all are.
class InputWatch {
 public:
  void Watch(const FileIdentity& id);
  void WatchAll();
  // Called with each file opened for reading.
  void Opened(const FileIdentity& id);
  bool WasOpened(const FileIdentity& id) const;
  bool active() const { return watching_.load(std::memory_order_acquire); }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> watching_ = false;
  bool watch_all_ = false;
  std::vector<FileIdentity> watched_;
  std::unordered_set<FileIdentity, FileIdentityHash> opened_;
};

// The real disk, through the Win32 wide-character API: names are UTF-16 on
// disk and WTF-8 here. Files are opened for reading only, sharing them with
// every other writer; a file's identity is its volume's serial number and
// its file index. Safe to use from several threads at once.
class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem() = default;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  std::unique_ptr<class OpenFile> OpenRegularFile(const std::string& path, int& error) override;
  EntryKind KindOf(const std::string& path) override;
  std::optional<int64_t> FileSize(const std::string& path) override;
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override;
  std::optional<HeaderAndSize> ReadHeaderAndSize(const std::string& path, size_t count) override;
  FileRead ReadWholeFile(const std::string& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override;
  std::optional<FolderId> IdentityOf(const std::string& path) override;

  std::optional<ResourceFailure> TakeResourceFailure() override;
  void WatchInput(const FileIdentity& id) override { inputs_.Watch(id); }
  // The Windows build has no mend, so writes nothing: ENOTSUP.
  std::unique_ptr<FolderHandle> OpenFolderNoLinks(const std::string& path, int& error) override;
  void WatchAllInputs() { inputs_.WatchAll(); }
  bool OpenedForReading(const FileIdentity& id) const override { return inputs_.WasOpened(id); }
  // Keeps `error` when it is the run's first resource failure; gives it back.
  int Note(const std::string& path, int error);

 private:
  class ReadableFile;

  mutable std::mutex mutex_;
  std::optional<ResourceFailure> resource_failure_;
  InputWatch inputs_;
};
using NativeFileSystem = Win32FileSystem;
#endif

// The identity of whatever a path names, links followed; nullopt when it
// names nothing.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// 0 when `path` names a folder (links followed), else the errno that tells
// why not: ENOTDIR when it names something else.
int ErrorUnlessFolder(const std::string& path);
