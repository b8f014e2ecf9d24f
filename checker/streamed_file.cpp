#include "checker/streamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

constexpr size_t kTempStemLimit = 200;  // keeps the temporary name within NAME_MAX
constexpr int kTempNameAttempts = 100;

std::string RandomSuffix() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

StreamedFile::~StreamedFile() { Discard(); }

void StreamedFile::Discard() {
  if (writer_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
      queue_.clear();
    }
    wake_writer_.notify_one();
    writer_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

bool StreamedFile::Open(std::string& error) {
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (name.empty()) {
    error = std::strerror(path_.empty() ? ENOENT : EISDIR);
    return false;
  }
  struct stat target {};
  if (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    if (S_ISDIR(target.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } else {
    if (S_ISREG(target.st_mode)) mode_ = static_cast<int>(target.st_mode & 07777);
    // 0666: the umask decides a new file's permissions.
    for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
      temp_path_ = folder + "." + name.substr(0, kTempStemLimit) + "." + RandomSuffix();
      fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) temp_path_.clear();
  }
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  chunk_.reserve(kChunk);
  writer_ = std::thread(&StreamedFile::Run, this);
  return true;
}

void StreamedFile::Run() {
  off_t written = 0;
  for (;;) {
    std::string chunk;
    {
      std::unique_lock lock(mutex_);
      wake_writer_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      chunk = std::move(queue_.front());
      queue_.pop_front();
    }
    wake_caller_.notify_one();
    const int failed = WriteAll(fd_, chunk);
    if (failed != 0) {
      const std::lock_guard lock(mutex_);
      if (error_ == 0) error_ = failed;
      continue;
    }
    // The disk starts storing each chunk now, so the flush at the end has
    // little left to wait for.
    if (!temp_path_.empty()) {
      ::sync_file_range(fd_, written, static_cast<off_t>(chunk.size()), SYNC_FILE_RANGE_WRITE);
    }
    written += static_cast<off_t>(chunk.size());
  }
}

void StreamedFile::Hand(bool last) {
  std::unique_lock lock(mutex_);
  wake_caller_.wait(lock, [this] { return queue_.size() < kChunksAhead; });
  if (!chunk_.empty()) {
    queue_.push_back(std::move(chunk_));
    chunk_ = std::string();
    if (!last) chunk_.reserve(kChunk);
  }
  if (last) closing_ = true;
  lock.unlock();
  wake_writer_.notify_one();
}

bool StreamedFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  {
    const std::lock_guard lock(mutex_);
    if (error_ != 0) return false;
  }
  chunk_.append(bytes);
  if (chunk_.size() >= kChunk) Hand(false);
  return true;
}

bool StreamedFile::Commit(std::string& error) {
  const auto fail = [&](int error_number) {
    error = std::strerror(error_number);
    Discard();
    return false;
  };
  if (fd_ < 0) return fail(EBADF);
  Hand(true);
  writer_.join();
  if (error_ != 0) return fail(error_);
  if (!temp_path_.empty()) {
    if (::fsync(fd_) != 0) return fail(errno);
    if (mode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return fail(errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(errno);
  if (!temp_path_.empty()) {
    if (::rename(temp_path_.c_str(), path_.c_str()) != 0) return fail(errno);
    temp_path_.clear();
  }
  return true;
}
