// What the hostile-input tests share: the checker run in a child process,
// what every report it writes must be, and ways of making awkward entries.
// Each test file includes it once; it keeps its helpers to that file.
#pragma once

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
#include "report/ci_findings.h"
#include "report/github_annotations.h"
#include "report/json_report.h"
#include "report/junit_report.h"
#include "report/markdown_summary.h"
#include "report/report_file.h"
#include "report/rtf_report.h"
#include "report/text_report.h"
#include "tests/rtf_reader/rtf_reader.h"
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

inline bool IsValidUtf8(std::string_view text) {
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

inline size_t CountOf(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// --- The checker in a child process ---------------------------------------

using Outcome = ChildOutcome;

// Runs brindleck-check with these arguments in `folder`; its output goes to
// files in `io`, which must lie outside any folder it checks.
inline Outcome RunChecker(const std::string& folder, const std::vector<std::string>& args, const TempFolder& io,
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

inline void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

// A socket's address holds about a hundred bytes, fewer than a path below a
// long temporary folder may need: a child enters the folder and binds the
// bare name there.
inline void MakeSocket(const std::string& path) {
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

inline void MakeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

}  // namespace
