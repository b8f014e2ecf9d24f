// The file-system layer through the Win32 wide-character API.

#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/win32/win32_support.h"

namespace {

// Opening with every share mode never blocks anyone else from reading, writing, renaming or
// deleting the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The volume serial number plus a 64-bit index built from two halves: nFileIndexHigh 1 and
// nFileIndexLow 2 give 0x100000002. Every hard link of one file yields the same value.
FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Whatever the path names, links and junctions followed, opened for its
// attributes only; an invalid handle with the error set when it names
// nothing.
Win32Handle OpenForAttributes(const std::string& path) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; without that flag, folders
  // could not be identified through this function.
  return Win32Handle(::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Sets error to 0 on success, or to the last error of the step that failed; the handle closes on
// return either way.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::string& path, DWORD& error) {
  const Win32Handle handle = OpenForAttributes(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.valid() || ::GetFileInformationByHandle(handle.get(), &info) == 0) {
    error = ::GetLastError();
    return std::nullopt;
  }
  error = 0;
  return info;
}

// Anything that is neither a folder nor a device counts as regular.
EntryKind KindFromAttributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kRegular;
}

// Reads from `offset` until `count` bytes or the end of the file; false on a
// read error, with the Win32 error set.
bool ReadFullyAt(HANDLE handle, uint64_t offset, char* buffer, size_t count, size_t& got) {
  // An OVERLAPPED offset on each call places every read explicitly, so the result never depends on
  // the handle's file pointer; the 64-bit position is split into two 32-bit halves.
  got = 0;
  while (got < count) {
    OVERLAPPED at{};
    const uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    // At most 1 GiB per call, since ReadFile takes a DWORD count.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - got, 1U << 30));
    DWORD n = 0;
    if (::ReadFile(handle, buffer + got, chunk, &n, &at) == 0) {
      // A read at or past the end through an OVERLAPPED offset can fail with ERROR_HANDLE_EOF;
      // that is taken as the end of the file, not as an error.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  return true;
}

}  // namespace

// The program's own two codes get their own text; every other code gets the standard errno
// message.
std::string ErrorText(int error) {
  if (error == kNotRegularFileError) return "Not a regular file";
  if (error == kFileTooLargeError) return "File too large to read";
  return std::generic_category().message(error);
}

bool IsResourceError(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// watching_ turns true on the first Watch or WatchAll, and no function shown turns it back.
void InputWatch::Watch(const FileIdentity& id) {
  const std::lock_guard lock(mutex_);
  watched_.push_back(id);
  watching_.store(true, std::memory_order_release);
}

void InputWatch::WatchAll() {
  const std::lock_guard lock(mutex_);
  watch_all_ = true;
  watching_.store(true, std::memory_order_release);
}

// Records an opened file only when it is watched, or when every file is being watched.
void InputWatch::Opened(const FileIdentity& id) {
  const std::lock_guard lock(mutex_);
  if (watch_all_ || std::find(watched_.begin(), watched_.end(), id) != watched_.end()) opened_.insert(id);
}

bool InputWatch::WasOpened(const FileIdentity& id) const {
  const std::lock_guard lock(mutex_);
  return opened_.count(id) != 0;
}

// Owns the handle, keeps the size read at open, and holds a reference to the file system to report
// read errors, so it must not outlive that file system.
class Win32FileSystem::ReadableFile final : public ::OpenFile {
 public:
  ReadableFile(Win32Handle handle, int64_t size, Win32FileSystem& fs, std::string path)
      : handle_(std::move(handle)), size_(size), fs_(fs), path_(std::move(path)) {}

  // Fewer bytes than count means the end of the file was reached; nullopt means a read failed, and
  // that failure is reported through Note.
  std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t count) override {
    size_t got = 0;
    if (!ReadFullyAt(handle_.get(), offset, buffer, count, got)) {
      fs_.Note(path_, ErrnoFromWin32(::GetLastError()));
      return std::nullopt;
    }
    return got;
  }

  HANDLE handle() const { return handle_.get(); }
  int64_t size() const { return size_; }

 private:
  Win32Handle handle_;
  int64_t size_;
  Win32FileSystem& fs_;
  std::string path_;
};

// Keeps only the first resource failure until TakeResourceFailure takes it; later ones are
// dropped, and an empty path is recorded as ".". It returns the error so callers can note it and
// assign it in one step.
int Win32FileSystem::Note(const std::string& path, int error) {
  if (IsResourceError(error)) {
    const std::lock_guard lock(mutex_);
    if (!resource_failure_) resource_failure_ = ResourceFailure{path.empty() ? std::string(".") : path, error};
  }
  return error;
}

// Opened for reading only, every other reader and writer let be; a folder,
// a device or a pipe is refused before anything is read from it.
// <windows.h> has a function named OpenFile, which hides the class.
std::unique_ptr<class OpenFile> Win32FileSystem::OpenRegularFile(const std::string& path, int& error) {
  const std::wstring wide = WidePath(path);
  Win32Handle handle(::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.valid()) {
    const DWORD last = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // CreateFileW fails with access denied on a folder, so the attributes tell that case (EISDIR)
    // apart from a real denial.
    if (last == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = EISDIR;
    } else {
      error = Note(path, ErrnoFromWin32(last));
    }
    return nullptr;
  }
  // Refuses pipes and character devices such as NUL or CON before anything is read.
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {
    error = kNotRegularFileError;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle.get(), &info) == 0) {
    error = Note(path, ErrnoFromWin32(::GetLastError()));
    return nullptr;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = EISDIR;
    return nullptr;
  }
  if (inputs_.active()) inputs_.Opened(IdentityFrom(info));
  error = 0;
  const int64_t size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  return std::make_unique<ReadableFile>(std::move(handle), size, *this, path);
}

