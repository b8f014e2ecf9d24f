// The file-system layer's own parts: the descriptor holder, the path
// functions and the questions the programs ask of the machine.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_descriptor.h"
#include "platform/file_path.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// --- FileDescriptor -----------------------------------------------------------

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Opens /dev/null read-only and close-on-exec, so each test gets a real descriptor whose state
// IsOpen can probe; a negative result means the open failed.
int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// A descriptor moved by construction is closed exactly once, by whichever holder still owns it
// when its scope ends; move assignment closes the target's old descriptor first, and Close on an
// empty holder still reports success.
TEST(FileDescriptor, ClosesOnceWhereverItEnds) {
  const int raw = OpenNull();
  ASSERT_GE(raw, 0);
  {
    FileDescriptor held(raw);
    EXPECT_TRUE(held.valid());
    EXPECT_EQ(held.get(), raw);
    // The move empties `held`, so only `moved` closes `raw` at the end of the block; if both owned
    // it, the number would be closed twice.
    FileDescriptor moved(std::move(held));
    EXPECT_FALSE(held.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(moved.get(), raw);
    EXPECT_TRUE(IsOpen(raw));
  }
  // IsOpen asks F_GETFD, which fails once the number is no longer a live descriptor; nothing opens
  // a file between the scope's end and this check, so the number cannot have been handed out
  // again.
  EXPECT_FALSE(IsOpen(raw));

  FileDescriptor first(OpenNull());
  FileDescriptor second(OpenNull());
  // The raw numbers are saved before the move, because afterwards `first` is empty and `second`
  // holds what was `first`'s number.
  const int first_raw = first.get();
  const int second_raw = second.get();
  second = std::move(first);  // the old descriptor of `second` closes
  EXPECT_FALSE(IsOpen(second_raw));
  EXPECT_EQ(second.get(), first_raw);
  // Close returns true when the close succeeded, and the held number is gone afterwards.
  EXPECT_TRUE(second.Close());
  EXPECT_FALSE(IsOpen(first_raw));
  EXPECT_TRUE(second.Close());  // nothing left to close
}

TEST(FileDescriptor, ReleaseGivesItUpOpen) {
  int raw = -1;
  {
    FileDescriptor held(OpenNull());
    // release hands back the number without closing it and leaves the holder empty, so the caller
    // owns it from here on; hence the explicit close at the end of the test.
    raw = held.release();
    EXPECT_FALSE(held.valid());
  }
  EXPECT_TRUE(IsOpen(raw));
  ::close(raw);
}

// --- Paths --------------------------------------------------------------------

struct SplitCase {
  // One SplitPath case: the name given to the test, the input path and the folder and base name it
  // must split into.
  const char* name;
  const char* path;
  const char* folder;
  const char* base;
};

std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.name; }

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

// SplitPath's folder keeps its trailing slash, so appending the name to it gives back the input
// byte for byte, even for the empty path, the root and doubled slashes.
TEST_P(SplitPathTest, FolderKeepsItsSlashAndJoinsBack) {
  const SplitCase& c = GetParam();
  const PathParts parts = SplitPath(c.path);
  EXPECT_EQ(parts.folder, c.folder);
  EXPECT_EQ(parts.name, c.base);
  EXPECT_EQ(parts.folder + parts.name, c.path);
}

