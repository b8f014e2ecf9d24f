// Report files on Windows: the bytes go to a temporary file beside the
// target, which takes the target's place whole (ReplaceFileW, or
// MoveFileExW for a new file). A file with several names is rewritten in
// place; a device (CON, NUL, "\\.\...") is written directly. A temporary
// file is removed when the console stops the program (Ctrl+C, Ctrl+Break,
// closing the window).

#include <io.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cwctype>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/file_path.h"
#include "platform/win32/win32_support.h"
#include "platform/durable_file.h"

namespace {

// The temporary file's name takes at most the first 200 bytes of the target's name, so its length
// stays bounded: "." + stem + "." + six characters adds at most 208 bytes to the folder.
constexpr size_t kTempStemLimit = 200;
// How many random names MakeNamedTemporary tries before it gives up with EEXIST.
constexpr int kTempNameAttempts = 100;

std::string Reason(int error_number) { return std::generic_category().message(error_number); }

// Six characters drawn from 62, so there are 62^6 (about 5.7e10) possible suffixes; each thread
// seeds its own generator once from random_device, so no thread shares generator state.
std::string RandomSuffix() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

// The handle stays owned by the descriptor; it must not be closed on its own.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A C runtime descriptor that owns `handle`; -1 (the handle closed) when
// none can be had.
int DescriptorOf(HANDLE handle) {
  // On success the descriptor owns the handle; on failure the handle is closed here so that it
  // does not stay open with no owner.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

// Writes at most 1 GiB (1 << 30) per _write call, because that call takes an unsigned count, and
// loops on short writes. It returns false on the first failure, leaving errno as _write set it.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(content.size(), 1U << 30));
    const int written = ::_write(fd, content.data(), chunk);
    if (written < 0) return false;
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Names Windows keeps for devices in every folder, whatever their extension.
bool IsDeviceName(std::string_view name) {
  // The stem is what comes before the first dot, with trailing spaces dropped and letters
  // upper-cased: "nul .txt" gives "NUL" and is a device, while "com10" has five characters and is
  // not.
  const size_t dot = name.find('.');
  std::string stem(name.substr(0, dot));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::towupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

// A "\\.\" prefix in either separator style, or a last component that is a reserved device name.
bool IsDevicePath(const std::string& path) {
  return path.starts_with(R"(\\.\)") || path.starts_with("//./") || IsDeviceName(BaseName(path));
}

// --- Removing a temporary file when the console stops the program ---------------

struct GuardSlot {
  // The console handler reads armed without taking the mutex, so it is atomic; Arm writes path
  // before it sets armed, so an armed slot always holds a complete path.
  std::atomic<bool> armed{false};
  std::wstring path;
};
// At most eight temporary files are guarded at once. Past that, Arm returns -1 and the file is
// still written, only unguarded.
std::array<GuardSlot, 8> guard_slots;
std::mutex guard_mutex;
// Guarded by guard_mutex. It stays false when SetConsoleCtrlHandler fails, so the next Arm tries
// again.
bool handler_installed = false;

// Runs on the console's control thread and deletes every armed temporary. The temporary is opened
// with FILE_SHARE_DELETE, which lets DeleteFileW act on it while the writer still holds it open.
BOOL WINAPI RemoveTemporariesThenGoOn(DWORD /*event*/) {
  for (GuardSlot& slot : guard_slots) {
    if (slot.armed.load()) ::DeleteFileW(slot.path.c_str());
  }
  return FALSE;  // the next handler, in the end the system's, goes on
}

// Takes the first free slot under the mutex and installs the handler on first use. It returns the
// slot index, or -1 when all eight are armed.
int Arm(const std::string& path) {
  const std::lock_guard lock(guard_mutex);
  for (size_t slot = 0; slot < guard_slots.size(); ++slot) {
    if (guard_slots[slot].armed.load()) continue;
    guard_slots[slot].path = WidePath(path);
    guard_slots[slot].armed.store(true);
    if (!handler_installed) handler_installed = ::SetConsoleCtrlHandler(RemoveTemporariesThenGoOn, TRUE) != 0;
    return static_cast<int>(slot);
  }
  return -1;
}

// -1, an unguarded file, is ignored. Only the flag is cleared; the stale path stays in the slot
// until it is reused.
void Disarm(int slot) {
  if (slot < 0) return;
  const std::lock_guard lock(guard_mutex);
  guard_slots[static_cast<size_t>(slot)].armed.store(false);
}

}  // namespace

// While open_ holds, the temporary is closed and deleted and the target is left as it was; in
// direct mode there is no temporary, so only the descriptor closes.
DurableFile::~DurableFile() {
  if (open_) DropTemporary();
}

void DurableFile::DropTemporary() {
  fd_.Close();
  if (!temp_path_.empty()) {
    ::DeleteFileW(WidePath(temp_path_).c_str());
    Disarm(guard_slot_);
    guard_slot_ = -1;
    temp_path_.clear();
  }
}

// Picks one of three modes. A device path is written directly. A target with more than one hard
// link is copied into in place, because a rename would replace only this one name. Anything else
// is replaced through a temporary file. For example, "out\nul.txt" is direct, and an existing
// "report.txt" with two links is copied in place.
bool DurableFile::Open(const std::string& path, std::string& error, TemporaryFile temporary) {
  if (open_) DropTemporary();
  open_ = false;
  finished_ = false;
  write_error_ = 0;
  error.clear();
  // Refused here because WidePath would turn "" into ".", the current folder.
  if (path.empty()) {
    error = Reason(ENOENT);
    return false;
  }
  temporary_ = temporary;
  target_ = path;
  const std::wstring wide = WidePath(path);

  // OPEN_EXISTING: a device is never created, and no temporary file stands between the bytes and
  // it.
  if (IsDevicePath(path)) {
    mode_ = Mode::kDirect;
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = Reason(ErrnoFromWin32(::GetLastError()));
      return false;
    }
    // DescriptorOf has already closed the handle on failure, so there is nothing left to release.
    fd_ = FileDescriptor(DescriptorOf(handle));
    if (!fd_.valid()) {
      error = Reason(EMFILE);
      return false;
    }
    open_ = true;
    return true;
  }

  // An existing folder is refused; a path that names nothing yet goes on as a new file.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = Reason(EISDIR);
    return false;
  }
  PathParts parts = SplitPath(path);
  if (parts.name.empty()) {
    error = Reason(EISDIR);
    return false;
  }
  folder_ = std::move(parts.folder);
  name_ = std::move(parts.name);
  mode_ = Mode::kReplace;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Opened for attributes only, with every share mode, so this succeeds while others hold the
    // target; when it cannot be opened or read, the mode stays kReplace.
    Win32Handle target(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (target.valid() && ::GetFileInformationByHandle(target.get(), &info) != 0 && info.nNumberOfLinks > 1) {
      mode_ = Mode::kCopyInPlace;
    }
  }
  // Both kReplace and kCopyInPlace write to a temporary first.
  if (!OpenTemporary(error)) return false;
  open_ = true;
  return true;
}

