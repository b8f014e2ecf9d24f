// Whatever lies on the disk: special files, links, odd names, huge and tiny
// files, deep trees, files that change under the check, a machine short of
// descriptors. Each run ends and gives a valid RTF report with the outcome
// the rules give, or a clear error. Saving has its own tests, in
// report_file_test.cpp.

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "model_check/model_check.h"
#include "report/report_document.h"
#include "report/report_file.h"
#include "report/rtf_reader.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr unsigned kChildSeconds = 240;

#ifdef BRINDLECK_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// --- What every report must be ------------------------------------------------

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                            : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      c = (c << 6) | (byte & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The report's own header, braces that balance with the document closed by
// its last character, the five colours, and text that is valid UTF-8.
::testing::AssertionResult IsValidReport(const std::string& rtf) {
  if (!rtf.starts_with(kReportHeader)) return ::testing::AssertionFailure() << "no report header";
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;  // an escaped character or the first letter of a word
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && (--depth < 0 || (depth == 0 && i + 1 != rtf.size()))) {
      return ::testing::AssertionFailure() << "document closed at " << i << " of " << rtf.size();
    }
  }
  if (depth != 0) return ::testing::AssertionFailure() << depth << " groups left open";
  const RtfText text = ReadRtf(rtf);
  if (text.colours.size() != 5) return ::testing::AssertionFailure() << text.colours.size() << " colours";
  if (!IsValidUtf8(text.PlainText())) return ::testing::AssertionFailure() << "text is not UTF-8";
  return ::testing::AssertionSuccess();
}