// The last lambda turns each case's name into its test name. OddBytes shows that bytes above
// ASCII, newlines, spaces and backslashes are kept as they are; only '/' splits.
INSTANTIATE_TEST_SUITE_P(Cases, SplitPathTest,
                         ::testing::Values(SplitCase{"BareName", "m.dml", "", "m.dml"},
                                           SplitCase{"Empty", "", "", ""},
                                           SplitCase{"Relative", "a/b/m.dml", "a/b/", "m.dml"},
                                           SplitCase{"Absolute", "/a/m.dml", "/a/", "m.dml"},
                                           SplitCase{"InTheRoot", "/m.dml", "/", "m.dml"},
                                           SplitCase{"TheRoot", "/", "/", ""},
                                           SplitCase{"EndsInSlash", "a/b/", "a/b/", ""},
                                           SplitCase{"DoubledSlash", "a//m", "a//", "m"},
                                           SplitCase{"OddBytes", "f\xe9\n/ x\\y", "f\xe9\n/", " x\\y"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct JoinCase {
  const char* name;
  const char* folder;
  const char* base;
  const char* join_path;         // JoinPath: "" is the current folder
  const char* join_folder_path;  // JoinFolderPath: "" is the root
};

std::ostream& operator<<(std::ostream& os, const JoinCase& c) { return os << c.name; }

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

// The two joins differ only for an empty folder: JoinPath leaves the name relative ("" and
// "rbvol.txt" give "rbvol.txt"), JoinFolderPath puts it in the root ("/rbvol.txt"). A folder
// ending in a slash gets no second one, and an empty name leaves the folder with one slash ("a"
// gives "a/").
TEST_P(JoinTest, OneSlashBetweenFolderAndName) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(JoinPath(c.folder, c.base), c.join_path);
  EXPECT_EQ(JoinFolderPath(c.folder, c.base), c.join_folder_path);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinTest,
                         ::testing::Values(JoinCase{"EmptyFolder", "", "rbvol.txt", "rbvol.txt", "/rbvol.txt"},
                                           JoinCase{"Root", "/", "x", "/x", "/x"},
                                           JoinCase{"NoSlash", "lists", "x", "lists/x", "lists/x"},
                                           JoinCase{"WithSlash", "lists/", "x", "lists/x", "lists/x"},
                                           JoinCase{"Absolute", "/a/b", "x", "/a/b/x", "/a/b/x"},
                                           JoinCase{"EmptyName", "a", "", "a/", "a/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// FolderPrefix maps empty to "/" and adds a slash only where one is missing; TrimTrailingSlashes
// drops every trailing slash, so "/" and "///" become empty; ParentFolder drops the last name,
// giving "/" for a file in the root and "." for a bare name.
TEST(FilePath, FolderFormsConvert) {
  EXPECT_EQ(FolderPrefix(""), "/");
  EXPECT_EQ(FolderPrefix("/a"), "/a/");
  EXPECT_EQ(FolderPrefix("a/"), "a/");
  EXPECT_EQ(TrimTrailingSlashes("/"), "");
  EXPECT_EQ(TrimTrailingSlashes("///"), "");
  EXPECT_EQ(TrimTrailingSlashes("a/b//"), "a/b");
  EXPECT_EQ(TrimTrailingSlashes("a"), "a");
  EXPECT_EQ(ParentFolder("/usr/bin/brindleck-check"), "/usr/bin");
  EXPECT_EQ(ParentFolder("/brindleck-check"), "/");
  EXPECT_EQ(ParentFolder("bin/brindleck-check"), "bin");
  EXPECT_EQ(ParentFolder("brindleck-check"), ".");
}

// FolderAbove works on slash-ended folder forms and never resolves "..": "a/" gives the empty
// current folder, the empty folder and "../" gain a "../", and "./" becomes "./../". Only the root
// has nothing above it, so its answer is nullopt.
TEST(FilePath, FolderAboveAFolder) {
  const struct {
    const char* folder;
    std::optional<std::string> parent;
  } parents[] = {
      {"a/b/", "a/"}, {"a/", ""}, {"", "../"}, {"/", std::nullopt}, {"/a/", "/"}, {"../", "../../"}, {"./", "./../"},
  };
  for (const auto& c : parents) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(FolderAbove(c.folder), c.parent);
  }
}

// --- Questions to the machine -------------------------------------------------

TEST(ErrorUnlessFolder, GivesTheReasonAFolderCannotBeUsed) {
  TempFolder temp;
  temp.Write("file", "x");
  // A symlink's target is taken relative to the link's own folder: "link-to-file" points at "file"
  // and "link-to-folder" at the temp folder itself, so the checks below show that
  // ErrorUnlessFolder follows links.
  ASSERT_EQ(::symlink("file", (temp.prefix() + "link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink(".", (temp.prefix() + "link-to-folder").c_str()), 0);
  // 0 means the path can be used as a folder; any other answer is the errno that explains why not.
  EXPECT_EQ(ErrorUnlessFolder(temp.path().string()), 0);
  EXPECT_EQ(ErrorUnlessFolder(temp.prefix() + "link-to-folder"), 0);
  EXPECT_EQ(ErrorUnlessFolder(temp.prefix() + "file"), ENOTDIR);
  EXPECT_EQ(ErrorUnlessFolder(temp.prefix() + "link-to-file"), ENOTDIR);
  EXPECT_EQ(ErrorUnlessFolder(temp.prefix() + "missing"), ENOENT);
  // A path below a regular file fails with ENOTDIR rather than ENOENT, since a component on the
  // way is not a folder.
  EXPECT_EQ(ErrorUnlessFolder(temp.prefix() + "file/below"), ENOTDIR);
}


// Runs `body` in a forked child, which may change its own limits and
// descriptors; the child's exit status, 0 when every check in it held.
int InChild(const std::function<int()>& body) {
  // fork copies the test process, so the body can change the child's limits and descriptors
  // without touching the parent's.
  const pid_t child = ::fork();
  // _exit ends the child with the body's result without running atexit handlers or flushing stdio
  // buffers it shares with the parent.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal reports 100 plus the signal number, which keeps it apart from the
  // small numbers the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Out of descriptors, the file's answer is not the file's: the file system
// remembers the first such failure and its path. A missing file is not one.
TEST(PosixFileSystemTest, RemembersTheFirstResourceFailureWithItsPath) {
  TempFolder temp;
  const std::string bitmap = temp.Write("a.bmp", MakeBmp(4, 4));
  // The `s` suffix makes a std::string that keeps the leading NUL byte; a plain literal would end
  // at it and write an empty file.
  const std::string model = temp.Write("b.dml", "\0a.bmp"s);
  EXPECT_EQ(InChild([&] {
              PosixFileSystem disk;
              // With descriptors to spare, a missing file, a missing whole file and a missing
              // folder all fail, and none of them may be kept as a resource failure.
              if (disk.ReadHeader(temp.prefix() + "missing.bmp", 54) || disk.ReadWholeFile(temp.prefix() + "x").ok() ||
                  disk.ListFolder(temp.prefix() + "gone") || disk.TakeResourceFailure()) {
                return 1;
              }
              // The lowest free descriptor becomes the soft limit: no open can
              // succeed. It is put back before anything else runs, as the
              // sanitizers' own checks need descriptors too.
              rlimit old_limit{};
              ::getrlimit(RLIMIT_NOFILE, &old_limit);
              // Opening and closing /dev/null finds the lowest free number; with the soft limit
              // set to it, every new descriptor would need a number at or above the limit, so each
              // open fails with EMFILE.
              const int lowest_free = ::open("/dev/null", O_RDONLY);
              ::close(lowest_free);
              const rlimit limit{static_cast<rlim_t>(lowest_free), old_limit.rlim_max};
              if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
              // All three reads must fail under the limit; each is stored before the limit is put
              // back, so the restore runs before any check.
              const bool header = disk.ReadHeader(bitmap, 54).has_value();
              const bool whole = disk.ReadWholeFile(model).ok();
              const bool listed = disk.ListFolder(temp.path().string()).has_value();
              ::setrlimit(RLIMIT_NOFILE, &old_limit);
              if (header || whole || listed) return 3;
              const auto failure = disk.TakeResourceFailure();
              if (!failure) return 4;
              // Only the first failure is kept: the bitmap was read first, so its path and EMFILE
              // must be reported, not the model's or the folder's.
              if (failure->path != bitmap || failure->error != EMFILE) return 5;
              return 0;
            }),
            0);
}

// Files of a folder just listed are opened relative to the folder's open
// descriptor: every answer stays what the whole path gives, for folders whose
// names end alike or nest, for the folder's own entries of every kind, and
// for folders that were listed and then pushed out by others.
TEST(PosixFileSystemTest, FilesOfListedFoldersAnswerAsTheirPathsDo) {
  TempFolder temp;
  // The same names in each folder, each of another kind or size.
  int width = 4;
  for (const char* folder : {"a/", "ba/", "a/a/"}) {
    const std::string f = folder;
    // The short file holds "BM" followed by the folder's name, so its header differs between
    // folders too.
    temp.Write(f + "short.bmp", "BM" + f);
    temp.Write(f + "image.bmp", MakeBmp(width, 4));
    width += 4;
    fs::create_symlink("image.bmp", temp.path() / folder / "link.bmp");
    fs::create_symlink("gone.bmp", temp.path() / folder / "broken.bmp");
    // In "ba/" sub.bmp is a file and pipe.bmp a folder; in the other two folders it is the other
    // way round, so a name answered from the wrong folder gives the wrong kind.
    if (f == "ba/") {
      temp.Write(f + "sub.bmp", "BM");
      temp.MakeFolder(f + "pipe.bmp");
    } else {
      temp.MakeFolder(f + "sub.bmp");
      ASSERT_EQ(::mkfifo((temp.prefix() + f + "pipe.bmp").c_str(), 0600), 0);
    }
  }
  // Every answer the file system gives for one path; operator== compares the header-and-size pair
  // field by field and treats two empty pairs as equal.
  struct Answers {
    std::optional<std::string> header;
    std::optional<int64_t> size;
    std::optional<FileSystem::HeaderAndSize> both;
    EntryKind kind;
    bool opened;
    bool operator==(const Answers& other) const {
      return header == other.header && size == other.size && both.has_value() == other.both.has_value() &&
             (!both || (both->bytes == other.both->bytes && both->size == other.both->size)) &&
             kind == other.kind && opened == other.opened;
    }
  };
  const auto ask = [](PosixFileSystem& disk, const std::string& path) {
    // The error set by OpenRegularFile is not compared; only whether a file came back is.
    int error = 0;
    return Answers{disk.ReadHeader(path, 54), disk.FileSize(path), disk.ReadHeaderAndSize(path, 54),
                   disk.KindOf(path), disk.OpenRegularFile(path, error) != nullptr};
  };
  // Folders are listed in an order that comes back to each after others, the temp folder itself
  // ("") among them, so a folder pushed out of those held open is listed again.
  const std::vector<std::string> listed_in_turn = {"ba/", "a/a/", "a/", "", "ba/", "a/", "a/a/", "ba/", "a/"};
  for (const char* folder : {"a/", "ba/", "a/a/"}) {
    // none.bmp exists in no folder, so the answers for a missing file must also match the plain
    // path's.
    for (const char* name : {"short.bmp", "image.bmp", "sub.bmp", "link.bmp", "broken.bmp", "pipe.bmp", "none.bmp"}) {
      const std::string path = temp.prefix() + folder + name;
      SCOPED_TRACE(path);
      // A fresh file system that never lists anything gives the answers the whole path gives,
      // which each step of the listing run must equal.
      PosixFileSystem plain;
      const Answers expected = ask(plain, path);
      PosixFileSystem listing;
      for (const std::string& other : listed_in_turn) {
        ASSERT_TRUE(listing.ListFolderToRead(temp.prefix() + other));
        EXPECT_TRUE(ask(listing, path) == expected) << "after listing " << other;
      }
    }
  }
  PosixFileSystem disk;
  // The first 54 bytes of the smallest image and its full size, read through one call.
  const auto image = disk.ReadHeaderAndSize(temp.prefix() + "a/image.bmp", 54);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bytes, MakeBmp(4, 4).substr(0, 54));
  EXPECT_EQ(image->size, static_cast<int64_t>(MakeBmp(4, 4).size()));
}

// Only a folder listed to be read stays open, only until it is released,
// and never more than a few: a folder merely listed (the window's folder
// list) or done with holds nothing open that would keep its disk busy.
TEST(PosixFileSystemTest, FoldersStayOpenOnlyWhileTheCheckReadsThem) {
  // Counts the entries of /proc/self/fd; every call counts the same extra descriptors of its own,
  // so only the differences between counts are compared.
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  TempFolder temp;
  std::vector<std::string> folders;
  // Each folder's path is given a trailing slash, the form ListFolderToRead takes below.
  for (int i = 0; i < 12; ++i) folders.push_back(temp.MakeFolder("f" + std::to_string(i)) + "/");
  PosixFileSystem disk;
  const auto before = open_descriptors();
  // A plain listing leaves no descriptor open once it returns.
  ASSERT_TRUE(disk.ListFolder(folders[0]));
  EXPECT_EQ(open_descriptors(), before);
  // Listing to read keeps exactly one descriptor for the folder until ReleaseFolder.
  ASSERT_TRUE(disk.ListFolderToRead(folders[0]));
  EXPECT_EQ(open_descriptors(), before + 1);
  disk.ReleaseFolder(folders[0]);
  EXPECT_EQ(open_descriptors(), before);
  // Released by the path without its slash as well.
  ASSERT_TRUE(disk.ListFolderToRead(folders[1]));
  disk.ReleaseFolder(folders[1].substr(0, folders[1].size() - 1));
  EXPECT_EQ(open_descriptors(), before);
  // With twelve folders listed to read, some stay open but at most eight more than before, so
  // older ones are closed as newer ones are listed; releasing all of them brings the count back to
  // the start.
  for (const std::string& folder : folders) ASSERT_TRUE(disk.ListFolderToRead(folder));
  EXPECT_GT(open_descriptors(), before);
  EXPECT_LE(open_descriptors(), before + 8);
  for (const std::string& folder : folders) disk.ReleaseFolder(folder);
  EXPECT_EQ(open_descriptors(), before);
}

TEST(PosixFileSystemTest, WatchedInputsAreKnownByIdentity) {
  TempFolder temp;
  const std::string model = temp.Write("m.dml", "x");
  const std::string other = temp.Write("other", "y");
  // The hard link "same" shares the model's identity, so watching "same" also watches the model.
  fs::create_hard_link(model, temp.path() / "same");
  PosixFileSystem disk;
  disk.WatchInput(*IdentityOfFile(temp.prefix() + "same"));
  disk.WatchInput(*IdentityOfFile(other));
  // OpenedForReading reports only a watched identity that was actually read; watching alone does
  // not count.
  EXPECT_FALSE(disk.OpenedForReading(*IdentityOfFile(model)));
  EXPECT_TRUE(disk.ReadWholeFile(model).ok());
  EXPECT_TRUE(disk.OpenedForReading(*IdentityOfFile(model)));
  EXPECT_FALSE(disk.OpenedForReading(*IdentityOfFile(other)));  // watched, never read

  PosixFileSystem all;
  // WatchAllInputs watches every file without naming any; the model was never read by this file
  // system, so it stays false.
  all.WatchAllInputs();
  EXPECT_TRUE(all.ReadHeader(other, 1));
  EXPECT_TRUE(all.OpenedForReading(*IdentityOfFile(other)));
  EXPECT_FALSE(all.OpenedForReading(*IdentityOfFile(model)));
}

// A disk whose open files count the bytes they give, and whose sizes may
// be told short, as of a file that grows after it was looked at.
class CountingDisk final : public PassThroughFileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    // Each regular file the pass-through opens is wrapped so its reads add to bytes_read; a failed
    // open returns nullptr unwrapped, with the error left as the inner call set it.
    auto file = PassThroughFileSystem::OpenRegularFile(path, error);
    if (!file) return nullptr;
    return std::make_unique<Counted>(std::move(file), bytes_read);
  }
  std::optional<int64_t> FileSize(const std::string& path) override {
    // A set told_size replaces the real size, as of a file that has grown since its size was
    // taken.
    return told_size ? told_size : PassThroughFileSystem::FileSize(path);
  }
  uint64_t bytes_read = 0;
  std::optional<int64_t> told_size;

 private:
  class Counted final : public OpenFile {
   public:
    // count_ refers to the disk's bytes_read, so a Counted file must not outlive the CountingDisk
    // that made it.
    Counted(std::unique_ptr<OpenFile> file, uint64_t& count) : file_(std::move(file)), count_(count) {}
    std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t count) override {
      const auto got = file_->ReadAt(offset, buffer, count);
      // Only successful reads add their byte count; a failed read leaves the count as it was.
      if (got) count_ += *got;
      return got;
    }

   private:
    std::unique_ptr<OpenFile> file_;
    uint64_t& count_;
  };
};

// A bounded read holds a file up to its bound whole and refuses a larger
// one unread, or read no further than a piece past the bound where its
// size was told short.
TEST(BoundedRead, RefusesAFileLargerThanItsBoundWithoutReadingIt) {
  TempFolder temp;
  const struct {
    const char* name;
    std::string bytes;
    int error;
  } cases[] = {
      {"empty", "", 0},
      {"below the bound", "abc", 0},
      {"at the bound", "abcd", 0},
      {"a byte past", "abcde", kFileTooLargeError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingDisk disk;
    // With a bound of 4, files of 0 to 4 bytes are read whole; the 5-byte file is refused with
    // kFileTooLargeError, and a bytes_read of 0 shows that it was refused before any byte was
    // read.
    const FileRead read = disk.ReadWholeFileUpTo(temp.Write("file", c.bytes), 4);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.bytes, c.error == 0 ? c.bytes : "");
    EXPECT_EQ(disk.bytes_read, c.error == 0 ? c.bytes.size() : 0U);
  }
  CountingDisk disk;
  // A missing file reports ENOENT, not the too-large error.
  EXPECT_EQ(disk.ReadWholeFileUpTo(temp.prefix() + "missing", 4).error, ENOENT);
  EXPECT_EQ(ErrorText(kFileTooLargeError), "File too large to read");

  const std::string sparse = temp.Write("sparse", "BM");
  // truncate extends the file to 3 GiB without writing data, so only its size is large; where the
  // file system refuses, the rest of the test is skipped.
  if (::truncate(sparse.c_str(), off_t{3} << 30) != 0) GTEST_SKIP() << "no 3 GiB file can be made here";
  const size_t bound = size_t{1} << 20;
  // A size above the 1 MiB bound is refused from the size alone: still no byte read.
  EXPECT_EQ(disk.ReadWholeFileUpTo(sparse, bound).error, kFileTooLargeError);
  EXPECT_EQ(disk.bytes_read, 0U);
  // With its size told as 2, the file is read, the read passes the bound and stops within 64 KiB
  // past it, and the result carries no bytes, only the too-large error.
  disk.told_size = 2;
  const FileRead grown = disk.ReadWholeFileUpTo(sparse, bound);
  EXPECT_EQ(grown.error, kFileTooLargeError);
  EXPECT_TRUE(grown.bytes.empty());
  EXPECT_GT(disk.bytes_read, bound);
  EXPECT_LE(disk.bytes_read, bound + (size_t{64} << 10));
}

// The mend's writes: none replaces what it must not, none follows a link at
// the name it creates, and every one is relative to a folder held open.
TEST(PosixFileSystemTest, WritesCreateOnlyWhereNothingIsAndFollowNoLink) {
  TempFolder folder;
  // This `fs` is the file system and hides the namespace alias inside the test, which is why
  // std::filesystem is spelled out below.
  PosixFileSystem fs;
  const std::string outside = folder.prefix() + "outside";
  // "link" dangles towards "outside", which no write below may bring into being.
  std::filesystem::create_symlink(outside, folder.prefix() + "link");
  int error = 0;
  // OpenFolderNoLinks takes only a resolved path, since a relative path or a link on the way is
  // refused; ResolvedPath supplies the canonical one.
  const auto at = fs.OpenFolderNoLinks(*fs.ResolvedPath(folder.path().string()), error);
  ASSERT_TRUE(at) << ErrorText(error);

  // Each write returns 0 or an errno; with no model status, CreateFile makes the file with default
  // permissions.
  EXPECT_EQ(at->CreateFile("a", "one", nullptr), 0);
  EXPECT_EQ(at->CreateFile("a", "two", nullptr), EEXIST);
  EXPECT_EQ(at->CreateFile("link", "through", nullptr), EEXIST);  // a dangling link is something
  EXPECT_FALSE(std::filesystem::exists(outside));
  // Appending adds to the end of the existing file: "one" becomes "one+".
  EXPECT_EQ(at->AppendToFile("a", "+", true), 0);
  EXPECT_EQ(ReadWhole(folder.prefix() + "a"), "one+");
  // Appending at a link fails with ELOOP instead of following it.
  EXPECT_EQ(at->AppendToFile("link", "+", false), ELOOP);
  EXPECT_FALSE(std::filesystem::exists(outside));
  // Link gives the file a second name, "b", so the content survives when "a" is replaced below.
  EXPECT_EQ(at->Link("a", "b"), 0);
  EXPECT_EQ(at->Link("a", "b"), EEXIST);
  EXPECT_EQ(at->CreateFile("c", "new", nullptr), 0);
  // Rename puts c's file at the name "a"; "b" still names the old file, so it still reads "one+".
  EXPECT_EQ(at->Rename("c", "a"), 0);
  EXPECT_EQ(ReadWhole(folder.prefix() + "a"), "new");
  EXPECT_EQ(ReadWhole(folder.prefix() + "b"), "one+");
  EXPECT_EQ(at->Remove("b"), 0);
  EXPECT_EQ(at->Remove("b"), ENOENT);
  EXPECT_EQ(at->MakeFolder("d"), 0);
  EXPECT_EQ(at->MakeFolder("d"), EEXIST);
  // Remove refuses a folder with EISDIR; it removes only non-folders here.
  EXPECT_EQ(at->Remove("d"), EISDIR);
  EXPECT_EQ(at->Sync(), 0);
  // Names are single names of the folder.
  for (const char* name : {"", ".", "..", "d/x", "../a"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(at->CreateFile(name, "x", nullptr), EINVAL);
    EXPECT_EQ(at->Remove(name), EINVAL);
  }

  // StatusOf does not follow a link at the name, so "link" reports kLink.
  EXPECT_EQ(at->StatusOf("link", error)->kind, NameStatus::Kind::kLink);
  EXPECT_EQ(at->StatusOf("a", error)->kind, NameStatus::Kind::kRegular);
  EXPECT_EQ(at->StatusOf("d", error)->kind, NameStatus::Kind::kFolder);
  // A missing name gives no status and sets the error to ENOENT.
  EXPECT_FALSE(at->StatusOf("none", error));
  EXPECT_EQ(error, ENOENT);
  // ResolvedPath follows links, so the dangling one resolves to nothing, while "d/../a" resolves
  // through "d" to the canonical path of "a".
  EXPECT_EQ(fs.ResolvedPath(folder.prefix() + "link"), std::nullopt);  // it leads nowhere
  EXPECT_EQ(fs.ResolvedPath(folder.prefix() + "d/../a"), std::filesystem::canonical(folder.prefix() + "a").string());
}

// A folder is reached from "/" one name at a time, and a link anywhere on
// the way, or at its own name, stops it: what was resolved is what is held.
TEST(PosixFileSystemTest, FoldersAreOpenedWithoutFollowingALink) {
  TempFolder folder;
  PosixFileSystem fs;
  // The cases start from the resolved temp path, so no link lies on the way to it.
  const std::string root = *fs.ResolvedPath(folder.path().string());
  folder.MakeFolder("real/inner");
  // "linked" is a folder link next to "real", and "to-inner" a link inside "real" to its
  // subfolder.
  std::filesystem::create_directory_symlink(root + "/real", root + "/linked");
  std::filesystem::create_symlink(root + "/real/inner", root + "/real/to-inner");
  const struct {
    const char* name;
    std::string path;
    int error;  // 0: opened
  } cases[] = {
      {"the tree", root, 0},
      {"a folder below it", root + "/real/inner", 0},
      {"the root of all", "/", 0},
      {"a link at its end", root + "/linked", ENOTDIR},
      {"a link on the way", root + "/linked/inner", ENOTDIR},
      {"a relative path", "real", EINVAL},
      {"a way up", root + "/real/../real", EINVAL},
      {"a missing folder", root + "/none", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The error starts at -1, so an open that succeeds must set it to 0 rather than leave it.
    int error = -1;
    const auto opened = fs.OpenFolderNoLinks(c.path, error);
    EXPECT_EQ(opened != nullptr, c.error == 0);
    EXPECT_EQ(error, c.error) << ErrorText(error);
  }
  int error = 0;
  const auto real = fs.OpenFolderNoLinks(root + "/real", error);
  ASSERT_TRUE(real);
  // OpenFolder opens one name below a held folder, and a link at that name is refused with ENOTDIR
  // just as on the way from "/".
  EXPECT_TRUE(real->OpenFolder("inner", error));
  EXPECT_FALSE(real->OpenFolder("to-inner", error));
  EXPECT_EQ(error, ENOTDIR);
  // path() gives the path the folder was opened by.
  EXPECT_EQ(real->path(), root + "/real");
}

// A file is read whole up to a limit, never through a link; a file made
// like another keeps its permissions.
TEST(PosixFileSystemTest, ReadsUpToALimitAndMakesFilesLikeOthers) {
  TempFolder folder;
  PosixFileSystem fs;
  // The umask is fixed at 022 for the test, so a file made with default permissions comes out as
  // 0644.
  const ScopedUmask umask(022);
  folder.Write("ten", "0123456789");
  std::filesystem::create_symlink(folder.prefix() + "ten", folder.prefix() + "link");
  int error = 0;
  const auto at = fs.OpenFolderNoLinks(*fs.ResolvedPath(folder.path().string()), error);
  ASSERT_TRUE(at);
  // The limit is inclusive: 10 bytes with a limit of 10 read whole, with a limit of 9 they are too
  // large.
  EXPECT_EQ(at->ReadFile("ten", 10).bytes, "0123456789");
  EXPECT_EQ(at->ReadFile("ten", 9).error, kFileTooLargeError);
  EXPECT_EQ(at->ReadFile("link", 100).error, ELOOP);
  // For each mode set on "ten", a file created with ten's status as model takes exactly that mode,
  // 0444 included.
  for (const uint32_t mode : {0600U, 0444U, 0640U}) {
    SCOPED_TRACE(mode);
    ::chmod((folder.prefix() + "ten").c_str(), mode);
    const auto like = at->StatusOf("ten", error);
    ASSERT_TRUE(like);
    const std::string name = "like-" + std::to_string(mode);
    // `&*like` passes the status the file copies; nullptr, as for "plain", means no model.
    ASSERT_EQ(at->CreateFile(name, "x", &*like), 0);
    EXPECT_EQ(at->StatusOf(name, error)->permissions, mode);
    EXPECT_EQ(ReadWhole(folder.prefix() + name), "x");
  }
  ASSERT_EQ(at->CreateFile("plain", "x", nullptr), 0);
  EXPECT_EQ(at->StatusOf("plain", error)->permissions, 0644U);
}

TEST(DescriptorLimit, SoftLimitRisesToTheHardOne) {
  // Run in a child because it lowers and raises the process's own descriptor limit.
  EXPECT_EQ(InChild([] {
              rlimit limit{};
              ::getrlimit(RLIMIT_NOFILE, &limit);
              // A hard limit below 8 cannot show a soft limit of 4 rising, so the body returns 1
              // before changing anything.
              if (limit.rlim_max < 8) return 1;
              const rlimit low{4, limit.rlim_max};
              if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 2;
              RaiseDescriptorLimit();
              ::getrlimit(RLIMIT_NOFILE, &limit);
              // RaiseDescriptorLimit must lift the soft limit all the way to the hard one.
              return limit.rlim_cur == limit.rlim_max ? 0 : 3;
            }),
            0);
}

// A program started with standard output closed: the first file it opens
// would become its standard output.
TEST(StandardDescriptors, ClosedOnesAreTakenAndStillRefuseWrites) {
  EXPECT_EQ(InChild([] {
              ::close(STDOUT_FILENO);
              // The closed standard output is given a descriptor again: it must be open, yet
              // writing to it fails with EBADF.
              ReserveStandardDescriptors();
              if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return 1;
              if (::write(STDOUT_FILENO, "x", 1) != -1 || errno != EBADF) return 2;
              const int next = ::open("/dev/null", O_RDONLY);
              // With 0 to 2 all taken, the next file opened gets a number above standard error.
              return next > STDERR_FILENO ? 0 : 3;
            }),
            0);
}

// --- Where the program lies ---------------------------------------------------

struct ProgramCase {
  const char* name;
  // The facts the program is found from: the /proc link, the starting path, argv[0] and the PATH
  // search list.
  ProgramClues clues;
  std::map<std::string, std::string> programs;  // a path and what it resolves to
  // The folder expected, or nullopt when no clue leads to the program.
  std::optional<std::string> folder;
};

std::ostream& operator<<(std::ostream& os, const ProgramCase& c) { return os << c.name; }

class ProgramFolderTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramFolderTest, FollowsTheFirstClueThatLeadsToTheProgram) {
  const ProgramCase& c = GetParam();
  // Paths are resolved from the case's map alone; any path not in it cannot be resolved.
  const auto resolve = [&c](const std::string& path) -> std::optional<std::string> {
    const auto found = c.programs.find(path);
    if (found == c.programs.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(ProgramFolderFrom(c.clues, resolve), c.folder);
}

const std::string kInstalled = "/opt/b/bin/brindleck-check";

// The /proc link wins over every other clue and is used without resolving, its " (deleted)" ending
// dropped; otherwise the starting path is resolved, then argv[0]. An argv[0] without a slash is
// looked up in the PATH entries in order, an empty entry meaning "./", and the first that resolves
// wins; one with a slash is never searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFolderTest,
    ::testing::Values(
        ProgramCase{"ProcLink", {.proc_exe = kInstalled, .exec_name = "elsewhere"}, {}, "/opt/b/bin"},
        ProgramCase{"ProcLinkOfAReplacedProgram", {.proc_exe = kInstalled + " (deleted)"}, {}, "/opt/b/bin"},
        ProgramCase{"WithoutProcTheStartingPath",
                    {.exec_name = "./bin/brindleck-check", .argv0 = "x"},
                    {{"./bin/brindleck-check", "/home/u/b/bin/brindleck-check"}},
                    "/home/u/b/bin"},
        ProgramCase{"StartedThroughALink",
                    {.exec_name = "/usr/local/bin/bc"},
                    {{"/usr/local/bin/bc", kInstalled}},
                    "/opt/b/bin"},
        ProgramCase{"StartingPathGoneThenArgv0",
                    {.exec_name = "gone", .argv0 = "../b/bin/brindleck-check"},
                    {{"../b/bin/brindleck-check", kInstalled}},
                    "/opt/b/bin"},
        ProgramCase{"Argv0SearchedInPath",
                    {.argv0 = "brindleck-check", .search_path = "/nope:/usr/bin:/opt/b/bin"},
                    {{"/usr/bin/brindleck-check", "/usr/bin/brindleck-check"}, {kInstalled, kInstalled}},
                    "/usr/bin"},
        ProgramCase{"EmptyPathEntryIsTheCurrentFolder",
                    {.argv0 = "brindleck-check", .search_path = "/nope::/usr/bin"},
                    {{"./brindleck-check", "/w/brindleck-check"}, {"/usr/bin/brindleck-check", "/usr/bin/x"}},
                    "/w"},
        ProgramCase{"Argv0WithASlashIsNotSearched",
                    {.argv0 = "bin/brindleck-check", .search_path = "/usr"},
                    {{"/usr/bin/brindleck-check", "/usr/bin/brindleck-check"}},
                    std::nullopt},
        ProgramCase{"NothingLeadsToTheProgram",
                    {.exec_name = "gone", .argv0 = "brindleck-check", .search_path = "/nope"},
                    {},
                    std::nullopt},
        ProgramCase{"NoCluesAtAll", {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
