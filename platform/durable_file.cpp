#include "platform/durable_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/file_path.h"

namespace {

// The temporary file's name keeps at most this much of the target's name, so
// that the dot and suffix cannot push it past the system's name limit.
constexpr size_t kTempStemLimit = 200;
constexpr int kTempNameAttempts = 100;
// As many links as the kernel follows before it gives ELOOP.
constexpr int kMaxLinkHops = 40;

std::string Reason(int error_number) { return std::generic_category().message(error_number); }

// Six random letters and digits, as mkstemp uses.
std::string RandomSuffix() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}


// Copies the whole of `from`, from its first byte, to the current position
// of `to`; the number of bytes copied, or -1 with errno set.
off_t CopyWhole(int from, int to) {
  std::array<char, 1 << 16> buffer;
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return offset;
    if (const int error = WriteFully(to, std::string_view(buffer.data(), static_cast<size_t>(n)))) {
      errno = error;
      return -1;
    }
    offset += n;
  }
}

// --- Removing a named temporary file when the program is stopped ----------------
//
// A temporary file with a name would outlive a program stopped by a signal.
// While one exists, SIGINT, SIGTERM and SIGHUP first remove it, then take
// their course as before. The handler only reads lock-free flags and fixed
// buffers and calls unlink, sigaction and raise, all async-signal-safe.

constexpr std::array<int, 3> kGuardedSignals = {SIGINT, SIGTERM, SIGHUP};

struct GuardSlot {
  std::atomic<bool> armed{false};
  char path[PATH_MAX] = {};
};

std::array<GuardSlot, 8> guard_slots;
std::array<struct sigaction, kGuardedSignals.size()> previous_actions;
std::array<bool, kGuardedSignals.size()> handler_installed = {};
std::mutex guard_mutex;
int armed_count = 0;

extern "C" void RemoveTemporariesThenGoOn(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  for (GuardSlot& slot : guard_slots) {
    if (slot.armed.load()) ::unlink(slot.path);
  }
  for (size_t i = 0; i < kGuardedSignals.size(); ++i) {
    if (kGuardedSignals[i] != signal) continue;
    const struct sigaction& previous = previous_actions[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
      previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
      // The default action, once this handler returns: the signal is blocked
      // until then.
      ::sigaction(signal, &previous, nullptr);
      ::raise(signal);
    } else if (previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
    }
  }
  errno = saved_errno;
}

// Guards `path`; the slot to give to Disarm, or -1 when none is free.
int Arm(const std::string& path) {
  const std::lock_guard lock(guard_mutex);
  if (path.size() >= PATH_MAX) return -1;
  for (size_t slot = 0; slot < guard_slots.size(); ++slot) {
    if (guard_slots[slot].armed.load()) continue;
    std::memcpy(guard_slots[slot].path, path.c_str(), path.size() + 1);
    guard_slots[slot].armed.store(true);
    if (armed_count++ == 0) {
      for (size_t i = 0; i < kGuardedSignals.size(); ++i) {
        struct sigaction previous {};
        ::sigaction(kGuardedSignals[i], nullptr, &previous);
        // An ignored signal cannot stop the program.
        handler_installed[i] = previous.sa_handler != SIG_IGN || (previous.sa_flags & SA_SIGINFO) != 0;
        if (!handler_installed[i]) continue;
        previous_actions[i] = previous;
        struct sigaction action {};
        action.sa_sigaction = RemoveTemporariesThenGoOn;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int other : kGuardedSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(kGuardedSignals[i], &action, nullptr);
      }
    }
    return static_cast<int>(slot);
  }
  return -1;
}

void Disarm(int slot) {
  if (slot < 0) return;
  const std::lock_guard lock(guard_mutex);
  guard_slots[static_cast<size_t>(slot)].armed.store(false);
  if (--armed_count == 0) {
    for (size_t i = 0; i < kGuardedSignals.size(); ++i) {
      if (handler_installed[i]) ::sigaction(kGuardedSignals[i], &previous_actions[i], nullptr);
      handler_installed[i] = false;
    }
  }
}

// --- The target ------------------------------------------------------------------

struct Target {
  std::string path;  // the end of the link chain
  bool exists = false;
  struct stat info {};  // what it names, links followed
  bool through_descriptor_link = false;
};

// Links in /proc name open files by descriptor: their text ("pipe:[42]",
// "/gone (deleted)", a path of another mount namespace) may not lead to the
// file, so such a link is the path to write through.
bool IsProcFolder(const std::string& folder) {
  struct statfs info {};
  return ::statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// Follows the links of `path` to the file they end at; 0, or the errno.
int ResolveTarget(const std::string& path, Target& target) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      target.path = current;  // a new file, or one a link leads to that is not there yet
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      target.path = current;
      target.exists = true;
      target.info = info;
      return 0;
    }
    const PathParts parts = SplitPath(current);
    if (IsProcFolder(parts.folder)) {
      if (::stat(current.c_str(), &target.info) != 0) return errno;
      target.path = current;
      target.exists = true;
      target.through_descriptor_link = true;
      return 0;
    }
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == text.size()) return ENAMETOOLONG;
    text.resize(static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    current = !text.empty() && text.front() == '/' ? text : parts.folder + text;
  }
  return ELOOP;
}

// Links the unnamed file `fd` in as `path`; 0, or the errno. Through
// /proc/self/fd first, which anyone may use; else by AT_EMPTY_PATH, which
// needs a capability. ENOENT from both: neither way is open here.
int LinkUnnamed(int fd, const std::string& path) {
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

}  // namespace

DurableFile::~DurableFile() {
  if (open_) DropTemporary();
}

void DurableFile::DropTemporary() {
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    Disarm(guard_slot_);
    guard_slot_ = -1;
    temp_path_.clear();
  }
  fd_.Close();
}