size_t CountOf(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// --- The checker in a child process ---------------------------------------

using Outcome = ChildOutcome;

// Runs brindleck-check with these arguments in `folder`; its output goes to
// files in `io`, which must lie outside any folder it checks.
Outcome RunChecker(const std::string& folder, const std::vector<std::string>& args, const TempFolder& io,
                   const ChildLimits& limits = {}) {
  return RunChild({.program = BRINDLECK_CHECK_EXE,
                   .args = args,
                   .working_folder = folder,
                   .output_folder = io.path().string(),
                   .limits = limits,
                   .alarm_seconds = kChildSeconds});
}

// A folder `root` to check, with the two list files in `lists/` of a second
// folder that also takes the checker's output.
class CheckerRun : public ::testing::Test {
 protected:
  CheckerRun() { SetLists(",,listed.bmp,,", ",,patched.bmp,,"); }

  void SetLists(std::string_view rb, std::string_view patch) {
    io.Write("lists/rbvol.txt", rb);
    io.Write("lists/3dpatchvol.txt", patch);
  }
  Outcome Run(std::vector<std::string> args, const ChildLimits& limits = {}) {
    args.insert(args.begin(), {"--lists", io.prefix() + "lists"});
    return RunChecker(root.path().string(), args, io, limits);
  }
  // Runs with the RTF report written to a file and checks that it is valid
  // and that standard output shows the same text.
  // `text` is what the report reads back as; standard output says the same
  // unless names in it need escapes on a terminal (`same_text` false).
  Outcome RunWithReport(std::vector<std::string> args, std::string& text, bool same_text = true) {
    const std::string report = io.prefix() + "report.rtf";
    args.insert(args.begin(), {"-o", report});
    Outcome outcome = Run(args);
    const std::string rtf = ReadWhole(report);
    EXPECT_TRUE(IsValidReport(rtf)) << outcome.err;
    text = ReadRtf(rtf).PlainText();
    if (same_text) {
      EXPECT_EQ(outcome.out, text);
    }
    fs::remove(report);
    return outcome;
  }
  // Whether the checker can be run as an ordinary user here, with the test's
  // folders open to that user.
  bool CanRunAsNobody() {
    if (::geteuid() != 0) return false;
    for (const fs::path& folder : {root.path(), io.path(), io.path() / "lists"}) {
      fs::permissions(folder, fs::perms(0755));
    }
    return RunChecker(root.path().string(), {"--version"}, io, {.as_nobody = true}).status == 0;
  }

  // What the test writes, the ordinary user of CanRunAsNobody reads, under
  // any umask the tests were started with.
  const ScopedUmask umask_{022};
  TempFolder root;
  TempFolder io;
};

// --- Making awkward entries ---------------------------------------------------

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

// A socket's address holds about a hundred bytes, fewer than a path below a
// long temporary folder may need: a child enters the folder and binds the
// bare name there.
void MakeSocket(const std::string& path) {
  const fs::path full(path);
  const std::string name = full.filename().string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(name.size(), sizeof address.sun_path) << name;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::chdir(full.parent_path().c_str()) == 0 &&
                       ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::_exit(bound ? 0 : 1);  // the socket's entry stays
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path;
}

void MakeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// --- Special files as models and as bitmaps -------------------------------

// Each is also named on standard error, and the run ends with status 2.
TEST_F(CheckerRun, SpecialFilesAsModelPathsCountAsEmptyModels) {
  MakeFifo(root.prefix() + "PIPE.DML");
  MakeSocket(root.prefix() + "SOCK.DML");
  MakeLink("/dev/zero", root.prefix() + "ZERO.DML");
  MakeLink("LOOP.DML", root.prefix() + "LOOP.DML");
  MakeLink("nowhere", root.prefix() + "DEAD.DML");
  root.MakeFolder("DIR.DML");
  const std::vector<std::string> paths = {"/dev/zero", "/dev/urandom", "/dev/null", "PIPE.DML", "SOCK.DML",
                                          "ZERO.DML",  "LOOP.DML",     "DEAD.DML",  "DIR.DML",  ""};
  std::string text;
  std::vector<std::string> args = {"--"};
  args.insert(args.end(), paths.begin(), paths.end());
  const Outcome outcome = RunWithReport(args, text);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(text,
            "Selected Files:\n zero\n\n urandom\n\n null\n\n PIPE.DML\n\n SOCK.DML\n\n ZERO.DML\n\n LOOP.DML\n\n"
            " DEAD.DML\n\n DIR.DML\n\n \n\nCongratulations - a clean bill of health\n");
  EXPECT_EQ(outcome.err,
            "brindleck-check: /dev/zero: Not a regular file\n"
            "brindleck-check: /dev/urandom: Not a regular file\n"
            "brindleck-check: /dev/null: Not a regular file\n"
            "brindleck-check: PIPE.DML: Not a regular file\n"
            "brindleck-check: SOCK.DML: Not a regular file\n"
            "brindleck-check: ZERO.DML: Not a regular file\n"
            "brindleck-check: LOOP.DML: Too many levels of symbolic links\n"
            "brindleck-check: DEAD.DML: No such file or directory\n"
            "brindleck-check: DIR.DML: Is a directory\n"
            "brindleck-check: : No such file or directory\n");
}

TEST_F(CheckerRun, SpecialFilesNamedLikeBitmapsAreNoBitmapFiles) {
  root.Write("store/real.bmp", MakeBmp(4, 4));
  root.MakeFolder("dir.bmp");
  MakeFifo(root.prefix() + "fifo.bmp");
  MakeSocket(root.prefix() + "sock.bmp");
  MakeLink("/dev/zero", root.prefix() + "zero.bmp");
  MakeLink("/dev/urandom", root.prefix() + "random.bmp");
  MakeLink("nowhere.bmp", root.prefix() + "broken.bmp");
  MakeLink("loop.bmp", root.prefix() + "loop.bmp");
  MakeLink("store/real.bmp", root.prefix() + "linked.bmp");
  MakeFifo(root.prefix() + "listed.bmp");  // no file: the list decides
  root.Write("empty.bmp", "");
  root.Write("one.bmp", "B");
  root.Write("M.DML", "\0dir.bmp\0fifo.bmp\0sock.bmp\0zero.bmp\0random.bmp\0broken.bmp\0loop.bmp\0linked.bmp"
                      "\0listed.bmp\0empty.bmp\0one.bmp"s);
  std::string text;
  const Outcome outcome = RunWithReport({"M.DML"}, text);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(text,
            "Selected Files:\n M.DML\n   Other Bmps\n"
            "     dir.bmp\tMissing\n     fifo.bmp\tMissing\n     sock.bmp\tMissing\n     zero.bmp\tMissing\n"
            "     random.bmp\tMissing\n     broken.bmp\tMissing\n     loop.bmp\tMissing\n     linked.bmp\n"
            "     listed.bmp\tIn RB.vol\n     empty.bmp\tInvalid BMP Type\n     one.bmp\tInvalid BMP Type\n\n");
}

TEST_F(CheckerRun, SpecialFilesAsListFilesOrFoldersAreErrors) {
  MakeFifo(root.prefix() + "pipe");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"tree of a device", {"--tree", "/dev/zero"}, "/dev/zero: Not a directory"},
      {"folder of a FIFO", {"--folder", "pipe"}, "pipe: Not a directory"},
      {"list file a device", {"--lists", "zero-lists", "M.DML"}, "zero-lists/rbvol.txt: Not a regular file"},
      {"list file a FIFO", {"--lists", "fifo-lists", "M.DML"}, "fifo-lists/rbvol.txt: Not a regular file"},
  };
  root.MakeFolder("zero-lists");
  MakeLink("/dev/zero", root.prefix() + "zero-lists/rbvol.txt");
  root.MakeFolder("fifo-lists");
  MakeFifo(root.prefix() + "fifo-lists/rbvol.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "brindleck-check: " + c.err + "\n");
    EXPECT_EQ(outcome.out, "");
  }
}

