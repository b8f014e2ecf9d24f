#include "report/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <system_error>

namespace {

// The temporary file's name keeps at most this much of the target's name, so
// that the dot and suffix cannot push it past the system's name limit.
constexpr size_t kTempStemLimit = 200;
constexpr int kTempNameAttempts = 100;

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

// Closes a descriptor once, on any path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now and gives close's own result, which reports late write errors.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Devices, pipes and the like hold no file to replace: they are written
// directly.
bool WriteToSpecialFile(const std::string& path, std::string_view content, std::string& error) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0 || !WriteAll(fd.get(), content)) {
    error = Reason(errno);
    return false;
  }
  if (!fd.Close()) {
    error = Reason(errno);
    return false;
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error) {
  error.clear();
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    error = Reason(path.empty() ? ENOENT : EISDIR);
    return false;
  }

  // 1. The target: a folder is never replaced; an existing file keeps its
  //    permissions, a new one gets those the umask allows.
  std::optional<mode_t> kept_mode;
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) {
      error = Reason(EISDIR);
      return false;
    }
    if (!S_ISREG(target.st_mode)) return WriteToSpecialFile(path, content, error);
    kept_mode = target.st_mode & 07777;
  } else if (errno != ENOENT) {
    error = Reason(errno);
    return false;
  }

  // 2. A new file beside the target; 0666 lets the umask decide its mode.
  std::string temp_path;
  int temp_fd = -1;
  for (int attempt = 0; attempt < kTempNameAttempts && temp_fd < 0; ++attempt) {
    temp_path = folder + "." + name.substr(0, kTempStemLimit) + "." + RandomSuffix();
    temp_fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp_fd < 0 && errno != EEXIST) break;
  }
  if (temp_fd < 0) {
    error = Reason(errno);
    return false;
  }
  Descriptor fd(temp_fd);

  const auto fail = [&](int error_number) {
    ::unlink(temp_path.c_str());
    error = Reason(error_number);
    return false;
  };

  // 3. Content, to the disk, with the mode it is to keep.
  if (!WriteAll(fd.get(), content)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (kept_mode && ::fchmod(fd.get(), *kept_mode) != 0) return fail(errno);
  if (!fd.Close()) return fail(errno);

  // 4. The rename is the one step that changes the target.
  if (::rename(temp_path.c_str(), path.c_str()) != 0) return fail(errno);

  // The rename itself reaches the disk with the folder; a failure here no
  // longer affects the result.
  const std::string folder_to_sync = folder.empty() ? std::string(".") : folder;
  const int folder_fd = ::open(folder_to_sync.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return true;
}
