#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/file_descriptor.h"

namespace {

// Reads until `count` bytes or the end of the file; false on a read error.
bool ReadFully(int fd, char* buffer, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, buffer + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

EntryKind KindFromMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

FileIdentity IdentityFrom(const struct stat& info) {
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

std::string ErrorText(int error) {
  if (error == kNotRegularFileError) return "Not a regular file";
  if (error == kFileTooLargeError) return "File too large to read";
  return std::generic_category().message(error);
}

bool IsResourceError(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

class PosixFileSystem::ReadableFile final : public OpenFile {
 public:
  ReadableFile(int fd, PosixFileSystem& fs, const std::string& path) : fd_(fd), fs_(fs), path_(path) {}
  std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t count) override {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), buffer, count, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) {
        fs_.Note(path_, errno);
        return std::nullopt;
      }
    }
  }

 private:
  FileDescriptor fd_;
  PosixFileSystem& fs_;
  std::string path_;
};

int PosixFileSystem::Note(const std::string& path, int error) {
  if (IsResourceError(error)) {
    const std::lock_guard lock(mutex_);
    if (!resource_failure_) resource_failure_ = ResourceFailure{path.empty() ? std::string(".") : path, error};
  }
  return error;
}

// Opens without ever blocking: a FIFO or a device is refused before anything
// is read from it.
int PosixFileSystem::Relative::dir_fd() const { return folder ? folder->get() : AT_FDCWD; }

PosixFileSystem::Relative PosixFileSystem::RelativeTo(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return Relative{nullptr, path.c_str()};
  const std::string_view folder(path.data(), slash + 1);
  const std::lock_guard lock(folders_mutex_);
  for (const OpenFolder& open : open_folders_) {
    if (open.path == folder) return Relative{open.fd, path.c_str() + slash + 1};
  }
  return Relative{nullptr, path.c_str()};
}

void PosixFileSystem::KeepFolderOpen(const std::string& path, FileDescriptor fd) {
  if (path.empty()) return;  // the current folder: its files are opened relative to it already
  OpenFolder open{path.back() == '/' ? path : path + "/", std::make_shared<const FileDescriptor>(std::move(fd))};
  const std::lock_guard lock(folders_mutex_);
  // A descriptor still in use by another thread is closed once it is done.
  if (open_folders_.size() >= kOpenFolders) open_folders_.pop_back();
  open_folders_.insert(open_folders_.begin(), std::move(open));
}