TEST_F(CheckerRun, TreeOfSpecialEntriesLinksAndLoops) {
  root.Write("ABCD1XYZ.DML", "\0dir.bmp\0fifo.bmp\0good.bmp"s);
  root.MakeFolder("ABCD8XYZ.DTS");  // a folder pairs like a file
  root.MakeFolder("dir.bmp");
  MakeFifo(root.prefix() + "fifo.bmp");
  root.Write("store/real.bmp", MakeBmp(4, 4));
  MakeLink("store/real.bmp", root.prefix() + "good.bmp");
  MakeFifo(root.prefix() + "FIFO1XYZ.DML");
  MakeSocket(root.prefix() + "SOCK1XYZ.DML");
  MakeLink("/dev/zero", root.prefix() + "DEVZ1XYZ.DML");
  MakeLink("nowhere", root.prefix() + "DEAD1XYZ.DML");
  MakeLink("SELF1XYZ.DML", root.prefix() + "SELF1XYZ.DML");
  root.Write("SUBF1XYZ.DML/INNR1XYZ.DML", "");  // a folder named like a model, walked too
  root.Write("SUBF1XYZ.DML/INNR8XYZ.DTS", "");
  MakeLink(".", root.prefix() + "up");
  MakeLink("..", root.prefix() + "store/back");
  MakeLink("ring2", root.prefix() + "ring1");
  MakeLink("ring1", root.prefix() + "ring2");
  std::string text;
  const Outcome outcome = RunWithReport({"--tree", "."}, text);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(text,
            "/\n"
            " ABCD1XYZ.DML\n   Other Bmps\n     dir.bmp\tMissing\n     fifo.bmp\tMissing\n     good.bmp\n\n"
            " DEAD1XYZ.DML\tNo corresponding DTS file\n\n"
            " DEVZ1XYZ.DML\tNo corresponding DTS file\n\n"
            " FIFO1XYZ.DML\tNo corresponding DTS file\n\n"
            " SELF1XYZ.DML\tNo corresponding DTS file\n\n"
            " SOCK1XYZ.DML\tNo corresponding DTS file\n\n"
            " SUBF1XYZ.DML\tNo corresponding DTS file\n\n"
            "/SUBF1XYZ.DML/\n INNR1XYZ.DML\n\n");
}

// --- Tiny, empty and huge files ---------------------------------------------

TEST_F(CheckerRun, EmptyAndOneByteFiles) {
  SetLists("", ",");
  const struct {
    const char* name;
    std::string bytes;
  } models[] = {{"EMPTY.DML", ""}, {"ZERO.DML", "\0"s}, {"DOT.DML", "."}, {"B.DML", "B"}, {"SUFFIX.DML", ".bmp"}};
  std::vector<std::string> paths;
  for (const auto& model : models) paths.push_back(root.Write(model.name, model.bytes));
  std::string text;
  const Outcome outcome = RunWithReport(paths, text);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(text, "Selected Files:\n EMPTY.DML\n\n ZERO.DML\n\n DOT.DML\n\n B.DML\n\n"
                  " SUFFIX.DML\n   Other Bmps\n     .bmp\tMissing\n\n");
}

// Writes `pieces` at their offsets into a sparse file of `size` bytes.
void WriteSparse(const std::string& path, uint64_t size, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  for (const auto& [offset, bytes] : pieces) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  ::close(fd);
}