bool DurableFile::OpenTemporary(std::string& error) {
  int error_number = 0;
  if (!MakeNamedTemporary(error_number)) {
    error = Reason(error_number);
    return false;
  }
  return true;
}

bool DurableFile::MakeNamedTemporary(int& error_number) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    // For example, folder_ "C:\out\" and name_ "report.txt" give "C:\out\.report.txt.Ab3xYz".
    const std::string path = folder_ + "." + name_.substr(0, kTempStemLimit) + "." + RandomSuffix();
    // CREATE_NEW fails when the name exists, so no existing file is overwritten; other writers are
    // kept out, while reading and deleting are allowed.
    const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      fd_ = FileDescriptor(DescriptorOf(handle));
      // The handle is already closed by DescriptorOf, so the new empty file can be deleted.
      if (!fd_.valid()) {
        ::DeleteFileW(WidePath(path).c_str());
        error_number = EMFILE;
        return false;
      }
      temp_path_ = path;
      // guard_slot_ is -1 when all slots are taken; writing still goes on.
      guard_slot_ = Arm(path);
      return true;
    }
    const DWORD error = ::GetLastError();
    // Only a name collision leads to a new suffix; any other error ends the search at once, and
    // 100 collisions end it with EEXIST.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      error_number = ErrnoFromWin32(error);
      return false;
    }
  }
  error_number = EEXIST;
  return false;
}

int DurableSteps::Write(int fd, std::string_view bytes) {
  if (WriteAll(fd, bytes)) return 0;
  // EIO stands in when errno was left at 0.
  return errno != 0 ? errno : EIO;
}

