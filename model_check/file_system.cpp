/*
 * Implements FileSystem through POSIX calls. Every file open goes through OpenRegularFd, which
 * opens without blocking and then rejects anything but a regular file by calling fstat on the open
 * descriptor, so the type check and the later reads concern the same file. FdHolder closes
 * descriptors on every return path. Header reads and whole-file reads loop on read() through
 * EINTR, PosixOpenFile serves positioned reads with pread, and listings come straight from
 * getdents64, with links and untyped entries left as kUnknown for KindOf to resolve with stat.
 */
#include "model_check/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes a descriptor when it goes out of scope.
class FdHolder {
 public:
  explicit FdHolder(int fd) : fd_(fd) {}
  ~FdHolder() { Close(); }
  FdHolder(const FdHolder&) = delete;
  FdHolder& operator=(const FdHolder&) = delete;
  int get() const { return fd_; }
  void Close() {
    // Closing sets fd_ to -1, so a second Close or the destructor does nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Opens a regular file for reading without ever blocking: a FIFO or a device
// is refused before anything is read from it. Gives -1 and sets errno on
// failure.
int OpenRegularFd(const std::string& path, struct stat& info) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer, O_NOCTTY stops a terminal from
  // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // The error is chosen before close, which may change errno: a folder reports EISDIR and
    // anything else that is not regular reports EINVAL.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Reads until `count` bytes or the end of the file; false on a read error.
bool ReadFully(int fd, char* buffer, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    // Asks only for what remains; a short read is followed by more reads until count bytes arrive
    // or read returns 0 at the end of the file.
    const ssize_t n = ::read(fd, buffer + got, count - got);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than treated as an error.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

class PosixOpenFile final : public OpenFile {
 public:
  explicit PosixOpenFile(int fd) : fd_(fd) {}
  std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t count) override {
    for (;;) {
      // pread leaves the file offset untouched, so each call depends only on its own offset.
      const ssize_t n = ::pread(fd_.get(), buffer, count, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return std::nullopt;
    }
  }

 private:
  FdHolder fd_;
};

EntryKind KindFromMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

}  // namespace

std::unique_ptr<OpenFile> PosixFileSystem::OpenRegularFile(const std::string& path, int& error) {
  struct stat info {};
  const int fd = OpenRegularFd(path, info);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = 0;
  return std::make_unique<PosixOpenFile>(fd);
}

EntryKind PosixFileSystem::KindOf(const std::string& path) {
  struct stat info {};
  // stat follows links, so a broken link or a vanished path gives kOther.
  if (::stat(path.c_str(), &info) != 0) return EntryKind::kOther;
  return KindFromMode(info.st_mode);
}

std::optional<int64_t> PosixFileSystem::FileSize(const std::string& path) {
  struct stat info {};
  // Only regular files are sized; a folder or a device gives nullopt.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<int64_t>(info.st_size);
}

std::optional<std::string> PosixFileSystem::ReadHeader(const std::string& path, size_t count) {
  struct stat info {};
  FdHolder fd(OpenRegularFd(path, info));
  if (fd.get() < 0) return std::nullopt;
  std::string bytes(count, '\0');
  size_t got = 0;
  if (!ReadFully(fd.get(), bytes.data(), count, got)) return std::nullopt;
  // A short file shrinks the result to what was read; a 10-byte file asked for 54 bytes gives 10.
  bytes.resize(got);
  return bytes;
}

FileRead PosixFileSystem::ReadWholeFile(const std::string& path) {
  FileRead result;
  struct stat info {};
  FdHolder fd(OpenRegularFd(path, info));
  if (fd.get() < 0) {
    result.error = errno;
    return result;
  }
  // The size is a hint: a file that grows or shrinks meanwhile is read to its
  // end as it then stands.
  std::string bytes;
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t got = 0;
  if (!ReadFully(fd.get(), bytes.data(), bytes.size(), got)) {
    result.error = errno;
    return result;
  }
  bytes.resize(got);
  // The file is read further only when it filled its stat size, which catches growth; a file that
  // stat reports as 0 bytes but that yields data is read entirely by this loop.
  if (got == static_cast<size_t>(info.st_size)) {
    char more[4096];
    for (;;) {
      const ssize_t n = ::read(fd.get(), more, sizeof more);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = errno;
        return result;
      }
      if (n == 0) break;
      bytes.append(more, static_cast<size_t>(n));
    }
  }
  result.bytes = std::move(bytes);
  return result;
}

std::optional<std::vector<FolderEntry>> PosixFileSystem::ListFolder(const std::string& path) {
  // An empty path means the current folder.
  FdHolder fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  // The raw entries go through one buffer per thread: opendir would make
  // and drop a buffer of this size for every folder of a tree.
  alignas(dirent64) thread_local char buffer[32768];
  std::vector<FolderEntry> entries;
  for (;;) {
    const ssize_t n = ::getdents64(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      // The cursor advances before any continue, so skipping "." and ".." cannot stall the loop;
      // d_reclen also covers the padding up to the next record.
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind = EntryKind::kUnknown;
      switch (entry->d_type) {
        case DT_REG: kind = EntryKind::kRegular; break;
        case DT_DIR: kind = EntryKind::kFolder; break;
        // getdents64 gives no target type for a link, so links are left for KindOf, which follows
        // them.
        case DT_LNK:
        case DT_UNKNOWN: kind = EntryKind::kUnknown; break;
        default: kind = EntryKind::kOther; break;
      }
      entries.push_back(FolderEntry{std::string(name), kind});
    }
  }
  return entries;
}

std::optional<FolderId> PosixFileSystem::IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.empty() ? "." : path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  // Device plus inode identifies a folder whatever path or link reaches it, so a walk can tell a
  // folder it has already seen.
  return FolderId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}