TEST_F(CheckerRun, TwoGigabyteModelIsScannedInBoundedMemory) {
  constexpr uint64_t kSize = uint64_t{2} << 30;
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // Names at the start, across the first piece boundary, in the middle and
  // at the very end, zeros everywhere else.
  const std::vector<std::pair<uint64_t, std::string>> names = {
      {0, "head.bmp"}, {kMiB - 10, "\0straddle.bmp"s}, {kSize / 2, "\0middle.BMP"s}, {kSize - 9, "\0last.bmp"s}};
  root.MakeFolder("big");
  WriteSparse(root.prefix() + "big/HUGE.DML", kSize, names);
  std::string small;
  for (const auto& name : names) small += name.second;
  root.Write("small/HUGE.DML", small);
  for (const char* folder : {"big/", "small/"}) root.Write(folder + "middle.bmp"s, MakeBmp(4, 4));

  std::string big_text;
  const Outcome big = RunWithReport({"big/HUGE.DML"}, big_text);
  std::string small_text;
  RunWithReport({"small/HUGE.DML"}, small_text);
  EXPECT_EQ(big.status, 1) << big.err;
  EXPECT_EQ(big_text, small_text);
  EXPECT_EQ(big_text, "Selected Files:\n HUGE.DML\n   Other Bmps\n     head.bmp\tMissing\n"
                      "     straddle.bmp\tMissing\n     middle.bmp\n     last.bmp\tMissing\n\n");
  // The file is never held whole: a megabyte piece, not two gigabytes.
  EXPECT_LT(big.peak_rss_kib, 100 * 1024) << "peak resident size in KiB";
  RecordProperty("peak_rss_kib", std::to_string(big.peak_rss_kib));
}

// Without zero bytes every name runs back to the start of the file: half a
// megabyte of "a.bmp" names 25 GB of bitmaps. The run stops with an error
// instead of exhausting the machine, and writes no report.
TEST_F(CheckerRun, ModelWhoseNamesPassAGigabyteIsAnError) {
  std::string quadratic;
  for (int i = 0; i < 100000; ++i) quadratic += "a.bmp";
  root.Write("Q.DML", quadratic);
  root.Write("OK.DML", "\0fine.bmp"s);
  const std::string report = io.prefix() + "report.rtf";
  const Outcome outcome = Run({"-o", report, "OK.DML", "Q.DML"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "brindleck-check: Q.DML: its bitmap names pass 1 GiB; no report written\n");
  EXPECT_FALSE(fs::exists(report));
  // What is held before the names are only counted, not the names.
  EXPECT_LT(outcome.peak_rss_kib, 200 * 1024) << "peak resident size in KiB";
  RecordProperty("peak_rss_kib", std::to_string(outcome.peak_rss_kib));
}

TEST_F(CheckerRun, HugeListFileIsSearchedWhole) {
  // About 100 MB of distinct names, the sought ones at the start, in the
  // middle and at the very end.
  std::string list = ",,";
  char name[32];
  int count = 0;
  while (list.size() < 100'000'000) {
    std::snprintf(name, sizeof name, "n%07d.bmp,,", count++);
    list += name;
  }
  SetLists(list, ",,patched.bmp,,");
  char middle[32];
  std::snprintf(middle, sizeof middle, "n%07d.bmp", count / 2);
  std::snprintf(name, sizeof name, "n%07d.bmp", count - 1);
  // "n0000000.bm" is cut short: no name.
  root.Write("M.DML", "\0n0000000.bmp\0"s + middle + "\0"s + name + "\0n0000000.bm\0patched.bmp\0absent.bmp"s);
  std::string text;
  const Outcome outcome = RunWithReport({"M.DML"}, text);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(text, "Selected Files:\n M.DML\n   Other Bmps\n     n0000000.bmp\tIn RB.vol\n     "s + middle +
                      "\tIn RB.vol\n     " + name + "\tIn RB.vol\n     patched.bmp\tIn 3dpatch.vol\n"
                      "     absent.bmp\tMissing\n\n");
  RecordProperty("peak_rss_kib", std::to_string(outcome.peak_rss_kib));
}

TEST_F(CheckerRun, ListFilesWithZeroBytesAreReadPastThem) {
  SetLists(",,a.bmp,,\0,,b.bmp,,\0"s, "\0,,c.bmp,,\0,,d\0.bmp,,"s);
  root.Write("M.DML", "\0a.bmp\0b.bmp\0c.bmp\0d.bmp"s);
  std::string text;
  const Outcome outcome = RunWithReport({"M.DML"}, text);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(text, "Selected Files:\n M.DML\n   Other Bmps\n     a.bmp\tIn RB.vol\n     b.bmp\tIn RB.vol\n"
                  "     c.bmp\tIn 3dpatch.vol\n     d.bmp\tMissing\n\n");
}

// --- Deep trees ----------------------------------------------------------------

// Nested folders "d" below `root`, `depth` of them, made and removed through
// descriptors, since their full paths soon pass PATH_MAX.
class DeepChain {
 public:
  DeepChain(const std::string& root, int depth, const std::map<int, std::string>& models)
      : root_(root), depth_(depth) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= depth && fd >= 0; ++level) {
      ::mkdirat(fd, "d", 0755);
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      if (const auto model = models.find(level); model != models.end()) {
        ::close(::openat(fd, model->second.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      }
    }
    if (fd >= 0) ::close(fd);
  }
  ~DeepChain() {
    // Down to the deepest folder, then back up through "..", emptying each.
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int level = 0;
    while (fd >= 0 && level < depth_) {
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) break;
      ::close(fd);
      fd = next;
      ++level;
    }
    for (; fd >= 0 && level > 0; --level) {
      if (DIR* dir = ::fdopendir(::dup(fd))) {
        while (const dirent* entry = ::readdir(dir)) {
          if (entry->d_type != DT_DIR) ::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(dir);
      }
      const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = parent;
      ::unlinkat(fd, "d", AT_REMOVEDIR);
    }
    if (fd >= 0) ::close(fd);
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

 private:
  std::string root_;
  int depth_;
};

// Folders whose full path reaches PATH_MAX cannot be opened by path: the
// walk reports the first of them as a folder that could not be read, goes
// no deeper there, and carries on with the rest of the tree.
TEST_F(CheckerRun, TenThousandLevelsDeep) {
  const DeepChain chain(root.path().string(), 10'000, {{10, "M.DML"}, {10'000, "DEEP.DML"}});
  root.Write("z/Z.DML", "");
  std::string text;
  const Outcome outcome = RunWithReport({"--tree", root.path().string()}, text);
  EXPECT_EQ(outcome.status, 1) << outcome.err;

  std::string ten;
  for (int level = 0; level < 10; ++level) ten += "/d";
  EXPECT_TRUE(text.starts_with(ten + "/\n M.DML\tNo corresponding DTS file\n\n/d/d/d")) << text.substr(0, 100);
  EXPECT_EQ(CountOf(text, "\n Folder could not be read\n"), 1u);
  EXPECT_TRUE(text.ends_with(" Folder could not be read\n/z/\n Z.DML\tNo corresponding DTS file\n\n"));
  EXPECT_EQ(text.find("DEEP"), std::string::npos);
  // The heading named is the first folder whose path with its "/" is too
  // long to open.
  const std::string heading = text.substr(text.rfind("\n/d/d", text.find(" Folder could not")) + 1);
  const size_t path_length = root.path().string().size() + heading.find('\n');
  EXPECT_GE(path_length, size_t{PATH_MAX});
  EXPECT_LT(path_length - 2, size_t{PATH_MAX});
}