// A failure to read attributes is noted and reported as kOther; a link or junction is judged by
// what it leads to.
EntryKind Win32FileSystem::KindOf(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    Note(path, ErrnoFromWin32(::GetLastError()));
    return EntryKind::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return KindFromAttributes(attributes);
  // A link or junction: what it leads to, or nothing.
  DWORD error = 0;
  const auto info = InformationOf(path, error);
  if (!info) {
    Note(path, ErrnoFromWin32(error));
    return EntryKind::kOther;
  }
  return KindFromAttributes(info->dwFileAttributes);
}

// Links are followed. Folders and devices give nullopt without a note, since that is no failure.
std::optional<int64_t> Win32FileSystem::FileSize(const std::string& path) {
  DWORD error = 0;
  const auto info = InformationOf(path, error);
  if (!info) {
    Note(path, ErrnoFromWin32(error));
    return std::nullopt;
  }
  if (KindFromAttributes(info->dwFileAttributes) != EntryKind::kRegular) return std::nullopt;
  return static_cast<int64_t>((uint64_t{info->nFileSizeHigh} << 32) | info->nFileSizeLow);
}

std::optional<std::string> Win32FileSystem::ReadHeader(const std::string& path, size_t count) {
  auto read = ReadHeaderAndSize(path, count);
  if (!read) return std::nullopt;
  return std::move(read->bytes);
}

std::optional<FileSystem::HeaderAndSize> Win32FileSystem::ReadHeaderAndSize(const std::string& path, size_t count) {
  int error = 0;
  const auto file = OpenRegularFile(path, error);
  if (!file) return std::nullopt;
  const auto& readable = static_cast<const ReadableFile&>(*file);
  HeaderAndSize result;
  result.size = readable.size();
  // Sized to count, then shrunk to what was read: asking for 16 bytes of a 10-byte file gives 10.
  result.bytes.resize(count);
  size_t got = 0;
  if (!ReadFullyAt(readable.handle(), 0, result.bytes.data(), count, got)) {
    Note(path, ErrnoFromWin32(::GetLastError()));
    return std::nullopt;
  }
  result.bytes.resize(got);
  return result;
}