bool DurableFile::Open(const std::string& path, std::string& error, TemporaryFile temporary) {
  // A second Open starts afresh.
  if (open_) DropTemporary();
  open_ = false;
  keep_owner_ = false;
  write_error_ = 0;
  error.clear();
  if (path.empty()) {
    error = Reason(ENOENT);
    return false;
  }

  // 1. The file the path leads to.
  Target target;
  if (const int resolve_error = ResolveTarget(path, target)) {
    error = Reason(resolve_error);
    return false;
  }
  if (target.exists && S_ISDIR(target.info.st_mode)) {
    error = Reason(EISDIR);
    return false;
  }
  PathParts parts = SplitPath(target.path);
  if (parts.name.empty()) {
    error = Reason(EISDIR);
    return false;
  }
  target_ = target.path;
  folder_ = std::move(parts.folder);
  name_ = std::move(parts.name);
  temporary_ = temporary;

  // 2. No file to replace: written directly.
  if (target.through_descriptor_link || (target.exists && !S_ISREG(target.info.st_mode))) {
    mode_ = Mode::kDirect;
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    if (S_ISREG(target.info.st_mode)) flags |= O_APPEND;
    fd_ = FileDescriptor(::open(target_.c_str(), flags));
    if (!fd_.valid()) {
      error = Reason(errno);
      return false;
    }
    open_ = true;
    return true;
  }

  // 3. A file to replace, or to rewrite in place when it has several names.
  mode_ = target.exists && target.info.st_nlink > 1 ? Mode::kCopyInPlace : Mode::kReplace;
  if (target.exists) {
    keep_owner_ = true;
    kept_uid_ = target.info.st_uid;
    kept_gid_ = target.info.st_gid;
    kept_mode_ = target.info.st_mode & 07777;
  }
  if (!OpenTemporary(error)) return false;
  open_ = true;
  return true;
}

// A new file in the target's folder, readable for a copy made from it; 0666
// lets the umask decide its mode.
bool DurableFile::OpenTemporary(std::string& error) {
  if (temporary_ == TemporaryFile::kUnnamedWherePossible) {
    fd_ = FileDescriptor(::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd_.valid()) return true;
    // A file system or kernel without unnamed files says so in one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = Reason(errno);
      return false;
    }
  }
  int error_number = 0;
  if (!MakeNamedTemporary(error_number)) {
    error = Reason(error_number);
    return false;
  }
  return true;
}

bool DurableFile::MakeNamedTemporary(int& error_number) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::string path = folder_ + "." + name_.substr(0, kTempStemLimit) + "." + RandomSuffix();
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) {
      fd_ = std::move(fd);
      temp_path_ = path;
      guard_slot_ = Arm(path);
      return true;
    }
    if (errno != EEXIST) break;
  }
  error_number = errno;
  return false;
}

int DurableSteps::Write(int fd, std::string_view bytes) { return WriteFully(fd, bytes); }

int DurableSteps::SyncFile(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int DurableSteps::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int DurableSteps::SyncFolder(const std::string& folder) {
  const FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

DurableSteps& DurableSteps::System() {
  static DurableSteps steps;
  return steps;
}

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

bool DurableFile::Replace(int& error_number) {
  // 1. A name for an unnamed file: a second random name, as a link cannot
  //    replace the target; where no link can be made, a named copy.
  if (temp_path_.empty()) {
    bool named = false;
    bool no_link_here = false;
    for (int attempt = 0; attempt < kTempNameAttempts && !named && !no_link_here; ++attempt) {
      const std::string path = folder_ + "." + name_.substr(0, kTempStemLimit) + "." + RandomSuffix();
      const int link_error = LinkUnnamed(fd_.get(), path);
      if (link_error == 0) {
        temp_path_ = path;
        guard_slot_ = Arm(path);
        named = true;
      } else if (link_error == ENOENT) {
        no_link_here = true;
      } else if (link_error != EEXIST) {
        error_number = link_error;
        return false;
      }
    }
    if (!named) {
      FileDescriptor unnamed = std::move(fd_);
      if (!MakeNamedTemporary(error_number)) return false;
      if (CopyWhole(unnamed.get(), fd_.get()) < 0) {
        error_number = errno;
        return false;
      }
      if (!SyncToDisk(error_number)) return false;
    }
  }

  // 2. The owner and mode of the file it replaces; only a privileged writer
  //    may give a file away.
  if (keep_owner_) {
    if (::fchown(fd_.get(), kept_uid_, kept_gid_) != 0 && errno != EPERM) {
      error_number = errno;
      return false;
    }
    if (::fchmod(fd_.get(), kept_mode_) != 0) {
      error_number = errno;
      return false;
    }
  }

  // 3. Closing reports late write errors; the rename is the one step that
  //    changes the target.
  if (!fd_.Close()) {
    error_number = errno;
    return false;
  }
  if ((error_number = steps_->Rename(temp_path_, target_)) != 0) return false;
  Disarm(guard_slot_);
  guard_slot_ = -1;
  temp_path_.clear();

  // The rename itself reaches the disk with the folder; a failure here no
  // longer affects the result.
  steps_->SyncFolder(folder_);
  return true;
}

bool DurableFile::CopyInPlace(int& error_number) {
  FileDescriptor target(::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!target.valid()) {
    error_number = errno;
    return false;
  }
  const off_t size = CopyWhole(fd_.get(), target.get());
  if (size < 0 || ::ftruncate(target.get(), size) != 0) {
    error_number = errno;
    return false;
  }
  if ((error_number = steps_->SyncFile(target.get())) != 0) return false;
  if (!target.Close()) {
    error_number = errno;
    return false;
  }
  DropTemporary();
  return true;
}
