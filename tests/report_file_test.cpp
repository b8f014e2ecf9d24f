// Saving a report: the report file written piece by piece, through links,
// over hard links and other people's files, stopped by a signal midway, and
// the checker's -o when the disk refuses or when the target is one of the
// run's own inputs. A save that fails or is stopped loses nothing and leaves
// nothing behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/held_output.h"
#include "report/report_file.h"
#include "tests/test_support.h"

// Found by the test names' printer beside the type.
std::ostream& operator<<(std::ostream& os, TemporaryFile temporary) {
  return os << (temporary == TemporaryFile::kNamed ? "named" : "unnamed");
}

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

fs::perms PermissionsOf(const fs::path& path) { return fs::status(path).permissions(); }

const std::string kContent = std::string("{\\rtf1 new\0report}", 18);

// The umask is fixed for the save, so the expected 0644 does not depend on the umask of whoever
// runs the test; a new file's mode is masked by it.
TEST(WriteFileAtomicallyTest, WritesNewFileWithOrdinaryPermissions) {
  TempFolder temp;
  const ScopedUmask umask(022);
  const fs::path target = temp.path() / "report.rtf";
  // The error starts non-empty, so the check below shows that a successful save clears it rather
  // than merely leaving it alone.
  std::string error = "stale";
  ASSERT_TRUE(WriteFileAtomically(target.string(), kContent, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadWhole(target), kContent);
  EXPECT_EQ(PermissionsOf(target), fs::perms(0644));
  // Only the target is listed afterwards, so no temporary file is left beside it after a
  // successful save.
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"report.rtf"}));
}

TEST(WriteFileAtomicallyTest, ReplacesOlderFileKeepingItsPermissions) {
  TempFolder temp;
  const std::string target = temp.Write("report.rtf", "an older and longer report");
  // 0640 differs from the 0644 a new file gets under umask 022, so a match shows that the older
  // file's mode was carried over to the replacement.
  fs::permissions(target, fs::perms(0640));
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, kContent, error)) << error;
  EXPECT_EQ(ReadWhole(target), kContent);
  EXPECT_EQ(PermissionsOf(target), fs::perms(0640));
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"report.rtf"}));
}

TEST(WriteFileAtomicallyTest, FailureLeavesEverythingAsItWas) {
  TempFolder temp;
  temp.Write("older.rtf", "older");
  temp.Write("folder/inside.rtf", "inside");
  // Each case fails at a different point of the path, and the expected reason is the system's
  // message for that error, such as ENOENT's "No such file or directory" for a folder that does
  // not exist.
  const struct {
    const char* name;
    std::string target;
    const char* reason;
  } cases[] = {
      {"missing folder", temp.prefix() + "missing/report.rtf", "No such file or directory"},
      {"target is a folder", temp.prefix() + "folder", "Is a directory"},
      {"target names a folder", temp.prefix() + "folder/", "Is a directory"},
      {"folder is a file", temp.prefix() + "older.rtf/report.rtf", "Not a directory"},
  };
  // The folder's listing and the older file are checked after every case, so a stray file left by
  // one case also fails each later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(c.target, kContent, error));
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"folder", "older.rtf"}));
    EXPECT_EQ(NamesIn(temp.path() / "folder"), (std::vector<std::string>{"inside.rtf"}));
    EXPECT_EQ(ReadWhole(temp.path() / "older.rtf"), "older");
  }
}

TEST(WriteFileAtomicallyTest, PipeIsWrittenDirectly) {
  TempFolder temp;
  const std::string pipe = temp.prefix() + "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open with no writer present; keeping a reader open here means the
  // save's own open of the pipe for writing does not wait.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_TRUE(WriteFileAtomically(pipe, kContent, error)) << error;
  // 64 bytes exceeds the 18 of kContent, so a single read takes everything the save put into the
  // pipe.
  std::string received(64, '\0');
  const ssize_t count = ::read(reader, received.data(), received.size());
  ::close(reader);
  // A failed read returns -1; clamping the size to zero turns that into an empty string and a
  // clear mismatch instead of a huge resize.
  received.resize(count > 0 ? static_cast<size_t>(count) : 0);
  EXPECT_EQ(received, kContent);
  // The name must still be a fifo: the save wrote into the pipe and did not replace it with a
  // regular file of the same name.
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"pipe"}));
}

TEST(WriteFileAtomicallyTest, FailedWriteRemovesTheTemporaryFile) {
  TempFolder temp;
  const std::string target = temp.Write("report.rtf", "older");
  std::string error;
  bool written = true;
  {
    // The 8-byte limit is below the 18 bytes of kContent, so the save cannot finish; the limit
    // ends with this scope, before the checks read the file.
    const ScopedFileSizeLimit limit(8);
    written = WriteFileAtomically(target, kContent, error);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(error, "File too large");
  EXPECT_EQ(ReadWhole(target), "older");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"report.rtf"}));
}