// --- Odd names ----------------------------------------------------------------

struct OddName {
  const char* label;
  std::string name;          // a folder, and beside it name.dml and name.bmp
  std::string shown;         // how a name from the disk reads back
  std::string bitmap_shown;  // how the bitmap's name from the model reads back
  // The same three on a terminal, where controls, backslashes and bytes that
  // are not UTF-8 are escaped; empty where they read as in the report.
  std::string terminal = {};
  std::string upper_terminal = {};
  std::string bitmap_terminal = {};
};

void PrintTo(const OddName& name, std::ostream* out) { *out << name.label; }

class OddNameTest : public CheckerRun, public ::testing::WithParamInterface<OddName> {};

TEST_P(OddNameTest, NameReadsBackInEveryPlace) {
  const OddName& c = GetParam();
  root.Write(c.name + "/" + c.name + ".dml", "\0"s + c.name + ".bmp");
  root.Write(c.name + "/" + c.name + ".bmp", MakeBmp(4, 4));
  std::string upper = c.shown;
  for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);

  const std::string terminal = c.terminal.empty() ? c.shown : c.terminal;
  const std::string upper_terminal = c.upper_terminal.empty() ? upper : c.upper_terminal;
  const std::string bitmap_terminal = c.bitmap_terminal.empty() ? c.bitmap_shown : c.bitmap_terminal;
  const auto tree_text = [](const std::string& folder, const std::string& model, const std::string& bitmap) {
    return "/" + folder + "/\n " + model + ".DML\tNo corresponding DTS file\n   Other Bmps\n     " + bitmap +
           ".bmp\n\n";
  };
  const auto file_text = [](const std::string& model, const std::string& bitmap) {
    return "Selected Files:\n " + model + ".dml\n   Other Bmps\n     " + bitmap +
           ".bmp\n\nCongratulations - a clean bill of health\n";
  };

  std::string text;
  const Outcome tree = RunWithReport({"--tree", "."}, text, false);
  EXPECT_EQ(tree.status, 1) << tree.err;
  EXPECT_EQ(text, tree_text(c.shown, upper, c.bitmap_shown));
  EXPECT_EQ(tree.out, tree_text(terminal, upper_terminal, bitmap_terminal));

  const Outcome file = RunWithReport({"--", c.name + "/" + c.name + ".dml"}, text, false);
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(text, file_text(c.shown, c.bitmap_shown));
  EXPECT_EQ(file.out, file_text(terminal, bitmap_terminal));
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddNameTest,
    ::testing::Values(
        OddName{"Spaces", "with  space ", "with  space ", "with  space "},
        OddName{"Quotes", "say \"hi\" 'x'", "say \"hi\" 'x'", "say \"hi\" 'x'"},
        OddName{"Newline", "new\nline", "new\nline", "new\nline", "new\\nline", "NEW\\nLINE", "new\\nline"},
        OddName{"Braces", "{a}b{", "{a}b{", "{a}b{"},
        OddName{"Backslashes", "back\\slash\\", "back\\slash\\", "back\\slash\\", "back\\\\slash\\\\",
                "BACK\\\\SLASH\\\\", "back\\\\slash\\\\"},
        OddName{"RtfWords", "\\par \\cf1 x\\'41\\u66?", "\\par \\cf1 x\\'41\\u66?", "\\par \\cf1 x\\'41\\u66?",
                "\\\\par \\\\cf1 x\\\\'41\\\\u66?", "\\\\PAR \\\\CF1 X\\\\'41\\\\U66?", "\\\\par \\\\cf1 x\\\\'41\\\\u66?"},
        OddName{"Controls", "t\tb\x01", "t\tb\x01", "t\tb\x01", "t\\tb\\x01", "T\\tB\\x01", "t\\tb\\x01"},
        OddName{"LeadingDash", "-5x", "-5x", "-5x"},
        OddName{"Latin1", "caf\xe9", "caf\xc3\xa9", "caf\xc3\xa9", "caf\\xe9", "CAF\\xe9"},
        OddName{"Utf8", "caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\x83\xc2\xa9"},
        OddName{"NotUtf8", "\xff\xfe x", "\xc3\xbf\xc3\xbe x", "\xc3\xbf\xc3\xbe x", "\\xff\\xfe x", "\\xff\\xfe X"},
        OddName{"Windows1252", "\x80\x9f", "\xe2\x82\xac\xc5\xb8", "\xe2\x82\xac\xc5\xb8", "\\x80\\x9f", "\\x80\\x9f"},
        OddName{"Emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xc3\xb0\xc5\xb8\xcb\x9c\xe2\x82\xac"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Files that change or cannot be read --------------------------------------

// The real disk, with hooks that change it between the check's steps and
// paths it refuses to read, as a file or folder without read permission
// would for any user but the superuser.
class HookedFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    if (refused.contains(path)) {
      error = EACCES;
      return nullptr;
    }
    auto file = disk_.OpenRegularFile(path, error);
    if (file && after_open) after_open(path);
    return file;
  }
  EntryKind KindOf(const std::string& path) override { return disk_.KindOf(path); }
  std::optional<int64_t> FileSize(const std::string& path) override { return disk_.FileSize(path); }
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override {
    if (refused.contains(path)) return std::nullopt;
    auto header = disk_.ReadHeader(path, count);
    if (after_header) after_header(path);
    return header;
  }
  FileRead ReadWholeFile(const std::string& path) override {
    if (refused.contains(path)) return FileRead{{}, EACCES};
    return disk_.ReadWholeFile(path);
  }
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override {
    if (refused.contains(path)) return std::nullopt;
    auto entries = disk_.ListFolder(path);
    if (after_listing) after_listing(path);
    return entries;
  }
  std::optional<FolderId> IdentityOf(const std::string& path) override { return disk_.IdentityOf(path); }

  std::set<std::string> refused;
  std::function<void(const std::string&)> after_open;
  std::function<void(const std::string&)> after_header;
  std::function<void(const std::string&)> after_listing;

 private:
  PosixFileSystem disk_;
};

