// Special files, links and loops as models, bitmaps, lists and folders;
// tiny, empty and huge files; trees deeper than a path can name.

#include "tests/hostile_support.h"

namespace {

// --- Special files as models and as bitmaps -------------------------------

// Each is a model that could not be read: named on standard error, the run
// ends with status 2, and nothing closes clean.
TEST_F(CheckerRun, SpecialFilesAsModelPathsCannotBeRead) {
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
  const Outcome outcome = RunWithReport(args, text, false);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(text,
            "Selected Files:\n zero\n\n urandom\n\n null\n\n PIPE.DML\n\n SOCK.DML\n\n ZERO.DML\n\n LOOP.DML\n\n"
            " DEAD.DML\n\n DIR.DML\n\n \n\n");
  // The text marks each line with why; the RTF above has no mark.
  EXPECT_EQ(outcome.out,
            "Selected Files:\n"
            " zero\tCould not be read: Not a regular file\n\n"
            " urandom\tCould not be read: Not a regular file\n\n"
            " null\tCould not be read: Not a regular file\n\n"
            " PIPE.DML\tCould not be read: Not a regular file\n\n"
            " SOCK.DML\tCould not be read: Not a regular file\n\n"
            " ZERO.DML\tCould not be read: Not a regular file\n\n"
            " LOOP.DML\tCould not be read: Too many levels of symbolic links\n\n"
            " DEAD.DML\tCould not be read: No such file or directory\n\n"
            " DIR.DML\tCould not be read: Is a directory\n\n"
            " \tCould not be read: No such file or directory\n\n");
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
  const Outcome outcome = RunWithReport({"--tree", "."}, text, false);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const std::string head = "/\n ABCD1XYZ.DML\n   Other Bmps\n     dir.bmp\tMissing\n     fifo.bmp\tMissing\n     good.bmp\n\n";
  const std::string tail = "/SUBF1XYZ.DML/\n INNR1XYZ.DML\n\n";
  const struct {
    const char* model;
    const char* reason;
  } unreadable[] = {{"DEAD1XYZ.DML", "No such file or directory"},    {"DEVZ1XYZ.DML", "Not a regular file"},
                    {"FIFO1XYZ.DML", "Not a regular file"},           {"SELF1XYZ.DML", "Too many levels of symbolic links"},
                    {"SOCK1XYZ.DML", "Not a regular file"},           {"SUBF1XYZ.DML", "Is a directory"}};
  // The RTF has the plain model lines; the text says why each was not read.
  std::string rtf_text = head, shown = head;
  for (const auto& u : unreadable) {
    rtf_text += " " + std::string(u.model) + "\tNo corresponding DTS file\n\n";
    shown += " " + std::string(u.model) + "\tNo corresponding DTS file; Could not be read: " + u.reason + "\n\n";
  }
  EXPECT_EQ(text, rtf_text + tail);
  EXPECT_EQ(outcome.out, shown + tail);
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

// A folder of clean models that name many bitmaps each: a clean model's
// records go once its status is known, and the models read ahead hold their
// names to a budget, so the run holds a model or two, not the folder (40
// models of 1 MB each, 80,000 names each, all of them listed).
TEST_F(CheckerRun, CleanModelsDenseWithNamesAreNotHeldTogether) {
  std::string names;
  std::string list = ",,";
  char name[32];
  for (int i = 0; names.size() < 1'000'000; ++i) {
    std::snprintf(name, sizeof name, "n%07d.bmp", i);
    names += "\0"s + name;
    list += name + ",,"s;
  }
  SetLists(list, ",,");
  for (int model = 0; model < 40; ++model) {
    char base[16];
    std::snprintf(base, sizeof base, "D%03d", model);
    root.Write(base + "1000.DML"s, names);
    root.Write(base + "8000.DTS"s, "");
  }
  const Outcome outcome = Run({"--problems-only", "--folder", "."});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "Congratulations - a clean bill of health\n");
  RecordProperty("peak_rss_kib", std::to_string(outcome.peak_rss_kib));
  // Held together, the records would take some 300 MB. Under the sanitizers
  // freed memory waits in their quarantine (256 MB), which the figure would
  // measure instead.
  if (kSanitized) GTEST_SKIP() << "peak memory is the sanitizers' quarantine here, not the run's";
  EXPECT_LT(outcome.peak_rss_kib, 100 * 1024) << "peak resident size in KiB";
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

}  // namespace