TEST(WriteFileAtomicallyTest, ReadOnlyFolderKeepsOlderFile) {
  // The superuser ignores a folder's permission bits, so the 0555 folder would not refuse the
  // save.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempFolder temp;
  const std::string folder = temp.MakeFolder("locked");
  const std::string target = temp.Write("locked/report.rtf", "older");
  // Only the folder loses write permission; the test expects the save to be refused here rather
  // than the older file being rewritten in place.
  fs::permissions(folder, fs::perms(0555));
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(target, kContent, error));
  EXPECT_EQ(error, "Permission denied");
  EXPECT_EQ(ReadWhole(target), "older");
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"report.rtf"}));
}

// --- Stored before it counts ---------------------------------------------------

// The steps a save takes, each named as it is taken and then taken.
class WatchedSteps final : public DurableSteps {
 public:
  // folder_ lets Rename recognise temporary files, which are dot-named entries of this folder.
  explicit WatchedSteps(fs::path folder) : folder_(std::move(folder)) {}
  int Write(int fd, std::string_view bytes) override {
    // Consecutive writes collapse into one "write" entry, so the recorded steps do not depend on
    // how many pieces the bytes were written in.
    if (taken.empty() || taken.back() != "write") taken.push_back("write");
    return DurableSteps::Write(fd, bytes);
  }
  int SyncFile(int fd) override {
    taken.push_back("sync file");
    return DurableSteps::SyncFile(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    // A source starting with folder_ + "/." is recorded as "temporary"; any other source is
    // recorded whole, and the destination only by its file name, e.g. "rename temporary ->
    // report.rtf".
    taken.push_back("rename " + std::string(from.starts_with(folder_.string() + "/.") ? "temporary" : from) +
                    " -> " + fs::path(to).filename().string());
    return DurableSteps::Rename(from, to);
  }
  int SyncFolder(const std::string& folder) override {
    // The recorded name comes from the argument's parent, so the expected "sync folder saves"
    // needs a path one level inside the saves folder, such as ".../saves/." or
    // ".../saves/report.rtf".
    taken.push_back("sync folder " + fs::path(folder).parent_path().filename().string());
    return DurableSteps::SyncFolder(folder);
  }
  // Public so the test can compare the whole sequence after the save.
  std::vector<std::string> taken;

 private:
  fs::path folder_;
};

// A power cut at any moment leaves the older report or the new one whole:
// the bytes are stored before the rename puts them in place, and the
// rename is stored with the folder. A file of several names is copied over
// in place and stored again.
TEST(ReportFileStepsTest, StoresTheBytesBeforeTheyTakeThePlaceThenTheFolder) {
  struct Case {
    const char* what;
    bool older;       // a report there already
    bool hard_linked;  // with a second name
    TemporaryFile temporary;
    std::vector<std::string> taken;
  };
  // The sequence shared by the replacing cases: the bytes are written and stored, renamed over the
  // target, and only then the folder is stored.
  const std::vector<std::string> replaced = {"write", "sync file", "rename temporary -> report.rtf",
                                             "sync folder saves"};
  // The two-name case expects neither a rename nor a folder sync, only two file syncs; a rename
  // would give report.rtf a new file and leave second.rtf holding the older bytes.
  const std::vector<Case> cases = {
      {"a new report", false, false, TemporaryFile::kUnnamedWherePossible, replaced},
      {"an older report replaced", true, false, TemporaryFile::kUnnamedWherePossible, replaced},
      {"through a named temporary file", true, false, TemporaryFile::kNamed, replaced},
      {"a report with two names", true, true, TemporaryFile::kUnnamedWherePossible,
       {"write", "sync file", "sync file"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempFolder temp;
    const fs::path folder = temp.path() / "saves";
    fs::create_directory(folder);
    const fs::path target = folder / "report.rtf";
    if (test.older) temp.Write("saves/report.rtf", "older");
    // The hard link needs the older report to exist, and the only hard_linked case also sets
    // older.
    if (test.hard_linked) fs::create_hard_link(target, folder / "second.rtf");
    WatchedSteps steps(folder);
    ReportFileOutput report(target.string(), 0, steps);
    // Both savers share one WatchedSteps; only one of them is used in each case, so the other is
    // dropped without Commit and must add no steps.
    DurableFile direct(steps);
    std::string error;
    // The named temporary is reached through DurableFile, since ReportFileOutput is given no
    // TemporaryFile choice here.
    if (test.temporary == TemporaryFile::kNamed) {
      ASSERT_TRUE(direct.Open(target.string(), error, TemporaryFile::kNamed)) << error;
      ASSERT_TRUE(direct.Write(kContent));
      ASSERT_TRUE(direct.Commit(error)) << error;
    } else {
      ASSERT_TRUE(report.Write(kContent));
      ASSERT_TRUE(report.Commit(error)) << error;
    }
    EXPECT_EQ(ReadWhole(target), kContent);
    // The whole list is compared, so the order counts: a rename recorded before its file sync
    // would fail the case.
    EXPECT_EQ(steps.taken, test.taken);
  }
}

// --- Piece by piece -----------------------------------------------------------

class ReportFileTest : public ::testing::TestWithParam<TemporaryFile> {};

TEST_P(ReportFileTest, PiecesMakeTheFileOnlyOnCommit) {
  TempFolder temp;
  const std::string target = temp.Write("report.rtf", "older");
  DurableFile file;
  std::string error;
  ASSERT_TRUE(file.Open(target, error, GetParam())) << error;
  // The three pieces are written separately, and the target must still read "older" until Commit.
  for (const char* piece : {"{\\rtf1 ", "one ", "two}"}) EXPECT_TRUE(file.Write(piece));
  EXPECT_EQ(ReadWhole(target), "older");
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(ReadWhole(target), "{\\rtf1 one two}");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"report.rtf"}));
}

