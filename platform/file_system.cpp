/*
 * The POSIX disk: it reads regular files without blocking, lists folders with getdents64,
 * remembers a run's first resource failure and, once watching starts, which watched files were
 * opened. Every method that reads bytes opens through OpenRegularFd, which resolves the path
 * against one of the last four folders listed by ListFolderToRead when it lies in one, until
 * ReleaseFolder drops it. Writing goes only through Folder handles, reached by OpenFolderNoLinks
 * one name at a time from "/", each working on names relative to its own descriptor.
 * folders_mutex_ guards the open folders, mutex_ the failure and the watch records.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"

namespace {

// Reads until `count` bytes or the end of the file; false on a read error.
bool ReadFully(int fd, char* buffer, size_t count, size_t& got) {
  // `got` holds what arrived even when a read fails; EINTR is retried, and a read of 0, the end of
  // the file, stops early.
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
  // The two codes of this layer are worded here; any other gets the system's message for that
  // errno.
  if (error == kNotRegularFileError) return "Not a regular file";
  if (error == kFileTooLargeError) return "File too large to read";
  return std::generic_category().message(error);
}

bool IsResourceError(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

class PosixFileSystem::ReadableFile final : public OpenFile {
 public:
  // `fs` must outlive the file, which notes its read errors there under `path`.
  ReadableFile(int fd, PosixFileSystem& fs, const std::string& path) : fd_(fd), fs_(fs), path_(path) {}
  std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t count) override {
    for (;;) {
      // pread takes the offset on each call and leaves the descriptor's position alone; EINTR is
      // retried.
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
  // Only resource errors are kept, and only the first until TakeResourceFailure clears it; an
  // empty path, the current folder, is recorded as ".". The error comes back unchanged, so callers
  // write errno = Note(path, errno).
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
  // A bare name or a path ending in "/" is opened as given, against the current folder.
  if (slash == std::string::npos || slash + 1 == path.size()) return Relative{nullptr, path.c_str()};
  const std::string_view folder(path.data(), slash + 1);
  const std::lock_guard lock(folders_mutex_);
  // With "a/b/" held, "a/b/c" becomes "c" relative to that folder's descriptor. The shared pointer
  // copied out keeps it open even when it leaves the list meanwhile; `name` points into `path`,
  // which must outlive the result.
  for (const OpenFolder& open : open_folders_) {
    if (open.path == folder) return Relative{open.fd, path.c_str() + slash + 1};
  }
  return Relative{nullptr, path.c_str()};
}

void PosixFileSystem::KeepFolderOpen(const std::string& path, FileDescriptor fd) {
  if (path.empty()) return;  // the current folder: its files are opened relative to it already
  // Stored ending in "/" so that RelativeTo's folder part, kept with its separator, can match it.
  OpenFolder open{path.back() == '/' ? path : path + "/", std::make_shared<const FileDescriptor>(std::move(fd))};
  const std::lock_guard lock(folders_mutex_);
  // A descriptor still in use by another thread is closed once it is done.
  if (open_folders_.size() >= kOpenFolders) open_folders_.pop_back();
  open_folders_.insert(open_folders_.begin(), std::move(open));
}

int PosixFileSystem::OpenRegularFd(const std::string& path, int64_t& size) {
  const Relative relative = RelativeTo(path);
  // O_NOCTTY keeps a terminal opened here from becoming the controlling one.
  FileDescriptor fd(::openat(relative.dir_fd(), relative.name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    // Failed opens and stats are noted as possible resource failures; the kind checks below are
    // not.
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
  // The acquire load pairs with the release stores in WatchInput and WatchAllInputs, so nothing is
  // locked until something is watched; the identity is then recorded when all inputs are watched
  // or it is in watched_.
  if (watching_.load(std::memory_order_acquire)) {
    const FileIdentity id = IdentityFrom(info);
    const std::lock_guard lock(mutex_);
    if (watch_all_ || std::find(watched_.begin(), watched_.end(), id) != watched_.end()) opened_.insert(id);
  }
  size = static_cast<int64_t>(info.st_size);
  // The caller takes the descriptor over; on every earlier return FileDescriptor closes it.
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
  // Links are followed (flags 0); a missing entry or a broken link is noted and comes out kOther.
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
  // An existing entry that is no regular file gives nullopt without being noted.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<int64_t>(info.st_size);
}

std::optional<std::string> PosixFileSystem::ReadHeader(const std::string& path, size_t count) {
  int64_t size = 0;
  FileDescriptor fd(OpenRegularFd(path, size));
  if (!fd.valid()) return std::nullopt;
  // Sized to `count` and shrunk to what arrived: 10 bytes asked of a 4-byte file give 4.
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
  // One opening gives both; the size is what fstat saw then, so it can differ from the bytes when
  // the file changes meanwhile.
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
    // errno is as OpenRegularFd left it, a kind check's code included.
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
  // Only a file that filled its size at opening is read on: 10 bytes then, 15 now, gives 10 here
  // and 5 below; shrunk to 6, `got` is 6 and nothing more is read.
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
    // A path ending in "/" matches a stored path exactly; "a/b" matches the stored "a/b/".
    return slash ? open.path == folder : open.path.size() == folder.size() + 1 && open.path.starts_with(folder);
  });
}

std::optional<std::vector<FolderEntry>> PosixFileSystem::List(const std::string& path, bool keep_open) {
  // O_DIRECTORY makes anything but a folder fail here; "" lists the current folder.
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
    // Each call fills the buffer with as many records as fit, read until it gives 0.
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
        // A link or an untold type stays kUnknown, for KindOf to settle by following it; FIFOs,
        // sockets and devices are kOther.
        case DT_LNK:
        case DT_UNKNOWN: kind = EntryKind::kUnknown; break;
        default: kind = EntryKind::kOther; break;
      }
      entries.push_back(FolderEntry{std::string(name), kind});
    }
  }
  // The folder stays open only after a whole, successful listing; "" is never kept.
  if (keep_open) KeepFolderOpen(path, std::move(fd));
  return entries;
}

std::optional<FolderId> PosixFileSystem::IdentityOf(const std::string& path) {
  struct stat info {};
  // Links are followed; anything but a folder gives nullopt without a note.
  if (::stat(path.empty() ? "." : path.c_str(), &info) != 0) {
    Note(path, errno);
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) return std::nullopt;
  return IdentityFrom(info);
}

std::optional<ResourceFailure> PosixFileSystem::TakeResourceFailure() {
  const std::lock_guard lock(mutex_);
  // Hands the failure out and clears it, so another call gives nullopt until a new one is noted.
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

int ErrorOf(int result) { return result == 0 ? 0 : errno; }

// A name of one folder: no separator, not the folder itself nor its parent.
bool IsPlainName(std::string_view name) {
  // An embedded NUL is refused because c_str() would end the name there: "a\0b" would name "a".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

NameStatus::Kind NameKindFromMode(mode_t mode) {
  if (S_ISREG(mode)) return NameStatus::Kind::kRegular;
  if (S_ISDIR(mode)) return NameStatus::Kind::kFolder;
  if (S_ISLNK(mode)) return NameStatus::Kind::kLink;
  return NameStatus::Kind::kOther;
}

// Closes `fd`; a failed close is a failed write. EINTR leaves it closed.
int CloseAfterWriting(FileDescriptor& fd) {
  if (fd.Close() || errno == EINTR) return 0;
  return errno;
}

}  // namespace

class PosixFileSystem::Folder final : public FolderHandle {
 public:
  Folder(FileDescriptor fd, std::string path, std::shared_ptr<const WriteHook> hook)
      : fd_(std::move(fd)), path_(std::move(path)), hook_(std::move(hook)) {}

  const std::string& path() const override { return path_; }

  std::unique_ptr<FolderHandle> OpenFolder(std::string_view name, int& error) override {
    if (!IsPlainName(name)) {
      error = EINVAL;
      return nullptr;
    }
    const std::string text(name);
    // O_NOFOLLOW: a link at `name` is not passed through.
    FileDescriptor fd(::openat(fd_.get(), text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
      error = errno;
      return nullptr;
    }
    error = 0;
    // Under "/" the child is "/a"; under "/x" it is "/x/a", never "//a".
    return std::make_unique<Folder>(std::move(fd), path_ == "/" ? "/" + text : path_ + "/" + text, hook_);
  }

  int MakeFolder(std::string_view name) override {
    if (!IsPlainName(name)) return EINVAL;
    return ErrorOf(::mkdirat(fd_.get(), std::string(name).c_str(), 0777));
  }

  std::optional<NameStatus> StatusOf(std::string_view name, int& error) override {
    struct stat info {};
    if (!IsPlainName(name)) {
      error = EINVAL;
      return std::nullopt;
    }
    if (::fstatat(fd_.get(), std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
      return std::nullopt;
    }
    error = 0;
    // The 07777 mask keeps the set-id and sticky bits along with the permissions.
    return NameStatus{NameKindFromMode(info.st_mode), static_cast<uint32_t>(info.st_mode & 07777),
                      static_cast<uint32_t>(info.st_uid), static_cast<uint32_t>(info.st_gid),
                      static_cast<int64_t>(info.st_size)};
  }

  FileRead ReadFile(std::string_view name, int64_t limit) override {
    FileRead result;
    if (!IsPlainName(name)) {
      result.error = EINVAL;
      return result;
    }
    FileDescriptor fd(
        ::openat(fd_.get(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
      result.error = errno;
      return result;
    }
    if (!S_ISREG(info.st_mode)) {
      result.error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFileError;
      return result;
    }
    // A file already past the limit at opening is refused before anything is read.
    if (info.st_size > limit) {
      result.error = kFileTooLargeError;
      return result;
    }
    // The size is a hint: a file that grows meanwhile is read to its end,
    // up to one byte past the limit to tell that it passed it.
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    if (!ReadFully(fd.get(), bytes.data(), bytes.size(), got)) {
      result.error = errno;
      return result;
    }
    bytes.resize(got);
    if (got == bytes.size()) {
      char more[4096];
      for (;;) {
        const int64_t left = limit - static_cast<int64_t>(bytes.size());
        if (left < 0) break;
        // Each read asks at most one byte past the limit: with a limit of 100 and 100 bytes in,
        // left is 0 and room 1; if that byte comes, the size is 101, left turns -1, the loop stops
        // and the check below refuses it.
        const size_t room = static_cast<size_t>(std::min<uint64_t>(sizeof more, static_cast<uint64_t>(left) + 1));
        const ssize_t n = ::read(fd.get(), more, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          result.error = errno;
          return result;
        }
        if (n == 0) break;
        bytes.append(more, static_cast<size_t>(n));
      }
    }
    if (static_cast<int64_t>(bytes.size()) > limit) {
      result.error = kFileTooLargeError;
      return result;
    }
    result.bytes = std::move(bytes);
    return result;
  }

  int CreateFile(std::string_view name, std::string_view bytes, const NameStatus* like) override {
    if (!IsPlainName(name)) return EINVAL;
    const std::string text(name);
    if (hook_ && *hook_) (*hook_)(WriteMoment::kBeforeCreate, path_, name);
    // Made for the owner alone until it has the mode it is to keep.
    FileDescriptor fd(::openat(fd_.get(), text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               like != nullptr ? 0600 : 0666));
    // This return comes before any removal, so a file already of that name is left alone.
    if (!fd.valid()) return errno;
    int error = WriteFully(fd.get(), bytes);
    if (error == 0 && like != nullptr) {
      // The owner first: a change of owner may clear mode bits. Only a
      // privileged process may give a file away; others keep it as theirs.
      if (::fchown(fd.get(), like->owner, like->group) != 0 && errno != EPERM) error = errno;
      // Only the 0777 bits of `like` are applied.
      if (error == 0) error = ErrorOf(::fchmod(fd.get(), like->permissions & 0777));
    }
    // Synced before closing, so a success means the bytes are on the disk.
    if (error == 0) error = ErrorOf(::fsync(fd.get()));
    if (error == 0 && hook_ && *hook_) (*hook_)(WriteMoment::kWritten, path_, name);
    if (const int closed = CloseAfterWriting(fd); error == 0) error = closed;
    // Any failure, a failed close included, removes the new file again.
    if (error != 0) ::unlinkat(fd_.get(), text.c_str(), 0);
    return error;
  }

  int AppendToFile(std::string_view name, std::string_view bytes, bool sync) override {
    if (!IsPlainName(name)) return EINVAL;
    FileDescriptor fd(
        ::openat(fd_.get(), std::string(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return errno;
    int error = WriteFully(fd.get(), bytes);
    // fdatasync only when asked: the data is flushed, not every metadata change.
    if (error == 0 && sync) error = ErrorOf(::fdatasync(fd.get()));
    if (const int closed = CloseAfterWriting(fd); error == 0) error = closed;
    return error;
  }

  int Rename(std::string_view from, std::string_view to) override {
    if (!IsPlainName(from) || !IsPlainName(to)) return EINVAL;
    return ErrorOf(::renameat(fd_.get(), std::string(from).c_str(), fd_.get(), std::string(to).c_str()));
  }

  int Link(std::string_view from, std::string_view to) override {
    if (!IsPlainName(from) || !IsPlainName(to)) return EINVAL;
    // Flags 0: a link at `from` gets the new name itself, not what it leads to.
    return ErrorOf(::linkat(fd_.get(), std::string(from).c_str(), fd_.get(), std::string(to).c_str(), 0));
  }

  int Remove(std::string_view name) override {
    if (!IsPlainName(name)) return EINVAL;
    // Flags 0: a folder is refused.
    return ErrorOf(::unlinkat(fd_.get(), std::string(name).c_str(), 0));
  }

  int Sync() override { return ErrorOf(::fsync(fd_.get())); }

 private:
  FileDescriptor fd_;
  std::string path_;
  std::shared_ptr<const WriteHook> hook_;
};

std::unique_ptr<FolderHandle> PosixFileSystem::OpenFolderNoLinks(const std::string& path, int& error) {
  // Only absolute paths are walked.
  if (path.empty() || path[0] != '/') {
    error = EINVAL;
    return nullptr;
  }
  std::vector<std::string> names;
  for (std::string_view rest(path); !rest.empty();) {
    const size_t slash = rest.find('/');
    // Empty parts are skipped: "/a//b/" gives "a" and "b".
    if (slash != 0) names.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  // The folders on the way are only passed through (O_PATH): they need be
  // searchable, not readable. The last is opened for reading, to be synced.
  int fd = ::open("/", (names.empty() ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC);
  FileDescriptor held(fd);
  for (size_t i = 0; i < names.size() && fd >= 0; ++i) {
    // "." or ".." in the path is refused with EINVAL, so every step goes down into one named
    // folder.
    if (!IsPlainName(names[i])) {
      error = EINVAL;
      return nullptr;
    }
    const int flags = (i + 1 == names.size() ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    fd = ::openat(held.get(), names[i].c_str(), flags);
    // errno is kept across the replacement of `held`, so a failed openat's errno survives it; the
    // loop ends at that failure.
    const int open_error = errno;
    held = FileDescriptor(fd);
    errno = open_error;
  }
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = 0;
  return std::make_unique<Folder>(std::move(held), path, write_hook_);
}

std::optional<std::string> PosixFileSystem::ResolvedPath(const std::string& path) {
  // realpath with nullptr allocates the result, freed here with free; "" resolves the current
  // folder.
  char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat info {};
  // Unlike the methods above, an empty path gives nullopt rather than standing for ".".
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityFrom(info);
}

int ErrorUnlessFolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  // Links are followed, so a link to a folder gives 0.
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}