class ChangingDiskTest : public ::testing::Test {
 protected:
  // A folder run over `root` with subfolders; gives the report's text.
  std::string RunFolder() {
    surface.file_list_path = root.path().string();
    CheckContext context(lists, disk, surface, surface);
    ReportDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    ProcessFolder(root.path().string(), true, context, report);
    EXPECT_TRUE(IsValidReport(surface.report_rtf));
    return surface.ReportText();
  }

  TempFolder root;
  VolumeLists lists{",,kept.bmp,,", ",,"};
  HookedFileSystem disk;
  FakeSurface surface;
};

TEST_F(ChangingDiskTest, FilesThatVanishOrChangeBetweenListingAndReading) {
  for (const char* stem : {"GONE", "GROW", "SHRK", "SWAP"}) root.Write(stem + "8XYZ.DTS"s, "");
  root.Write("GONE1XYZ.DML", "\0gone.bmp"s);
  root.Write("GROW1XYZ.DML", "\0here.bmp"s);
  root.Write("SHRK1XYZ.DML", "\0kept.bmp"s + std::string(100'000, 'x') + "\0lost.bmp"s);
  root.Write("SWAP1XYZ.DML", "\0swap.bmp"s);
  root.Write("here.bmp", MakeBmp(4, 4));
  root.Write("swap.bmp", MakeBmp(4, 4));
  root.Write("sub/SUB1XYZ.DML", "");
  root.Write("loop/LOOP1XYZ.DML", "");

  disk.after_listing = [&](const std::string& path) {
    if (path != root.prefix()) return;
    fs::remove(root.path() / "GONE1XYZ.DML");
    fs::remove_all(root.path() / "sub");
    fs::remove_all(root.path() / "loop");
    fs::create_directory_symlink(root.path(), root.path() / "loop");
  };
  disk.after_open = [&](const std::string& path) {
    if (path == root.prefix() + "GROW1XYZ.DML") std::ofstream(path, std::ios::app) << "\0late.bmp"s;
    if (path == root.prefix() + "SHRK1XYZ.DML") fs::resize_file(path, 50'000);
  };
  disk.after_header = [&](const std::string& path) {
    if (path == root.prefix() + "swap.bmp") std::ofstream(path, std::ios::app) << "more";
  };

  EXPECT_EQ(RunFolder(),
            "/\n"
            " GONE1XYZ.DML\n\n"
            " GROW1XYZ.DML\n   Other Bmps\n     here.bmp\n     late.bmp\tMissing\n\n"
            " SHRK1XYZ.DML\n   Other Bmps\n     kept.bmp\tIn RB.vol\n\n"
            " SWAP1XYZ.DML\n   Other Bmps\n     swap.bmp\tInvalid BMP Type\n\n"
            "/sub/\n Folder could not be read\n");
}

// What a user without read permission meets, for entries made by the test.
void LockEntries(const TempFolder& root) {
  root.Write("LOCK1XYZ.DML", "\0gone.bmp"s);
  root.Write("LOCK8XYZ.DTS", "");
  root.Write("OPEN1XYZ.DML", "\0locked.bmp"s);
  root.Write("OPEN8XYZ.DTS", "");
  root.Write("locked.bmp", MakeBmp(4, 4));
  root.Write("shut/SHUT1XYZ.DML", "");
  root.Write("after/AFTR1XYZ.DML", "");
}

constexpr std::string_view kLockedReport =
    "/\n"
    " LOCK1XYZ.DML\n\n"
    " OPEN1XYZ.DML\n   Other Bmps\n     locked.bmp\tInvalid BMP Type\n\n"
    "/after/\n AFTR1XYZ.DML\tNo corresponding DTS file\n\n"
    "/shut/\n Folder could not be read\n";

TEST_F(ChangingDiskTest, UnreadableFilesAndFolders) {
  LockEntries(root);
  disk.refused = {root.prefix() + "LOCK1XYZ.DML", root.prefix() + "locked.bmp", root.prefix() + "shut/"};
  EXPECT_EQ(RunFolder(), kLockedReport);

  disk.refused = {root.prefix() + "rbvol.txt"};
  std::string error;
  EXPECT_FALSE(LoadVolumeLists(root.path().string(), disk, error));
  EXPECT_EQ(error, root.prefix() + "rbvol.txt: Permission denied");
}

// The same entries, really unreadable, for the checker run as an ordinary
// user.
TEST_F(CheckerRun, UnreadableForAnOrdinaryUser) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "the checker cannot be run as user " << kNobody << " here";
  LockEntries(root);
  for (const char* entry : {"LOCK1XYZ.DML", "locked.bmp", "shut"}) {
    fs::permissions(root.path() / entry, fs::perms::none);
  }
  const std::string report = io.prefix() + "report.rtf";
  fs::permissions(io.path(), fs::perms(0777));  // the report is written there
  Outcome outcome = Run({"-o", report, "--tree", "."}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_TRUE(IsValidReport(ReadWhole(report)));
  EXPECT_EQ(outcome.out, kLockedReport);

  // Given as a model path, the unreadable model is named as well.
  outcome = Run({"LOCK1XYZ.DML", "OPEN1XYZ.DML"}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "brindleck-check: LOCK1XYZ.DML: Permission denied\n");
  EXPECT_EQ(outcome.out,
            "Selected Files:\n LOCK1XYZ.DML\n\n OPEN1XYZ.DML\n   Other Bmps\n     locked.bmp\tInvalid BMP Type\n\n");

  fs::permissions(io.path() / "lists" / "rbvol.txt", fs::perms::none);
  outcome = Run({"OPEN1XYZ.DML"}, {.as_nobody = true});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "brindleck-check: " + io.prefix() + "lists/rbvol.txt: Permission denied\n");
}

// --- A machine short of descriptors, without /proc, without standard output --

// Many models, each naming its own valid bitmap: two files open at once
// (a model read ahead, a bitmap tested) whenever the two threads meet.
void WriteModelsWithBitmaps(const TempFolder& root, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string stem = "m" + std::to_string(i);
    root.Write(stem + ".bmp", MakeBmp(4, 4));
    root.Write(stem + ".DML", "\0"s + stem + ".bmp");
  }
}

// With one descriptor to spare, each open the two threads make at the same
// moment fails for want of a descriptor, not for anything in the file: the
// run ends with an error naming it and writes no report, or, where the
// threads never met, gives the report of an unlimited run.
TEST_F(CheckerRun, ShortOfDescriptorsIsAnErrorNotAnInvalidBitmap) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime fails without a descriptor to spare";
  WriteModelsWithBitmaps(root, 300);
  const Outcome unlimited = Run({"--folder", "."});
  ASSERT_EQ(unlimited.status, 1) << unlimited.err;  // models without DTS files
  ASSERT_EQ(unlimited.out.find("Invalid"), std::string::npos);
  const std::string report = io.prefix() + "report.rtf";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const Outcome outcome = Run({"-o", report, "--folder", "."}, {.open_files = 4, .open_files_hard = 4});
    if (outcome.status != 2) {
      EXPECT_EQ(outcome.status, unlimited.status);
      EXPECT_EQ(outcome.out, unlimited.out);
      EXPECT_TRUE(IsValidReport(ReadWhole(report)));
      fs::remove(report);
      continue;
    }
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.starts_with("brindleck-check: ./m")) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with(
        ": Too many open files (the check could not read every file; no report written)\n"))
        << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fs::exists(report));
  }
}