// Two abandoned saves, an existing file rewritten and a new name opened, each ended by leaving its
// block without Commit.
TEST_P(ReportFileTest, NoCommitLeavesEverythingAsItWas) {
  TempFolder temp;
  const std::string target = temp.Write("report.rtf", "older");
  {
    DurableFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, error, GetParam())) << error;
    EXPECT_TRUE(file.Write(std::string(100'000, 'x')));
  }
  {
    DurableFile fresh;
    std::string error;
    // The new name is opened and then dropped; the listing below shows that nothing named new.rtf,
    // and no temporary, remains.
    ASSERT_TRUE(fresh.Open(temp.prefix() + "new.rtf", error, GetParam())) << error;
  }
  EXPECT_EQ(ReadWhole(target), "older");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"report.rtf"}));
}

// The lambda names each instantiation Named or Unnamed, and gtest adds that name to each test's
// name.
INSTANTIATE_TEST_SUITE_P(Temporaries, ReportFileTest,
                         ::testing::Values(TemporaryFile::kUnnamedWherePossible, TemporaryFile::kNamed),
                         [](const auto& info) {
                           return std::string(info.param == TemporaryFile::kNamed ? "Named" : "Unnamed");
                         });

// --- Streamed by the checker ------------------------------------------------------

// Held bytes reach the output whole and in order: once past the limit, or
// on release; after either, writes go straight through.
TEST(HeldOutputTest, PassesEverythingOnInOrder) {
  StringOutput past_limit;
  // With a limit of 8, "abc" and "def" make 6 bytes and stay held; "ghi" brings the total to 9,
  // past 8, and all nine bytes pass on in order.
  HeldOutput held(past_limit, 8);
  EXPECT_TRUE(held.Write("abc"));
  EXPECT_TRUE(held.Write("def"));
  EXPECT_EQ(past_limit.text, "");
  EXPECT_TRUE(held.Write("ghi"));
  EXPECT_EQ(past_limit.text, "abcdefghi");
  // Once the limit is passed, "j" goes straight through instead of being held again.
  EXPECT_TRUE(held.Write("j"));
  EXPECT_EQ(past_limit.text, "abcdefghij");

  StringOutput released;
  // Given no limit, HeldOutput holds the single byte "x" until Release, as the empty text after
  // the write shows.
  HeldOutput small(released);
  EXPECT_TRUE(small.Write("x"));
  EXPECT_EQ(released.text, "");
  EXPECT_TRUE(small.Release());
  // After Release, "y" is passed on directly and lands after "x".
  EXPECT_TRUE(small.Write("y"));
  EXPECT_EQ(released.text, "xy");
}

// The report's bytes reach the target only on Commit, whether they were held
// or written on to the temporary file once past the hold limit.
TEST(ReportFileOutputTest, TargetChangesOnlyOnCommit) {
  // The 1 MiB limit is far above the 15 bytes of the pieces, so everything stays held; the 4-byte
  // limit is passed by the first 7-byte piece "{\\rtf1 ", so the rest is written on.
  const struct {
    const char* name;
    size_t hold_limit;
    bool commit;
  } cases[] = {
      {"held, committed", 1 << 20, true},
      {"streamed, committed", 4, true},
      {"held, dropped", 1 << 20, false},
      {"streamed, dropped", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::string target = temp.Write("report.rtf", "older");
    {
      ReportFileOutput output(target, c.hold_limit);
      for (const char* piece : {"{\\rtf1 ", "one ", "two}"}) EXPECT_TRUE(output.Write(piece));
      EXPECT_EQ(ReadWhole(target), "older");
      if (c.commit) {
        std::string error;
        EXPECT_TRUE(output.Commit(error)) << error;
      }
    }
    EXPECT_EQ(ReadWhole(target), c.commit ? "{\\rtf1 one two}" : "older");
    // In every case the folder holds only report.rtf, so neither a held nor a streamed save leaves
    // a temporary behind.
    EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"report.rtf"}));
  }
}