int PosixFileSystem::OpenRegularFd(const std::string& path, int64_t& size) {
  const Relative relative = RelativeTo(path);
  FileDescriptor fd(::openat(relative.dir_fd(), relative.name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    errno = Note(path, errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    errno = Note(path, errno);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFileError;
    return -1;
  }
  if (watching_.load(std::memory_order_acquire)) {
    const FileIdentity id = IdentityFrom(info);
    const std::lock_guard lock(mutex_);
    if (watch_all_ || std::find(watched_.begin(), watched_.end(), id) != watched_.end()) opened_.insert(id);
  }
  size = static_cast<int64_t>(info.st_size);
  return fd.release();
}

std::unique_ptr<OpenFile> PosixFileSystem::OpenRegularFile(const std::string& path, int& error) {
  int64_t size = 0;
  const int fd = OpenRegularFd(path, size);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = 0;
  return std::make_unique<ReadableFile>(fd, *this, path);
}

EntryKind PosixFileSystem::KindOf(const std::string& path) {
  struct stat info {};
  const Relative relative = RelativeTo(path);
  if (::fstatat(relative.dir_fd(), relative.name, &info, 0) != 0) {
    Note(path, errno);
    return EntryKind::kOther;
  }
  return KindFromMode(info.st_mode);
}

std::optional<int64_t> PosixFileSystem::FileSize(const std::string& path) {
  struct stat info {};
  const Relative relative = RelativeTo(path);
  if (::fstatat(relative.dir_fd(), relative.name, &info, 0) != 0) {
    Note(path, errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<int64_t>(info.st_size);
}

std::optional<std::string> PosixFileSystem::ReadHeader(const std::string& path, size_t count) {
  int64_t size = 0;
  FileDescriptor fd(OpenRegularFd(path, size));
  if (!fd.valid()) return std::nullopt;
  std::string bytes(count, '\0');
  size_t got = 0;
  if (!ReadFully(fd.get(), bytes.data(), count, got)) {
    Note(path, errno);
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
}

std::optional<FileSystem::HeaderAndSize> PosixFileSystem::ReadHeaderAndSize(const std::string& path,
                                                                           size_t count) {
  HeaderAndSize result;
  FileDescriptor fd(OpenRegularFd(path, result.size));
  if (!fd.valid()) return std::nullopt;
  result.bytes.resize(count);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd.get(), result.bytes.data() + got, count - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Note(path, errno);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  result.bytes.resize(got);
  return result;
}

FileRead PosixFileSystem::ReadWholeFile(const std::string& path) {
  FileRead result;
  int64_t size = 0;
  FileDescriptor fd(OpenRegularFd(path, size));
  if (!fd.valid()) {
    result.error = errno;
    return result;
  }
  // The size is a hint: a file that grows or shrinks meanwhile is read to its
  // end as it then stands.
  std::string bytes;
  bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (!ReadFully(fd.get(), bytes.data(), bytes.size(), got)) {
    result.error = Note(path, errno);
    return result;
  }
  bytes.resize(got);
  if (got == static_cast<size_t>(size)) {
    char more[4096];
    for (;;) {
      const ssize_t n = ::read(fd.get(), more, sizeof more);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = Note(path, errno);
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
  return List(path, false);
}

std::optional<std::vector<FolderEntry>> PosixFileSystem::ListFolderToRead(const std::string& path) {
  return List(path, true);
}

void PosixFileSystem::ReleaseFolder(const std::string& path) {
  if (path.empty()) return;
  const std::string_view folder = path;
  const bool slash = folder.back() == '/';
  const std::lock_guard lock(folders_mutex_);
  // A descriptor still in use by another thread is closed once it is done.
  std::erase_if(open_folders_, [&](const OpenFolder& open) {
    return slash ? open.path == folder : open.path.size() == folder.size() + 1 && open.path.starts_with(folder);
  });
}

std::optional<std::vector<FolderEntry>> PosixFileSystem::List(const std::string& path, bool keep_open) {
  FileDescriptor fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    Note(path, errno);
    return std::nullopt;
  }
  // The raw entries go through one buffer per thread: opendir would make
  // and drop a buffer of this size for every folder of a tree.
  alignas(dirent64) thread_local char buffer[32768];
  std::vector<FolderEntry> entries;
  for (;;) {
    const ssize_t n = ::getdents64(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Note(path, errno);
      return std::nullopt;
    }
    if (n == 0) break;
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind = EntryKind::kUnknown;
      switch (entry->d_type) {
        case DT_REG: kind = EntryKind::kRegular; break;
        case DT_DIR: kind = EntryKind::kFolder; break;
        case DT_LNK:
        case DT_UNKNOWN: kind = EntryKind::kUnknown; break;
        default: kind = EntryKind::kOther; break;
      }
      entries.push_back(FolderEntry{std::string(name), kind});
    }
  }
  if (keep_open) KeepFolderOpen(path, std::move(fd));
  return entries;
}

std::optional<FolderId> PosixFileSystem::IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.empty() ? "." : path.c_str(), &info) != 0) {
    Note(path, errno);
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) return std::nullopt;
  return IdentityFrom(info);
}

std::optional<ResourceFailure> PosixFileSystem::TakeResourceFailure() {
  const std::lock_guard lock(mutex_);
  return std::exchange(resource_failure_, std::nullopt);
}

void PosixFileSystem::WatchInput(const FileIdentity& id) {
  const std::lock_guard lock(mutex_);
  watched_.push_back(id);
  watching_.store(true, std::memory_order_release);
}

void PosixFileSystem::WatchAllInputs() {
  const std::lock_guard lock(mutex_);
  watch_all_ = true;
  watching_.store(true, std::memory_order_release);
}

bool PosixFileSystem::OpenedForReading(const FileIdentity& id) const {
  const std::lock_guard lock(mutex_);
  return opened_.count(id) != 0;
}

namespace {

// Writes all of `bytes` to `fd`; 0 or the errno that stopped it.
int WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Opens with `flags` (never following a link at the path), writes `bytes`
// and closes; a failed close is a failed write.
int WriteWith(const std::string& path, int flags, std::string_view bytes) {
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = WriteFully(fd, bytes);
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

int ErrorOf(int result) { return result == 0 ? 0 : errno; }

}  // namespace

int PosixFileSystem::CreateFile(const std::string& path, std::string_view bytes) {
  return WriteWith(path, O_CREAT | O_EXCL, bytes);
}

int PosixFileSystem::AppendToFile(const std::string& path, std::string_view bytes) {
  return WriteWith(path, O_CREAT | O_APPEND, bytes);
}

int PosixFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return ErrorOf(::rename(from.c_str(), to.c_str()));
}

int PosixFileSystem::LinkFile(const std::string& existing, const std::string& path) {
  return ErrorOf(::link(existing.c_str(), path.c_str()));
}

int PosixFileSystem::RemoveFile(const std::string& path) { return ErrorOf(::unlink(path.c_str())); }

int PosixFileSystem::MakeFolder(const std::string& path) { return ErrorOf(::mkdir(path.c_str(), 0777)); }

bool PosixFileSystem::IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<std::string> PosixFileSystem::ResolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityFrom(info);
}

int ErrorUnlessFolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}