// A low soft limit is raised to the hard one: the run is whole.
TEST_F(CheckerRun, LowSoftDescriptorLimitIsRaised) {
  WriteModelsWithBitmaps(root, 300);
  const Outcome unlimited = Run({"--folder", "."});
  for (int round = 0; round < 5; ++round) {
    const Outcome outcome = Run({"--folder", "."}, {.open_files = 4});
    EXPECT_EQ(outcome.status, unlimited.status) << outcome.err;
    EXPECT_EQ(outcome.out, unlimited.out);
  }
}

// The list files beside the program are found without /proc.
TEST_F(CheckerRun, ListsBesideTheProgramWithoutProc) {
  root.Write("M.DML", "\0gone.bmp"s);
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
  const Outcome outcome = RunChecker(root.path().string(), {"M.DML"}, io, {.without_proc = true});
  if (outcome.status == 126) GTEST_SKIP() << "cannot unmount /proc in a mount namespace of its own here";
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "Selected Files:\n M.DML\n   Other Bmps\n     gone.bmp\tMissing\n\n");
}

// The report file is written; the text report is lost, and said to be.
TEST_F(CheckerRun, ClosedStandardOutput) {
  root.Write("M.DML", "\0gone.bmp"s);
  const std::string report = io.prefix() + "report.rtf";
  const Outcome outcome = RunChild({.program = BRINDLECK_CHECK_EXE,
                                    .args = {"--lists", io.prefix() + "lists", "-o", report, "M.DML"},
                                    .working_folder = root.path().string(),
                                    .output_folder = io.path().string(),
                                    .alarm_seconds = kChildSeconds,
                                    .close_standard_output = true});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "brindleck-check: standard output: Bad file descriptor\n");
  EXPECT_TRUE(IsValidReport(ReadWhole(report)));
}

}  // namespace