// A target that cannot be opened fails the Commit with the system's reason,
// whether the report was still held or not.
TEST(ReportFileOutputTest, UnopenableTargetFailsOnCommit) {
  // Both the held case (1 MiB) and the streamed case (4 bytes, passed by the 15-byte write) must
  // report the failure.
  for (const size_t hold_limit : {size_t{1} << 20, size_t{4}}) {
    SCOPED_TRACE(hold_limit);
    TempFolder temp;
    ReportFileOutput output(temp.prefix() + "missing/report.rtf", hold_limit);
    // Write's result is not checked; the test requires only that the failure surfaces at Commit,
    // whichever way the bytes went.
    output.Write("{\\rtf1 one two}");
    std::string error;
    EXPECT_FALSE(output.Commit(error));
    // ENOENT because the folder "missing" does not exist.
    EXPECT_EQ(error, std::strerror(ENOENT));
    // Nothing at all is created, not even the missing folder.
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{});
  }
}

// A small report to a pipe opens it only on Commit: a run that ends without
// one never waits for a reader (this would block if it did).
TEST(ReportFileOutputTest, HeldReportNeverOpensAPipeWithoutCommit) {
  TempFolder temp;
  const std::string pipe = temp.prefix() + "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // No reader is ever opened on this pipe, so opening it for writing would block the test; the
  // output is destroyed at the end of scope without Commit.
  ReportFileOutput output(pipe);
  EXPECT_TRUE(output.Write("{\\rtf1 small}"));
}

// --- What the target is -------------------------------------------------------

std::string LinkText(const fs::path& link) {
  // The error_code form returns an empty path instead of throwing, so a link that became a file
  // shows up as a text mismatch.
  std::error_code error;
  return fs::read_symlink(link, error).string();
}

// Links are written through: every link stays as it was, and the file at the
// end of the chain takes the report.
TEST(ReportFileTarget, LinksAreWrittenThrough) {
  // Link texts are resolved from the link's own folder: "../b/hop.rtf" in a/ leads to b/hop.rtf,
  // and from there "../saved/report.rtf" leads to saved/report.rtf.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, text
    const char* target;                                      // given to the save
    const char* end;                                         // the file written
  } cases[] = {
      {"relative link", {{"out.rtf", "saved/report.rtf"}}, "out.rtf", "saved/report.rtf"},
      {"chain across folders", {{"a/out.rtf", "../b/hop.rtf"}, {"b/hop.rtf", "../saved/report.rtf"}}, "a/out.rtf",
       "saved/report.rtf"},
      {"link to a new file", {{"out.rtf", "saved/new.rtf"}}, "out.rtf", "saved/new.rtf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    // saved/report.rtf exists in every case, so after saving through a link to new.rtf the folder
    // holds two names.
    temp.Write("saved/report.rtf", "older");
    for (const auto& [link, text] : c.links) {
      // The link's folder is made first, because create_symlink does not create parent folders.
      fs::create_directories((temp.path() / link).parent_path());
      fs::create_symlink(text, temp.path() / link);
    }
    const auto names_of = [&temp](const std::string& folder) { return NamesIn(temp.path() / folder); };
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(temp.prefix() + c.target, "{\\rtf1 new}", error)) << error;
    for (const auto& [link, text] : c.links) {
      EXPECT_TRUE(fs::is_symlink(temp.path() / link)) << link;
      EXPECT_EQ(LinkText(temp.path() / link), text);
    }
    EXPECT_EQ(ReadWhole(temp.path() / c.end), "{\\rtf1 new}");
    const std::string end_name = fs::path(c.end).filename().string();
    // The expected listing is the file at the end of the chain plus the older report.rtf and
    // nothing else, so no temporary is left in the folder that was written.
    std::vector<std::string> saved = {"report.rtf"};
    if (end_name != "report.rtf") saved = {end_name, "report.rtf"};
    EXPECT_EQ(names_of("saved"), saved);
  }
}

TEST(ReportFileTarget, LinkLoopIsAnError) {
  TempFolder temp;
  // a and b point at each other, so resolving either never ends and the system reports ELOOP.
  fs::create_symlink("b", temp.path() / "a");
  fs::create_symlink("a", temp.path() / "b");
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(temp.prefix() + "a", "x", error));
  EXPECT_EQ(error, "Too many levels of symbolic links");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"a", "b"}));
}

