/*
 * Gives the tests their scratch files and process fixtures: a temporary folder per test, a working
 * folder and a file-size limit that are put back on scope exit, a tmpfs mount, and builders for
 * little-endian BMP and PBMP bytes and for report status records. RunChild forks, redirects the
 * child's streams into files, applies the limits and sandbox steps it is asked for, execs the
 * program, then collects its exit status, output and peak memory. The scoped types restore in
 * their destructors, so each must outlive the code that relies on its setting.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "tests/rtf_reader/rtf_reader.h"

namespace fs = std::filesystem;


TempFolder::TempFolder() {
  std::random_device random;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, so a fixed stem is used; '/' is replaced because
  // parameterised test names contain it and it would nest folders.
  std::string stem = info ? std::string(info->name()) : std::string("brindleck");
  for (char& c : stem) {
    if (c == '/') c = '_';
  }
  // The random suffix keeps repeated or parallel runs of the same test from sharing one folder.
  path_ = fs::temp_directory_path() / ("brindleck-" + stem + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; open them up before removing.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Adding owner rights lets remove_all enter and empty folders a test made unreadable or
    // read-only; each error is ignored so cleanup never throws from a destructor.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& relative, std::string_view bytes) const {
  const fs::path full = path_ / relative;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

std::string TempFolder::MakeFolder(const std::string& relative) const {
  const fs::path full = path_ / relative;
  fs::create_directories(full);
  return full.string();
}

// Holding an O_PATH descriptor of the old folder, rather than its path, lets the destructor return
// with fchdir even if that path is renamed or removed meanwhile.
ScopedWorkingFolder::ScopedWorkingFolder(const fs::path& folder)
    : previous_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  if (previous_ < 0) ADD_FAILURE() << "cannot hold the working folder: " << std::strerror(errno);
  if (::chdir(folder.c_str()) != 0) ADD_FAILURE() << "cannot enter " << folder << ": " << std::strerror(errno);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
  // If the old folder could not be held, the working folder stays where the constructor left it.
  if (previous_ < 0) return;
  if (::fchdir(previous_) != 0) ADD_FAILURE() << "cannot go back to the earlier working folder";
  ::close(previous_);
}

ByteBuilder& ByteBuilder::U8(uint8_t v) {
  bytes_.push_back(static_cast<char>(v));
  return *this;
}

ByteBuilder& ByteBuilder::Le16(int32_t v) {
  // Negative values go out in two's complement: Le16(-1) writes FF FF.
  const auto u = static_cast<uint32_t>(v);
  return U8(u & 0xFF).U8((u >> 8) & 0xFF);
}

ByteBuilder& ByteBuilder::Le32(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  return U8(u & 0xFF).U8((u >> 8) & 0xFF).U8((u >> 16) & 0xFF).U8((u >> 24) & 0xFF);
}

ByteBuilder& ByteBuilder::Text(std::string_view text) {
  bytes_.append(text);
  return *this;
}

ByteBuilder& ByteBuilder::Zeros(size_t count) {
  bytes_.append(count, '\0');
  return *this;
}

namespace {
// Rows are padded to four bytes: Padded(5) = (5 + 3) / 4 * 4 = 8.
int32_t Padded(int32_t width) { return (width + 3) / 4 * 4; }
}  // namespace

std::string MakeBmp(int32_t width, int32_t height, int32_t colours) {
  // A colours of 0 still gets a 256-entry palette. For MakeBmp(4, 4, 0): palette 1024, offset 54 +
  // 1024 = 1078, size 1078 + 4 * 4 = 1094.
  const int32_t palette = (colours == 0 ? 256 : colours) * 4;
  const int32_t offset = 54 + palette;
  const int32_t size = offset + Padded(width) * height;
  ByteBuilder b;
  b.Text("BM").Le32(size).Le16(0).Le16(0).Le32(offset);
  b.Le32(40).Le32(width).Le32(height).Le16(1).Le16(8).Le32(0);
  b.Le32(Padded(width) * height).Le32(2835).Le32(2835).Le32(colours).Le32(0);
  // Everything after the 54 header bytes, the palette and the pixel rows, is zero bytes up to the
  // declared size.
  b.Zeros(static_cast<size_t>(size) - b.bytes().size());
  return b.bytes();
}

std::string Bmp24() {
  ByteBuilder b;
  // A 24-bit 4x4 image: each row is 12 bytes, so 48 pixel bytes follow the 54-byte header, 102 in
  // all, with no palette.
  b.Text("BM").Le32(102).Le16(0).Le16(0).Le32(54);
  b.Le32(40).Le32(4).Le32(4).Le16(1).Le16(24).Le32(0);
  b.Le32(48).Le32(2835).Le32(2835).Le32(0).Le32(0);
  return b.Zeros(48).bytes();
}

clsBMPStatus Bmp(std::string name, int16_t status, std::string mapped) {
  return clsBMPStatus{status, std::move(name), std::move(mapped)};
}

clsModelStatus Model(std::string name, int16_t status, std::vector<clsBMPStatus> standard,
                     std::vector<clsBMPStatus> mapped) {
  clsModelStatus model;
  model.strName = std::move(name);
  model.intStatus = status;
  model.colStandardBitmaps = std::move(standard);
  model.colMappedBitmaps = std::move(mapped);
  return model;
}

std::string MakePbmp(int32_t width, int32_t height) {
  const int32_t data = Padded(width) * height;
  ByteBuilder b;
  b.Text("PBMP").Le32(data + 32).Text("head").Le32(20).Le32(2).Le32(width).Le32(height);
  b.Le32(8).Le32(8).Text("data").Le32(data);
  b.Zeros(static_cast<size_t>(data) + 12);
  return b.bytes();
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
  ::getrlimit(RLIMIT_FSIZE, &old_);
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of killing the test
  // process; the old handler is put back in the destructor.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, old_handler_);
}

TmpfsMount::TmpfsMount(const std::string& folder, const char* options) : folder_(folder) {
  // Mounting needs privilege; when it fails mounted_ stays false and the destructor leaves the
  // folder alone, so callers must check before relying on the mount.
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH unmounts even while files inside are still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool TmpfsMount::MakeReadOnly() const {
  return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

ChildOutcome RunChild(const ChildRun& run) {
  const std::string out_path = (fs::path(run.output_folder) / ".stdout").string();
  const std::string err_path = (fs::path(run.output_folder) / ".stderr").string();
  std::vector<std::string> argv_strings{run.program};
  argv_strings.insert(argv_strings.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // putenv keeps a pointer to the string it is given, so the child uses this copy made before fork
  // rather than the caller's strings.
  std::vector<std::string> environment = run.environment;

  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    // The program starts with its three streams only, whatever this process
    // inherited: a limit on descriptors then means what it says.
    ::close_range(3, ~0U, 0);
    // Exit code 126 marks a setup step in the child that failed; 127 marks an execv that returned.
    if (::chdir(run.working_folder.c_str()) != 0) ::_exit(126);
    for (auto& assignment : environment) ::putenv(assignment.data());
    if (run.limits.file_size != RLIM_INFINITY) {
      // The signal as a shell leaves it: the program must ignore it itself
      // for a write past the limit to fail with EFBIG.
      std::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{run.limits.file_size, run.limits.file_size};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (run.limits.open_files != RLIM_INFINITY || run.limits.open_files_hard != RLIM_INFINITY) {
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      if (run.limits.open_files_hard != RLIM_INFINITY) limit.rlim_max = run.limits.open_files_hard;
      if (run.limits.open_files != RLIM_INFINITY) limit.rlim_cur = run.limits.open_files;
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    if (run.limits.processes != RLIM_INFINITY) {
      const rlimit limit{run.limits.processes, run.limits.processes};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(126);
    }
    // The mount namespace is made private before /proc is detached, so the unmount stays inside
    // the child's own namespace.
    if (run.limits.without_proc &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::umount2("/proc", MNT_DETACH) != 0)) {
      ::_exit(126);
    }
    if (run.close_standard_output) ::close(1);
    // Groups, then group, then user are dropped last: after setuid the child could no longer
    // change groups, nor make the earlier limit and mount changes that need privilege.
    if (run.limits.as_nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
    if (run.alarm_seconds != 0) ::alarm(run.alarm_seconds);  // a hang ends, and fails on its status
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  rusage usage{};
  ::wait4(child, &wait_status, 0, &usage);
  ChildOutcome outcome;
  // A child ended by a signal, such as the alarm's SIGALRM, reports status -1.
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  outcome.out = ReadWhole(out_path);
  outcome.err = ReadWhole(err_path);
  // On Linux ru_maxrss is already in kibibytes.
  outcome.peak_rss_kib = usage.ru_maxrss;
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return outcome;
}