int DurableSteps::SyncFile(int fd) {
  return ::FlushFileBuffers(HandleOf(fd)) != 0 ? 0 : ErrnoFromWin32(::GetLastError());
}

// A file there already keeps its attributes and security; a new one is the
// temporary file renamed, written through to the disk.
int DurableSteps::Rename(const std::string& from, const std::string& to) {
  const std::wstring temp = WidePath(from);
  const std::wstring target = WidePath(to);
  if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0) {
    return 0;
  }
  // These four errors, including ERROR_FILE_NOT_FOUND for a target that does not exist yet, fall
  // back to MoveFileExW; any other error is returned without a move.
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_REMOVE_REPLACED &&
      error != ERROR_CALL_NOT_IMPLEMENTED && error != ERROR_ACCESS_DENIED) {
    return ErrnoFromWin32(error);
  }
  // REPLACE_EXISTING lets the move overwrite the target; WRITE_THROUGH returns only once the move
  // is on disk.
  if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return 0;
  return ErrnoFromWin32(::GetLastError());
}

// MOVEFILE_WRITE_THROUGH has stored the folder's names with the rename.
int DurableSteps::SyncFolder(const std::string& /*folder*/) { return 0; }

// One shared instance, built on first use.
DurableSteps& DurableSteps::System() {
  static DurableSteps steps;
  return steps;
}

// The first write error sticks in write_error_, and every later call fails without touching the
// file, so that error is the one kept.
bool DurableFile::Write(std::string_view bytes) {
  if (!open_ || write_error_ != 0) return false;
  if (const int error = steps_->Write(fd_.get(), bytes)) {
    write_error_ = error;
    return false;
  }
  return true;
}

bool DurableFile::SyncToDisk(int& error_number) {
  error_number = steps_->SyncFile(fd_.get());
  return error_number == 0;
}

// The descriptor is closed before the rename, so no handle of this program holds the temporary
// when it takes the target's name.
bool DurableFile::Replace(int& error_number) {
  if (!fd_.Close()) {
    error_number = errno;
    return false;
  }
  // On failure temp_path_ stays set, so DropTemporary and the destructor still delete the
  // temporary.
  if ((error_number = steps_->Rename(temp_path_, target_)) != 0) return false;
  // Its result is not checked; on Windows it always returns 0.
  steps_->SyncFolder(folder_);
  // The temporary now is the target: the guard and temp_path_ are cleared so that neither the
  // handler nor DropTemporary acts on that name again.
  Disarm(guard_slot_);
  guard_slot_ = -1;
  temp_path_.clear();
  return true;
}

// The target is opened as it is, never created, and its contents are overwritten, so every name of
// the file sees the new bytes. On failure the temporary stays, for DropTemporary to remove.
bool DurableFile::CopyInPlace(int& error_number) {
  Win32Handle target(::CreateFileW(WidePath(target_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target.valid()) {
    error_number = ErrnoFromWin32(::GetLastError());
    return false;
  }
  const HANDLE from = HandleOf(fd_.get());
  LARGE_INTEGER start{};
  // After the writes the descriptor stands at the end of the temporary, so it is moved back to the
  // start.
  if (::SetFilePointerEx(from, start, nullptr, FILE_BEGIN) == 0) {
    error_number = ErrnoFromWin32(::GetLastError());
    return false;
  }
  std::array<char, 1 << 16> buffer;
  for (;;) {
    DWORD n = 0;
    if (::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) == 0) {
      error_number = ErrnoFromWin32(::GetLastError());
      return false;
    }
    // A synchronous ReadFile that returns 0 bytes is at the end of the file.
    if (n == 0) break;
    DWORD written = 0;
    if (::WriteFile(target.get(), buffer.data(), n, &written, nullptr) == 0 || written != n) {
      error_number = ErrnoFromWin32(::GetLastError());
      return false;
    }
  }
  // Cuts the target at the position after the last byte written: an old 10 000-byte target that
  // gets 4 000 new bytes ends at 4 000.
  if (::SetEndOfFile(target.get()) == 0 || ::FlushFileBuffers(target.get()) == 0 || !target.Close()) {
    error_number = ErrnoFromWin32(::GetLastError());
    return false;
  }
  // The target keeps its name, so the temporary is closed and deleted.
  DropTemporary();
  return true;
}