TEST(ReportFileTarget, HardLinkedFileIsRewrittenInPlace) {
  TempFolder temp;
  // The older content has 26 bytes and the new one 11, so any older bytes left past the new end
  // would show in the read below.
  const std::string target = temp.Write("saved/report.rtf", "an older and longer report");
  fs::create_directories(temp.path() / "elsewhere");
  fs::create_hard_link(target, temp.path() / "elsewhere/same.rtf");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, "{\\rtf1 new}", error)) << error;
  EXPECT_EQ(ReadWhole(temp.path() / "elsewhere/same.rtf"), "{\\rtf1 new}");
  // equivalent shows that both names still share one file, and a count of 2 that no other name
  // appeared or was lost.
  EXPECT_TRUE(fs::equivalent(target, temp.path() / "elsewhere/same.rtf"));
  EXPECT_EQ(fs::hard_link_count(target), 2u);
  EXPECT_EQ(NamesIn(temp.path() / "saved"), (std::vector<std::string>{"report.rtf"}));
}

TEST(ReportFileTarget, ReplacedFileKeepsItsOwnerAndMode) {
  // Only the superuser can give a file to another user with chown.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  TempFolder temp;
  const std::string target = temp.Write("report.rtf", "older");
  ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0) << std::strerror(errno);
  // 0604 gives others read access but the group none, so only a mode carried over from the older
  // file matches.
  fs::permissions(target, fs::perms(0604));
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, "{\\rtf1 new}", error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  // Masking with 07777 keeps the permission and special bits and drops the file type bits.
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadWhole(target), "{\\rtf1 new}");
}

// A link of /proc names an open file by descriptor: the link stays, and the
// file open on that descriptor takes the report after what it holds.
TEST(ReportFileTarget, DescriptorLinksAreWrittenThroughTheirDescriptor) {
  if (!fs::is_directory("/proc/self/fd")) GTEST_SKIP() << "no /proc here";
  TempFolder temp;
  const std::string opened = temp.Write("opened.txt", "before ");
  // O_APPEND makes every write through this descriptor land at the end, so "before " stays and
  // each save follows what is already there.
  const int fd = ::open(opened.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string descriptor_link = "/proc/self/fd/" + std::to_string(fd);
  fs::create_symlink(descriptor_link, temp.path() / "out");
  std::string error;
  // The first save reaches the descriptor through the out link, the second names the /proc link
  // directly; each must add to the file.
  EXPECT_TRUE(WriteFileAtomically(temp.prefix() + "out", "one ", error)) << error;
  EXPECT_TRUE(WriteFileAtomically(descriptor_link, "two", error)) << error;
  ::close(fd);
  EXPECT_TRUE(fs::is_symlink(temp.path() / "out"));
  EXPECT_EQ(LinkText(temp.path() / "out"), descriptor_link);
  // The order of the texts shows that each save was added after what the file already held.
  EXPECT_EQ(ReadWhole(opened), "before one two");
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"opened.txt", "out"}));
}

// --- Stopped by a signal midway ---------------------------------------------

struct StopCase {
  const char* name;
  int signal;
  TemporaryFile temporary;
};

// Lets gtest print a parameter by its case name.
std::ostream& operator<<(std::ostream& os, const StopCase& c) { return os << c.name; }

class StoppedSaveTest : public ::testing::TestWithParam<StopCase> {};