FileRead Win32FileSystem::ReadWholeFile(const std::string& path) {
  FileRead result;
  const auto file = OpenRegularFile(path, result.error);
  if (!file) return result;
  const auto& readable = static_cast<const ReadableFile&>(*file);
  // The size is a hint: a file that grows or shrinks meanwhile is read to its
  // end as it then stands.
  std::string bytes(static_cast<size_t>(readable.size()), '\0');
  size_t got = 0;
  if (!ReadFullyAt(readable.handle(), 0, bytes.data(), bytes.size(), got)) {
    result.error = Note(path, ErrnoFromWin32(::GetLastError()));
    return result;
  }
  bytes.resize(got);
  // Only a buffer filled exactly can hide growth, so reading goes on in 4 KiB steps until a read
  // returns nothing; a shorter read already marks the end.
  if (got == static_cast<size_t>(readable.size())) {
    char more[4096];
    for (;;) {
      size_t n = 0;
      if (!ReadFullyAt(readable.handle(), bytes.size(), more, sizeof more, n)) {
        result.error = Note(path, ErrnoFromWin32(::GetLastError()));
        return result;
      }
      if (n == 0) break;
      bytes.append(more, n);
    }
  }
  result.bytes = std::move(bytes);
  return result;
}

// Lists "path\*"; an empty path becomes ".\*", and "C:" becomes "C:\*".
std::optional<std::vector<FolderEntry>> Win32FileSystem::ListFolder(const std::string& path) {
  std::wstring pattern = WidePath(path);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A folder with no entry at all (a drive's empty root) has none to find.
    if (error == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>();
    Note(path, ErrnoFromWin32(error));
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A link or junction says nothing of what it leads to.
    const EntryKind kind = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                               ? EntryKind::kUnknown
                               : KindFromAttributes(found.dwFileAttributes);
    entries.push_back(FolderEntry{Wtf8(name), kind});
  } while (::FindNextFileW(search, &found) != 0);
  // Read before FindClose so the error tested is the loop's; ERROR_NO_MORE_FILES is the normal
  // end, and any other error discards the entries gathered so far.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    Note(path, ErrnoFromWin32(error));
    return std::nullopt;
  }
  return entries;
}

// Only folders get an identity; a file gives nullopt without a note.
std::optional<FolderId> Win32FileSystem::IdentityOf(const std::string& path) {
  DWORD error = 0;
  const auto info = InformationOf(path, error);
  if (!info) {
    Note(path, ErrnoFromWin32(error));
    return std::nullopt;
  }
  if ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return IdentityFrom(*info);
}

// Not supported here: always nullptr with ENOTSUP.
std::unique_ptr<FolderHandle> Win32FileSystem::OpenFolderNoLinks(const std::string& /*path*/, int& error) {
  error = ENOTSUP;
  return nullptr;
}

// Hands the recorded failure out once and clears it, so the next failure can be recorded.
std::optional<ResourceFailure> Win32FileSystem::TakeResourceFailure() {
  const std::lock_guard lock(mutex_);
  return std::exchange(resource_failure_, std::nullopt);
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  // Refused here, where WidePath would turn "" into ".", the current folder; links are followed
  // and errors are not noted.
  if (path.empty()) return std::nullopt;
  DWORD error = 0;
  const auto info = InformationOf(path, error);
  if (!info) return std::nullopt;
  return IdentityFrom(*info);
}

// 0 for a folder or a link to one, ENOTDIR for anything else, and the mapped errno when the path
// cannot be examined.
int ErrorUnlessFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoFromWin32(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    DWORD error = 0;
    const auto info = InformationOf(path, error);
    if (!info) return ErrnoFromWin32(error);
    return (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}
