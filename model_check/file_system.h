// Everything the checks ask of the disk. They never write to it; the POSIX
// implementation opens without blocking and only reads regular files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// A folder's identity on the machine, to walk each folder once.
struct FolderId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderId&) const = default;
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

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a regular file for reading, never blocking; nullptr with the errno
  // in `error` when the path names no readable regular file.
  virtual std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) = 0;

  // The kind of whatever the path names, links followed; kOther when nothing.
  virtual EntryKind KindOf(const std::string& path) = 0;
  // Size in bytes of a regular file; nullopt when it cannot be had.
  virtual std::optional<int64_t> FileSize(const std::string& path) = 0;
  // Up to `count` bytes from byte 0 of a regular file (fewer when the file is
  // shorter); nullopt when it cannot be opened or read.
  virtual std::optional<std::string> ReadHeader(const std::string& path, size_t count) = 0;
  // The whole content of a regular file.
  virtual FileRead ReadWholeFile(const std::string& path) = 0;
  // The entries of a folder, "." and ".." left out, in no particular order;
  // nullopt when it cannot be opened or listed.
  virtual std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) = 0;
  // The identity of the folder a path names, links followed.
  virtual std::optional<FolderId> IdentityOf(const std::string& path) = 0;
};

// The real disk, through POSIX.
class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override;
  EntryKind KindOf(const std::string& path) override;
  std::optional<int64_t> FileSize(const std::string& path) override;
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override;
  FileRead ReadWholeFile(const std::string& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override;
  std::optional<FolderId> IdentityOf(const std::string& path) override;
};