// A child saves a large report; once a megabyte is written it says so and
// waits, and is stopped there. Only the older report remains.
TEST_P(StoppedSaveTest, LeavesOnlyTheOlderFile) {
  const StopCase& c = GetParam();
  TempFolder temp;
  const std::string target = temp.Write("report.rtf", "older");
  // midway carries the child's word that it is midway; nothing is ever written to never, and the
  // child keeps its write end open, so its read blocks until the signal arrives.
  int midway[2];
  int never[2];
  ASSERT_EQ(::pipe(midway), 0);
  ASSERT_EQ(::pipe(never), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves only through _exit, so it never returns into the test framework or runs its
  // exit handlers.
  if (child == 0) {
    DurableFile file;
    std::string error;
    // The codes 3, 4 and 5 mark where the child stopped on its own; any of them fails the
    // WIFSIGNALED check.
    if (!file.Open(target, error, c.temporary)) ::_exit(3);
    // Sixteen pieces of 65,536 bytes make the megabyte written before the child reports.
    for (int i = 0; i < 16; ++i) file.Write(std::string(1 << 16, 'r'));
    char byte = 'm';
    if (::write(midway[1], &byte, 1) != 1) ::_exit(4);
    ::read(never[0], &byte, 1);  // until stopped
    ::_exit(5);
  }
  char byte = 0;
  // The parent signals only after this byte arrives, so the stop always falls after the writes and
  // before any Commit.
  ASSERT_EQ(::read(midway[0], &byte, 1), 1) << "the child did not reach the middle of its save";
  ::kill(child, c.signal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // All four pipe ends are closed only after waitpid, once the child is gone.
  for (const int fd : {midway[0], midway[1], never[0], never[1]}) ::close(fd);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);
  EXPECT_EQ(NamesIn(temp.path()), (std::vector<std::string>{"report.rtf"}));
  EXPECT_EQ(ReadWhole(target), "older");
}

// SIGHUP is checked only with a named temporary file.
INSTANTIATE_TEST_SUITE_P(Cases, StoppedSaveTest,
                         ::testing::Values(StopCase{"InterruptUnnamed", SIGINT, TemporaryFile::kUnnamedWherePossible},
                                           StopCase{"TerminateUnnamed", SIGTERM, TemporaryFile::kUnnamedWherePossible},
                                           StopCase{"InterruptNamed", SIGINT, TemporaryFile::kNamed},
                                           StopCase{"TerminateNamed", SIGTERM, TemporaryFile::kNamed},
                                           StopCase{"HangUpNamed", SIGHUP, TemporaryFile::kNamed}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The checker's -o ---------------------------------------------------------

constexpr unsigned kChildSeconds = 240;

// A folder `root` to check, with the two list files in `lists/` of a second
// folder that also takes the checker's output.
class CheckerSaving : public ::testing::Test {
 protected:
  // The two list files go to io's lists folder, which every Run passes to the checker.
  CheckerSaving() {
    io.Write("lists/rbvol.txt", ",,listed.bmp,,");
    io.Write("lists/3dpatchvol.txt", ",,patched.bmp,,");
  }
  // Every run gets "--lists" with io's lists folder first, runs in root, gives io as its output
  // folder and is bounded by kChildSeconds.
  ChildOutcome Run(std::vector<std::string> args, const ChildLimits& limits = {}) {
    args.insert(args.begin(), {"--lists", io.prefix() + "lists"});
    return RunChild({.program = BRINDLECK_CHECK_EXE,
                     .args = args,
                     .working_folder = root.path().string(),
                     .output_folder = io.path().string(),
                     .limits = limits,
                     .alarm_seconds = kChildSeconds});
  }
  // Whether the checker can be run as an ordinary user here, with the test's
  // folders open to that user.
  bool CanRunAsNobody() {
    // Only the superuser can start the checker as another user.
    if (::geteuid() != 0) return false;
    for (const fs::path& folder : {root.path(), io.path(), io.path() / "lists"}) {
      // 0755 lets the other user enter and read the test's folders.
      fs::permissions(folder, fs::perms(0755));
    }
    // A --version run as that user tests whether starting the checker works at all before a test
    // relies on it.
    return Run({"--version"}, {.as_nobody = true}).status == 0;
  }

  TempFolder root;
  TempFolder io;
};

// --- The checker's -o when the disk refuses ----------------------------------

class SavingTest : public CheckerSaving {
 protected:
  SavingTest() {
    // A model whose report is far larger than the disks below can hold.
    std::string model;
    // The s suffix keeps the leading NUL in each entry, e.g. "\0missing-bitmap-0.bmp"; 4000 such
    // entries give the large model.
    for (int i = 0; i < 4000; ++i) model += "\0missing-bitmap-"s + std::to_string(i) + ".bmp";
    root.Write("BIG.DML", model);
  }
  // The checker saving its report to `target`: it fails, names the target,
  // and leaves the folder as it was.
  void ExpectFailedSave(const std::string& target, const char* reason, const ChildLimits& limits = {}) {
    const fs::path folder = fs::path(target).parent_path();
    const std::vector<std::string> before = NamesIn(folder);
    // A folder target has no older content to compare, so an empty string stands for it.
    const std::string older = fs::is_regular_file(target) ? ReadWhole(target) : std::string();
    const ChildOutcome outcome = Run({"-o", target, "BIG.DML"}, limits);
    EXPECT_EQ(outcome.status, 2);
    // The checker names the target it was given and the system's reason on a single stderr line.
    EXPECT_EQ(outcome.err, "brindleck-check: " + target + ": " + reason + "\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(NamesIn(folder), before);
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(ReadWhole(target), older);
    }
  }
  // The same through WriteFileAtomically, as the window's Save Report uses it.
  void ExpectFailedWrite(const std::string& target, const char* reason) {
    const fs::path folder = fs::path(target).parent_path();
    const std::vector<std::string> before = NamesIn(folder);
    const std::string older = fs::is_regular_file(target) ? ReadWhole(target) : std::string();
    std::string error;
    // 200,000 bytes exceed the whole 64k tmpfs disks used below.
    EXPECT_FALSE(WriteFileAtomically(target, std::string(200'000, 'r'), error));
    EXPECT_EQ(error, reason);
    EXPECT_EQ(NamesIn(folder), before);
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(ReadWhole(target), older);
    }
  }
};

TEST_F(SavingTest, TargetThatIsAFolder) {
  // The target is a folder holding inside.txt, which both failed saves must leave untouched.
  root.Write("saved/report.rtf/inside.txt", "inside");
  ExpectFailedSave(root.prefix() + "saved/report.rtf", "Is a directory");
  ExpectFailedWrite(root.prefix() + "saved/report.rtf", "Is a directory");
  EXPECT_EQ(ReadWhole(root.path() / "saved/report.rtf/inside.txt"), "inside");
}

TEST_F(SavingTest, FileSizeLimitReachedWhileWriting) {
  root.Write("saved/report.rtf", "an older report");
  // The child's file size limit of 4096 bytes is reached while the large report is being written.
  ExpectFailedSave(root.prefix() + "saved/report.rtf", "File too large", {.file_size = 4096});
}

TEST_F(SavingTest, FullDisk) {
  const std::string disk = root.MakeFolder("disk");
  const TmpfsMount mount(disk, "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  root.Write("disk/report.rtf", "an older report");
  // 40,000 bytes of filler leave under 25,536 of the 65,536-byte disk, far below the report and
  // the 200,000-byte write.
  root.Write("disk/filler", std::string(40'000, 'f'));
  ExpectFailedSave(disk + "/report.rtf", "No space left on device");
  ExpectFailedWrite(disk + "/report.rtf", "No space left on device");
  ExpectFailedWrite(disk + "/new.rtf", "No space left on device");
}

TEST_F(SavingTest, ReadOnlyDisk) {
  const std::string disk = root.MakeFolder("disk");
  const TmpfsMount mount(disk, "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  root.Write("disk/report.rtf", "an older report");
  // The disk is made read-only only after the older report has been written to it.
  ASSERT_TRUE(mount.MakeReadOnly()) << std::strerror(errno);
  ExpectFailedSave(disk + "/report.rtf", "Read-only file system");
  ExpectFailedWrite(disk + "/report.rtf", "Read-only file system");
  ExpectFailedWrite(disk + "/new.rtf", "Read-only file system");
}

TEST_F(SavingTest, FolderWithoutWritePermission) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "the checker cannot be run as user " << kNobody << " here";
  root.Write("saved/report.rtf", "an older report");
  ExpectFailedSave(root.prefix() + "saved/report.rtf", "Permission denied", {.as_nobody = true});
}


// --- The checker's -o: links, standard output and the run's own inputs -------

class OutputTargetTest : public CheckerSaving {
 protected:
  OutputTargetTest() {
    // The NUL-separated model names good.bmp, written below, listed.bmp, named only in the rbvol
    // list, and gone.bmp, which is nowhere.
    root.Write("M.DML", "\0good.bmp\0listed.bmp\0gone.bmp"s);
    root.Write("good.bmp", MakeBmp(4, 4));
    // "-o -" sends the report to standard output; rtf_ is that report, against which saved files
    // are compared.
    rtf_ = Run({"-o", "-", "M.DML"}).out;
  }
  std::string rtf_;  // what the run writes as its report
};

TEST_F(OutputTargetTest, LinksStayLinks) {
  ASSERT_EQ(rtf_.substr(0, 6), "{\\rtf1");
  root.Write("saved/report.rtf", "older");
  fs::create_symlink("saved/report.rtf", root.path() / "out.rtf");
  const ChildOutcome outcome = Run({"-o", "out.rtf", "M.DML"});
  // Status 1 is what this model's run ends with when its report was saved, unlike the 2 of a
  // refused save.
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_TRUE(fs::is_symlink(root.path() / "out.rtf"));
  EXPECT_EQ(ReadWhole(root.path() / "saved/report.rtf"), rtf_);
  EXPECT_EQ(NamesIn(root.path() / "saved"), (std::vector<std::string>{"report.rtf"}));
}

// As with -o /dev/stdout while standard output goes to a file: the link
// stays a link and the file takes the report, as with "-o -".
TEST_F(OutputTargetTest, TargetThatIsStandardOutputTakesTheReportAsDash) {
  if (!fs::is_directory("/proc/self/fd")) GTEST_SKIP() << "no /proc here";
  fs::create_symlink("/proc/self/fd/1", root.path() / "stdout-link");
  // Both a link to descriptor 1 and the /proc path itself must be treated as standard output.
  for (const char* target : {"stdout-link", "/proc/self/fd/1"}) {
    SCOPED_TRACE(target);
    const ChildOutcome outcome = Run({"-o", target, "M.DML"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.out, rtf_);
    EXPECT_TRUE(fs::is_symlink(root.path() / "stdout-link"));
    EXPECT_EQ(LinkText(root.path() / "stdout-link"), "/proc/self/fd/1");
  }
}

TEST_F(OutputTargetTest, NeverOverAnInputOfTheRun) {
  fs::create_symlink("M.DML", root.path() / "link-to-model");
  // same-as-bitmap.rtf shares one file with good.bmp under an .rtf name, so only the file's
  // identity shows it is an input.
  fs::create_hard_link(root.path() / "good.bmp", root.path() / "same-as-bitmap.rtf");
  const struct {
    const char* name;
    std::string target;
    std::vector<std::string> args;
  } cases[] = {
      {"the model", "M.DML", {"M.DML"}},
      {"a link to the model", "link-to-model", {"M.DML"}},
      {"a bitmap's other name", "same-as-bitmap.rtf", {"M.DML"}},
      {"a list file", io.prefix() + "lists/rbvol.txt", {"M.DML"}},
      {"a model of a tree", "M.DML", {"--tree", "."}},
  };
  // The three inputs' contents are kept to show that no refused run changed them.
  const std::string model = ReadWhole(root.path() / "M.DML");
  const std::string bitmap = ReadWhole(root.path() / "good.bmp");
  const std::string list = ReadWhole(io.path() / "lists/rbvol.txt");
  // Every output that writes a file is guarded alike.
  for (const char* option : {"-o", "--json", "--junit", "--markdown"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(option) + ", " + c.name);
      // The option and its target come before the case's own arguments.
      std::vector<std::string> args = {option, c.target};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const ChildOutcome outcome = Run(args);
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, "brindleck-check: " + c.target + ": is an input of this run; not overwritten\n");
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(ReadWhole(root.path() / "M.DML"), model);
      EXPECT_EQ(ReadWhole(root.path() / "good.bmp"), bitmap);
      EXPECT_EQ(ReadWhole(io.path() / "lists/rbvol.txt"), list);
      EXPECT_TRUE(fs::is_symlink(root.path() / "link-to-model"));
    }
  }
  // A file of the folder that the run does not read is no input.
  root.Write("other.txt", "older");
  // Status 1 shows that the report was saved over a file the run does not read.
  EXPECT_EQ(Run({"-o", "other.txt", "M.DML"}).status, 1);
  EXPECT_EQ(ReadWhole(root.path() / "other.txt"), rtf_);
}

// Two outputs on one target would overwrite or splice into each other:
// refused before the run, however the paths spell it.
TEST_F(OutputTargetTest, TwoOutputsOnOneTargetAreRefusedNamingBoth) {
  if (!fs::is_directory("/proc/self/fd")) GTEST_SKIP() << "no /proc here";
  root.Write("out.txt", "older");
  fs::create_symlink("out.txt", root.path() / "link-to-out");
  fs::create_hard_link(root.path() / "out.txt", root.path() / "other-name.txt");
  // The messages name the two options in their own fixed order, not in the order they were given,
  // e.g. --junit given first but named second.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"one name twice", {"--json=out.txt", "-o", "out.txt"},
       "-o out.txt and --json=out.txt name the same file"},
      {"a link and a hard link", {"--junit=link-to-out", "--markdown=other-name.txt"},
       "--junit=link-to-out and --markdown=other-name.txt name the same file"},
      {"a file not there yet, spelled two ways", {"--junit=new.xml", "--json=./new.xml"},
       "--json=./new.xml and --junit=new.xml name the same file"},
      {"JSON and RTF to standard output", {"--json=-", "-o", "/dev/stdout"},
       "-o /dev/stdout and --json=- both write to standard output"},
      {"through /proc", {"--json=/proc/self/fd/1", "-o", "-"},
       "-o - and --json=/proc/self/fd/1 both write to standard output"},
      {"beside the text", {"--markdown=/dev/stdout"},
       "--markdown=/dev/stdout and the text report both write to standard output"},
      {"beside --github", {"--github", "--junit=-"},
       "--junit=- and --github both write to standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("M.DML");
    const ChildOutcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "brindleck-check: " + c.err + "; nothing written\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(ReadWhole(root.path() / "out.txt"), "older");
    // new.xml never appears, so nothing is created when the outputs are refused.
    EXPECT_FALSE(fs::exists(root.path() / "new.xml"));
  }
}

// A run puts all its files in place or none: one that cannot be written
// leaves the others as they were.
TEST_F(OutputTargetTest, NoFileIsPutInPlaceWhenAnotherFails) {
  root.MakeFolder("a-folder");
  for (const char* option : {"--json", "--junit", "--markdown"}) {
    SCOPED_TRACE(option);
    root.Write("out.txt", "older");
    // The -o target is a folder, so it fails while the other output aimed at out.txt would
    // succeed.
    const ChildOutcome outcome = Run({std::string(option) + "=out.txt", "-o", "a-folder", "M.DML"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "brindleck-check: a-folder: Is a directory\n");
    EXPECT_EQ(ReadWhole(root.path() / "out.txt"), "older");
    // The listing shows out.txt kept and no temporary of either output left in the folder.
    EXPECT_EQ(NamesIn(root.path()), (std::vector<std::string>{"M.DML", "a-folder", "good.bmp", "out.txt"}));
  }
}
}  // namespace
