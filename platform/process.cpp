/*
 * Process-level setup and queries on POSIX: raising the descriptor limit, keeping descriptors 0 to
 * 2 occupied and ignoring SIGXFSZ. It also reads the working folder and the arguments, replaces
 * the process through execv, and checks or writes the standard streams. The functions share no
 * state, and each works directly on the process's descriptors through system calls.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/file_system.h"

void RaiseDescriptorLimit() {
  rlimit limit{};
  // Nothing is done when the limits cannot be read or the soft limit already equals the hard one;
  // otherwise the soft limit is lifted to the hard one.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void ReserveStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // A descriptor counts as closed only when F_GETFD fails with EBADF; any other outcome leaves
    // it alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed.
    const int taken = ::open("/dev/null", O_RDONLY);
    // An open that lands on another descriptor is closed again, so only fd is ever kept.
    if (taken >= 0 && taken != fd) ::close(taken);
  }
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool IsStandardOutput(const std::string& path) {
  struct stat output {};
  if (::fstat(STDOUT_FILENO, &output) != 0) return false;
  const auto target = IdentityOfFile(path);
  // The path names standard output when both have the same device and inode, so a link or another
  // spelling of the same file also matches; false when fstat fails or IdentityOfFile gives
  // nothing.
  return target && *target == FileIdentity{static_cast<uint64_t>(output.st_dev), static_cast<uint64_t>(output.st_ino)};
}

std::string WorkingFolder() {
  std::vector<char> path(4096);
  // getcwd fails with ERANGE when the buffer is too short; the buffer then doubles (4096, 8192 and
  // so on), while any other error gives the empty string.
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    path.resize(path.size() * 2);
  }
  return path.data();
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void PrepareStandardStreams() {}

int BecomeProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  // execv takes a null-terminated array of non-const pointers; these point into `arguments`, which
  // lives through the call.
  for (const std::string& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  ::execv(path.c_str(), pointers.data());
  // execv returns only on failure, so reaching this line means errno holds the reason.
  return errno;
}

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

size_t TerminalColumns(StandardStream stream) {
  winsize size{};
  // 0 when the descriptor is not a terminal or its size cannot be read.
  if (::ioctl(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool WriteStandardStream(std::FILE* stream, std::string_view bytes) {
  // True only when every byte was taken; an empty view counts as written.
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}
