// The mend against a hostile disk and hostile journals: undo changes
// nothing outside the tree its journal may trust, no write follows a link
// swapped in while it is made, a backup folder that is a link receives
// nothing, modes and owners stay, long names are mended, nothing a stopped
// apply or undo leaves outlives the next undo, and a journal past its
// limit is refused unread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mend/mend_apply.h"
#include "mend/mend_plan.h"
#include "model_check/bitmap_formats.h"
#include "model_check/folder_check.h"
#include "platform/file_path.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeading = "brindleck mend journal 1\n";

// A path as a journal's field: the bytes that would split it escaped.
std::string Field(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '%' || c == ' ' || c == '\n' || c == '\0') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Hash(const std::string& path) { return Sha256Hex(ReadWhole(path)); }

void WriteWhole(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PassesRules(std::string_view bytes) { return FormOfBytes(bytes) == BitmapForm::kBmp; }

// Every file below `folder` and its bytes' hash, links as where they lead;
// the backup folder, which an undo writes to, left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == kBackupFolderName) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string relative = it->path().lexically_relative(folder).string();
    if (it->is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[relative] = Sha256Hex(ReadWhole(it->path()));
    }
  }
  return files;
}

// The names in `folder` that end in ".tmp".
std::vector<std::string> TempFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(".tmp")) found.push_back(entry.path().string());
  }
  return found;
}

// Gives `path` and everything below it to user and group kNobody.
void GiveToNobody(const fs::path& path) {
  ::lchown(path.c_str(), kNobody, kNobody);
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path)) ::lchown(entry.path().c_str(), kNobody, kNobody);
}

// The action that rewrites `path` in place, as the plan makes it.
MendAction Convert(const std::string& path) {
  MendAction action;
  action.kind = MendKind::kConvert;
  action.model = ParentFolder(path) + "/PLANE.DML";
  action.bitmap = std::string(BaseName(path));
  action.source = action.target = path;
  action.source_digest = Hash(path);
  return action;
}

// The action that copies the valid `source` as `target`.
MendAction Copy(const std::string& source, const std::string& target) {
  MendAction action;
  action.kind = MendKind::kCopy;
  action.model = ParentFolder(target) + "/PLANE.DML";
  action.bitmap = std::string(BaseName(target));
  action.source = source;
  action.target = target;
  action.source_digest = Hash(source);
  return action;
}

MendPlan PlanOf(std::vector<MendAction> actions) {
  MendPlan plan;
  plan.actions = std::move(actions);
  return plan;
}

// Runs `body` in a child process and gives its exit status, or 100 plus
// the signal that ended it.
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A tree the mend works in, with its folder "m", and beside it a folder the
// tree's user must never reach through the mend.
class MendTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = *disk.ResolvedPath(tree.path().string());
    outside = *disk.ResolvedPath(elsewhere.path().string());
    tree.MakeFolder("m");
  }

  ApplySettings Settings() const {
    ApplySettings settings;
    settings.backup_parent = root + "/" + std::string(kBackupFolderName);
    settings.backup_name = "test-1";
    settings.roots = {root};
    settings.pid = 1;
    return settings;
  }

  // Writes `relative` below the tree; its resolved path.
  std::string Put(const std::string& relative, std::string_view bytes) const {
    tree.Write(relative, bytes);
    return root + "/" + relative;
  }

  std::string Journal() const { return root + "/" + std::string(kBackupFolderName) + "/test-1/journal.txt"; }

  TempFolder tree;
  TempFolder elsewhere;
  std::string root;
  std::string outside;
  PosixFileSystem disk;
};

// --- What undo trusts ----------------------------------------------------------

// The paths a crafted journal is written with.
struct Places {
  std::string root;       // the tree, resolved
  std::string victim;     // a folder outside it
  std::string backup;     // the folder that holds the journal
  std::string kept_hash;  // of originals/1-x.bmp
};

struct JournalCase {
  const char* name;
  // The lines after the heading.
  std::function<std::string(const Places&)> lines;
  bool kept_elsewhere = false;  // the journal lies in a folder of its own outside the tree
  bool give_tree = false;       // the tree is named, as --root names it
  const char* error = "";       // refused as a whole, with this in the reason
  const char* why = "";         // else the one step left, and why
};

void PrintTo(const JournalCase& c, std::ostream* out) { *out << c.name; }

// `path` reached from the tree by going up to "/" and down again.
std::string UpAndDown(const std::string& from, const std::string& path) {
  std::string up = from;
  for (const char c : from) {
    if (c == '/') up += "/..";
  }
  return up + path;
}

const JournalCase kJournalCases[] = {
    {.name = "AnAbsoluteTargetOutside",
     .lines =
         [](const Places& p) {
           return "step 1 replace " + Field(p.victim + "/keep") + " " + p.kept_hash + " " + Hash(p.victim + "/keep") +
                  " originals/1-x.bmp " + Field(p.victim + "/.brindleck-1-1.tmp") + "\n";
         },
     .why = "outside the journal's tree; not changed"},
    {.name = "ACreatedTargetOutside",
     .lines =
         [](const Places& p) {
           return "step 1 create " + Field(p.victim + "/gone") + " - " + Hash(p.victim + "/gone") + " - " +
                  Field(p.victim + "/.brindleck-1-1.tmp") + "\n";
         },
     .why = "outside the journal's tree; not changed"},
    {.name = "AWayUpOutOfTheTree",
     .lines =
         [](const Places& p) {
           const std::string target = UpAndDown(p.root + "/m", p.victim + "/gone");
           return "step 1 create " + Field(target) + " - " + Hash(p.victim + "/gone") + " - " +
                  Field(ParentFolder(target) + "/.brindleck-1-1.tmp") + "\n";
         },
     .why = "not a plain absolute path; not changed"},
    {.name = "ANulCutInTheTarget",
     .lines =
         [](const Places& p) {
           return "step 1 create " + Field(p.victim + "/gone") + "%00" + Field(p.root + "/m/new.bmp") + " - " +
                  Hash(p.victim + "/gone") + " - " + Field(p.root + "/m/.brindleck-1-1.tmp") + "\n";
         },
     .why = "not a plain absolute path; not changed"},
    {.name = "ANulCutInTheTemporaryFile",
     .lines =
         [](const Places& p) {
           return "step 1 create " + Field(p.root + "/m/new.bmp") + " - " + Hash(p.victim + "/gone") + " - " +
                  Field(p.victim + "/gone") + "%00" + Field("/.brindleck-1-1.tmp") + "\n";
         },
     .why = "its temporary file is not one the mend names beside it; not changed"},
    {.name = "AnEmptyDigestForALink",
     .lines =
         [](const Places& p) {
           return "step 1 create " + Field(p.root + "/m/lnk") + " -  - " + Field(p.root + "/m/.brindleck-1-1.tmp") +
                  "\n";
         },
     .why = "a damaged journal line; not changed"},
    {.name = "AnOriginalKeptOutsideTheJournalsFolder",
     .lines =
         [](const Places& p) {
           const std::string kept = UpAndDown(p.backup, p.victim + "/keep").substr(p.backup.size() + 1);
           return "step 1 replace " + Field(p.root + "/m/x.bmp") + " " + Hash(p.victim + "/keep") + " " +
                  Hash(p.root + "/m/x.bmp") + " " + Field(kept) + " " + Field(p.root + "/m/.brindleck-1-1.tmp") + "\n";
         },
     .why = "its original is not kept in the journal's folder; not changed"},
    {.name = "AnOriginalKeptAtAnAbsolutePath",
     .lines =
         [](const Places& p) {
           return "step 1 replace " + Field(p.root + "/m/x.bmp") + " " + Hash(p.victim + "/keep") + " " +
                  Hash(p.root + "/m/x.bmp") + " " + Field(p.victim + "/keep") + " " +
                  Field(p.root + "/m/.brindleck-1-1.tmp") + "\n";
         },
     .why = "its original is not kept in the journal's folder; not changed"},
    {.name = "ATemporaryFileNotBesideItsTarget",
     .lines =
         [](const Places& p) {
           return "step 1 create " + Field(p.root + "/m/new.bmp") + " - " + Hash(p.victim + "/gone") + " - " +
                  Field(p.victim + "/gone") + "\n";
         },
     .why = "its temporary file is not one the mend names beside it; not changed"},
    {.name = "ATemporaryFileBesideItsTargetUnderAnotherName",
     .lines =
         [](const Places& p) {
           return "step 1 create " + Field(p.root + "/m/new.bmp") + " - " + Hash(p.root + "/m/x.bmp") + " - " +
                  Field(p.root + "/m/x.bmp") + "\n";
         },
     .why = "its temporary file is not one the mend names beside it; not changed"},
    {.name = "AFolderThatIsALinkOutOfTheTree",
     .lines =
         [](const Places& p) {
           return "step 1 replace " + Field(p.root + "/vl/keep") + " " + p.kept_hash + " " + Hash(p.victim + "/keep") +
                  " originals/1-x.bmp " + Field(p.root + "/vl/.brindleck-1-1.tmp") + "\n";
         },
     .why = "a symbolic link leads to its folder; not changed"},
    {.name = "ATreeLineNamingAnotherTree",
     .lines =
         [](const Places& p) {
           return "tree " + Field(p.victim) + "\nstep 1 create " + Field(p.victim + "/gone") + " - " +
                  Hash(p.victim + "/gone") + " - " + Field(p.victim + "/.brindleck-1-1.tmp") + "\n";
         },
     .error = "kept outside its tree"},
    {.name = "KeptElsewhereWithoutATree",
     .lines =
         [](const Places& p) {
           return "step 1 create " + Field(p.victim + "/gone") + " - " + Hash(p.victim + "/gone") + " - " +
                  Field(p.victim + "/.brindleck-1-1.tmp") + "\n";
         },
     .kept_elsewhere = true,
     .error = "records no tree and lies in no .brindleck-backup folder"},
    {.name = "KeptElsewhereWithAnotherTree",
     .lines =
         [](const Places& p) {
           return "tree " + Field(p.victim) + "\nstep 1 create " + Field(p.victim + "/gone") + " - " +
                  Hash(p.victim + "/gone") + " - " + Field(p.victim + "/.brindleck-1-1.tmp") + "\n";
         },
     .kept_elsewhere = true,
     .give_tree = true,
     .error = "its tree is "},
};

class UndoTrustTest : public MendTreeTest, public ::testing::WithParamInterface<JournalCase> {};

// Run as the superuser against a tree of another user where it can be (the
// case a journal must never turn into a write outside its tree), else as
// the tree's own user.
TEST_P(UndoTrustTest, ChangesNothingOutsideTheTreeItMayTrust) {
  const JournalCase& c = GetParam();
  TempFolder victim_folder;
  const std::string victim = *disk.ResolvedPath(victim_folder.path().string());
  victim_folder.Write("keep", "a file of the superuser");
  victim_folder.Write("gone", "another file of the superuser");
  Put("m/x.bmp", MakeBmp(2, 2));
  fs::create_symlink(victim + "/keep", root + "/m/lnk");
  fs::create_directory_symlink(victim, root + "/vl");
  const std::string backup = c.kept_elsewhere ? outside + "/kept" : root + "/.brindleck-backup/stamp";
  fs::create_directories(backup + "/originals");
  const std::string original = Bmp24();
  WriteWhole(backup + "/originals/1-x.bmp", original);
  const Places places{root, victim, backup, Sha256Hex(original)};
  WriteWhole(backup + "/journal.txt", kHeading + c.lines(places));
  if (::geteuid() == 0) {
    GiveToNobody(tree.path());
    GiveToNobody(elsewhere.path());
  }
  const auto victim_before = Snapshot(victim);
  const auto tree_before = Snapshot(tree.path());

  UndoSettings settings{.pid = 1, .trees = {}};
  if (c.give_tree) settings.trees = {root};
  const UndoOutcome undone = UndoMend(backup + "/journal.txt", disk, settings);
  EXPECT_EQ(Snapshot(victim), victim_before);
  EXPECT_EQ(Snapshot(tree.path()), tree_before);
  EXPECT_TRUE(undone.restored.empty());
  EXPECT_TRUE(undone.removed.empty());
  if (*c.error != '\0') {
    EXPECT_NE(undone.error.find(c.error), std::string::npos) << undone.error;
    return;
  }
  EXPECT_EQ(undone.error, "");
  ASSERT_EQ(undone.left.size(), 1U);
  EXPECT_EQ(undone.left[0].why, c.why);
}

INSTANTIATE_TEST_SUITE_P(CraftedJournals, UndoTrustTest, ::testing::ValuesIn(kJournalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal kept elsewhere undoes only with its tree named, and a tree that
// has since become a link is not followed.
TEST_F(MendTreeTest, AJournalKeptElsewhereUndoesOnlyWithItsTreeNamed) {
  const std::string bitmap = Put("m/x.bmp", Bmp24());
  const std::string before = ReadWhole(bitmap);
  ApplySettings settings = Settings();
  settings.backup_parent = outside + "/backups";
  const ApplyOutcome applied = ApplyPlan(PlanOf({Convert(bitmap)}), disk, settings);
  ASSERT_EQ(applied.error, "");
  ASSERT_EQ(applied.steps.at(0).end, StepEnd::kApplied) << applied.steps[0].why;
  EXPECT_NE(ReadWhole(applied.journal).find("\ntree " + Field(root) + "\n"), std::string::npos);
  const std::string mended = ReadWhole(bitmap);

  const UndoOutcome unnamed = UndoMend(applied.journal, disk, 1);
  EXPECT_EQ(unnamed.error, applied.journal + ": kept outside its tree " + root + "; nothing was put back");
  EXPECT_EQ(unnamed.tree_to_name, root);
  EXPECT_EQ(ReadWhole(bitmap), mended);

  // The tree moved away and a link to a copy of it in its place.
  TempFolder copy_folder;
  fs::copy(tree.path(), copy_folder.path(), fs::copy_options::recursive);
  const std::string moved = root + "-moved";
  fs::rename(root, moved);
  fs::create_directory_symlink(copy_folder.path(), root);
  const auto copy_before = Snapshot(copy_folder.path());
  const UndoOutcome through_link = UndoMend(applied.journal, disk, UndoSettings{.pid = 1, .trees = {root}});
  EXPECT_NE(through_link.error, "");
  EXPECT_TRUE(through_link.restored.empty());
  EXPECT_EQ(Snapshot(copy_folder.path()), copy_before);
  fs::remove(root);
  fs::rename(moved, root);

  const UndoOutcome named = UndoMend(applied.journal, disk, UndoSettings{.pid = 1, .trees = {tree.path().string()}});
  EXPECT_EQ(named.error, "");
  EXPECT_EQ(named.restored, std::vector<std::string>{bitmap});
  EXPECT_EQ(ReadWhole(bitmap), before);
}

// The models of a file run may lie in several folders: the journal, kept
// beside the first, records them all, and undo acts in the others only
// when they are named.
TEST_F(MendTreeTest, AFileRunsOtherFoldersAreUndoneWhenNamed) {
  TempFolder second_folder;
  const std::string second = *disk.ResolvedPath(second_folder.path().string());
  const std::string source = Put("m/b.bmp", MakeBmp(3, 3));
  ApplySettings settings = Settings();
  settings.roots = {root, second};
  const ApplyOutcome applied = ApplyPlan(PlanOf({Copy(source, second + "/b.bmp")}), disk, settings);
  ASSERT_EQ(applied.steps.at(0).end, StepEnd::kApplied) << applied.steps[0].why;

  const UndoOutcome unnamed = UndoMend(applied.journal, disk, 1);
  ASSERT_EQ(unnamed.left.size(), 1U);
  EXPECT_EQ(unnamed.left[0].why, "in a tree of the journal this undo was not given; not changed");
  EXPECT_TRUE(fs::exists(second + "/b.bmp"));
  const UndoOutcome named = UndoMend(applied.journal, disk, UndoSettings{.pid = 1, .trees = {second}});
  EXPECT_TRUE(named.left.empty());
  EXPECT_EQ(named.removed, std::vector<std::string>{second + "/b.bmp"});
  EXPECT_FALSE(fs::exists(second + "/b.bmp"));
}

// A journal written before journals recorded their tree, in its tree's
// backup folder, still undoes, and the temporary file its stopped step
// left is removed by the name it gives.
TEST_F(MendTreeTest, AJournalInTheOldFormUndoes) {
  const std::string original = Bmp24();
  const std::string mended = MakeBmp(4, 4);
  Put("m/x.bmp", mended);
  Put("m/new.bmp", MakeBmp(2, 2));
  Put("m/.x.bmp.brindleck-mend-4242.tmp", "a stopped step's bytes");
  const std::string stamp = root + "/.brindleck-backup/20261213T142233Z-4242";
  fs::create_directories(stamp + "/originals");
  WriteWhole(stamp + "/originals/1-x.bmp", original);
  WriteWhole(stamp + "/journal.txt",
             std::string(kHeading) + "step 1 replace " + Field(root + "/m/x.bmp") + " " + Sha256Hex(original) + " " +
                 Sha256Hex(mended) + " originals/1-x.bmp " + Field(root + "/m/.x.bmp.brindleck-mend-4242.tmp") +
                 "\ndone 1\nstep 2 create " + Field(root + "/m/new.bmp") + " - " + Sha256Hex(MakeBmp(2, 2)) + " - " +
                 Field(root + "/m/.new.bmp.brindleck-mend-4242.tmp") + "\ndone 2\n");
  const UndoOutcome undone = UndoMend(stamp + "/journal.txt", disk, 1);
  EXPECT_EQ(undone.error, "");
  EXPECT_TRUE(undone.left.empty());
  EXPECT_EQ(undone.restored, std::vector<std::string>{root + "/m/x.bmp"});
  EXPECT_EQ(undone.removed, std::vector<std::string>{root + "/m/new.bmp"});
  EXPECT_EQ(ReadWhole(root + "/m/x.bmp"), original);
  EXPECT_EQ(TempFiles(tree.path()), std::vector<std::string>{});
}

// --- The writes -------------------------------------------------------------------

// At the moment a file is created, its folder is swapped for a link out of
// the tree: the write lands in the folder that was checked, never outside.
TEST_F(MendTreeTest, AFolderSwappedForALinkAtTheWriteSendsNothingOutside) {
  const struct {
    const char* name;
    const char* swapped_at;  // the start of the name being created when the folder is swapped
    bool undo;
  } cases[] = {
      {"a file replaced", ".brindleck-1-", false},
      {"a file made", ".brindleck-2-", false},
      {"a file put back", ".brindleck-undo1-", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tree.path());
    fs::remove_all(elsewhere.path());
    fs::create_directories(elsewhere.path());
    const std::string bitmap = Put("m/x.bmp", Bmp24());
    const std::string source = Put("n/y.bmp", MakeBmp(3, 3));
    elsewhere.Write("x.bmp", "outside");
    elsewhere.Write("y.bmp", "outside too");
    const auto outside_before = Snapshot(elsewhere.path());

    PosixFileSystem hooked;
    bool swapped = false;
    hooked.SetWriteHook([&](PosixFileSystem::WriteMoment moment, const std::string& folder, std::string_view name) {
      if (swapped || moment != PosixFileSystem::WriteMoment::kBeforeCreate || !name.starts_with(c.swapped_at)) return;
      swapped = true;
      fs::rename(folder, folder + "-checked");
      fs::create_directory_symlink(outside, folder);
    });
    const MendPlan plan = PlanOf({Convert(bitmap), Copy(source, root + "/m/y.bmp")});
    const ApplyOutcome applied = ApplyPlan(plan, c.undo ? disk : hooked, Settings());
    ASSERT_EQ(applied.error, "");
    if (c.undo) UndoMend(applied.journal, hooked, 1);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(Snapshot(elsewhere.path()), outside_before);
    // What was written went to the folder that was checked.
    const std::string checked = root + "/m-checked/";
    if (c.undo) {
      EXPECT_EQ(ReadWhole(checked + "x.bmp"), Bmp24());
    } else {
      EXPECT_TRUE(PassesRules(ReadWhole(checked + "x.bmp")));
    }
    fs::remove(root + "/m");
  }
}

// A backup folder that is a link, at any of the three levels the mend
// makes, receives nothing, and nothing is changed.
TEST_F(MendTreeTest, ABackupFolderThatIsALinkReceivesNothing) {
  const std::string bitmap = Put("m/x.bmp", Bmp24());
  fs::create_directory_symlink(outside, root + "/" + std::string(kBackupFolderName));
  const auto before = Snapshot(tree.path());
  const ApplyOutcome applied = ApplyPlan(PlanOf({Convert(bitmap)}), disk, Settings());
  EXPECT_EQ(applied.error, root + "/.brindleck-backup: a symbolic link; no backup is kept through one");
  EXPECT_EQ(applied.journal, "");
  ASSERT_EQ(applied.steps.size(), 1U);
  EXPECT_EQ(applied.steps[0].end, StepEnd::kSkipped);
  EXPECT_EQ(Snapshot(tree.path()), before);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// A replaced file keeps its mode, and its owner where the mend may give
// it; so do its kept original and the file put back.
TEST_F(MendTreeTest, ModesAndOwnersStayThroughApplyAndUndo) {
  const bool superuser = ::geteuid() == 0;
  for (const mode_t mode : {0600, 0444, 0640, 0664}) {
    SCOPED_TRACE(mode);
    fs::remove_all(root + "/" + std::string(kBackupFolderName));
    const std::string bitmap = Put("m/x.bmp", Bmp24());
    ASSERT_EQ(::chmod(bitmap.c_str(), mode), 0);
    if (superuser) {
      ASSERT_EQ(::chown(bitmap.c_str(), kNobody, kNobody), 0);
    }
    const auto check = [&](const std::string& path) {
      SCOPED_TRACE(path);
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, mode);
      if (superuser) {
        EXPECT_EQ(info.st_uid, kNobody);
      }
    };
    const ApplyOutcome applied = ApplyPlan(PlanOf({Convert(bitmap)}), disk, Settings());
    ASSERT_EQ(applied.steps.at(0).end, StepEnd::kApplied) << applied.steps[0].why;
    check(bitmap);
    check(root + "/.brindleck-backup/test-1/originals/1-x.bmp");
    const UndoOutcome undone = UndoMend(applied.journal, disk, 1);
    ASSERT_EQ(undone.restored.size(), 1U);
    EXPECT_EQ(ReadWhole(bitmap), Bmp24());
    check(bitmap);
    fs::remove(bitmap);
  }
}

// Names as long as a file system holds are mended and put back: the
// temporary names are short whatever the name.
TEST_F(MendTreeTest, LongNamesAreMendedAndPutBack) {
  for (const size_t length : {244U, 255U}) {
    SCOPED_TRACE(length);
    fs::remove_all(root + "/" + std::string(kBackupFolderName));
    const std::string name = std::string(length - 4, 'n') + ".bmp";
    const std::string bitmap = Put("m/" + name, Bmp24());
    const std::string source = Put("n/" + name, MakeBmp(2, 2));
    const std::string made = root + "/o/" + name;
    tree.MakeFolder("o");
    const ApplyOutcome applied = ApplyPlan(PlanOf({Convert(bitmap), Copy(source, made)}), disk, Settings());
    for (const StepOutcome& step : applied.steps) EXPECT_EQ(step.end, StepEnd::kApplied) << step.why;
    EXPECT_TRUE(PassesRules(ReadWhole(bitmap)));
    EXPECT_EQ(ReadWhole(made), MakeBmp(2, 2));
    const UndoOutcome undone = UndoMend(applied.journal, disk, 1);
    EXPECT_TRUE(undone.left.empty());
    EXPECT_EQ(ReadWhole(bitmap), Bmp24());
    EXPECT_FALSE(fs::exists(made));
    fs::remove_all(tree.path() / "n");
    fs::remove(bitmap);
  }
}

// An apply or an undo killed once a temporary file is written and synced,
// before it is put in place: the journal names the file, and the next undo
// of that journal puts everything back and leaves no temporary file.
TEST_F(MendTreeTest, AKilledApplyOrUndoLeavesNothingTheNextUndoKeeps) {
  const struct {
    const char* name;
    const char* killed_at;
    bool undo;
  } cases[] = {
      {"apply", ".brindleck-1-", false},
      {"undo", ".brindleck-undo1-", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root + "/" + std::string(kBackupFolderName));
    const std::string bitmap = Put("m/x.bmp", Bmp24());
    ApplyOutcome applied;
    if (c.undo) applied = ApplyPlan(PlanOf({Convert(bitmap)}), disk, Settings());
    const int status = InChild([&] {
      PosixFileSystem killed;
      killed.SetWriteHook([&](PosixFileSystem::WriteMoment moment, const std::string&, std::string_view name) {
        if (moment == PosixFileSystem::WriteMoment::kWritten && name.starts_with(c.killed_at)) ::raise(SIGKILL);
      });
      if (c.undo) {
        UndoMend(applied.journal, killed, 2);
      } else {
        ApplyPlan(PlanOf({Convert(bitmap)}), killed, Settings());
      }
      return 0;
    });
    ASSERT_EQ(status, 100 + SIGKILL);
    const std::vector<std::string> left = TempFiles(tree.path());
    ASSERT_EQ(left.size(), 1U);
    EXPECT_NE(ReadWhole(Journal()).find(Field(left[0]) + "\n"), std::string::npos) << left[0];

    const UndoOutcome undone = UndoMend(Journal(), disk, 3);
    EXPECT_EQ(undone.error, "");
    EXPECT_TRUE(undone.left.empty());
    EXPECT_EQ(ReadWhole(bitmap), Bmp24());
    EXPECT_EQ(TempFiles(tree.path()), std::vector<std::string>{});
    fs::remove(bitmap);
  }
}

// Each write reaches the disk before the one that relies on it: the
// original kept and its folder synced, then the journal's line, then the
// new bytes synced, renamed in and their folder synced.
TEST_F(MendTreeTest, EachStepReachesTheDiskInOrder) {
  class RecordingDisk final : public PassThroughFileSystem {
   public:
    std::unique_ptr<FolderHandle> OpenFolderNoLinks(const std::string& path, int& error) override {
      auto folder = PassThroughFileSystem::OpenFolderNoLinks(path, error);
      return folder ? std::make_unique<Folder>(std::move(folder), calls) : nullptr;
    }
    std::vector<std::string> calls;

   private:
    class Folder final : public PassThroughFolder {
     public:
      Folder(std::unique_ptr<FolderHandle> folder, std::vector<std::string>& calls)
          : PassThroughFolder(std::move(folder)), calls_(calls) {}
      int CreateFile(std::string_view name, std::string_view bytes, const NameStatus* like) override {
        calls_.push_back("create " + std::string(name));
        return PassThroughFolder::CreateFile(name, bytes, like);
      }
      int AppendToFile(std::string_view name, std::string_view bytes, bool sync) override {
        calls_.push_back("append " + std::string(bytes.substr(0, bytes.find_first_of(" \n"))) +
                         (sync ? " synced" : ""));
        return PassThroughFolder::AppendToFile(name, bytes, sync);
      }
      int Rename(std::string_view from, std::string_view to) override {
        calls_.push_back("rename " + std::string(from) + " " + std::string(to));
        return PassThroughFolder::Rename(from, to);
      }
      int Sync() override {
        calls_.push_back("sync " + std::string(BaseName(path())));
        return PassThroughFolder::Sync();
      }

     protected:
      std::unique_ptr<FolderHandle> Wrap(std::unique_ptr<FolderHandle> folder) override {
        return std::make_unique<Folder>(std::move(folder), calls_);
      }

     private:
      std::vector<std::string>& calls_;
    };
  };
  const std::string bitmap = Put("m/x.bmp", Bmp24());
  RecordingDisk recording;
  const ApplyOutcome applied = ApplyPlan(PlanOf({Convert(bitmap)}), recording, Settings());
  ASSERT_EQ(applied.steps.at(0).end, StepEnd::kApplied);
  const std::vector<std::string> step(std::find(recording.calls.begin(), recording.calls.end(), "create 1-x.bmp"),
                                      recording.calls.end());
  EXPECT_EQ(step, (std::vector<std::string>{"create 1-x.bmp", "sync originals", "append step synced",
                                            "create .brindleck-1-1.tmp", "rename .brindleck-1-1.tmp x.bmp", "sync m",
                                            "append done"}));

  recording.calls.clear();
  UndoMend(applied.journal, recording, 1);
  EXPECT_EQ(recording.calls,
            (std::vector<std::string>{"append undoing synced", "create .brindleck-undo1-1.tmp",
                                      "rename .brindleck-undo1-1.tmp x.bmp", "sync m", "append undo synced"}));
}

// --- The journal's size --------------------------------------------------------------

// A journal of 3 GiB (sparse, its heading first) is refused unread, even
// where the process may not have that much memory.
TEST_F(MendTreeTest, AJournalPastItsLimitIsRefusedUnread) {
  const std::string stamp = root + "/.brindleck-backup/big";
  fs::create_directories(stamp + "/originals");
  const std::string journal = stamp + "/journal.txt";
  WriteWhole(journal, kHeading);
  fs::resize_file(journal, uint64_t{3} << 30);
  const int status = InChild([&] {
  // The sanitizers reserve more address space than the limit allows.
#ifndef BRINDLECK_SANITIZED
    const rlimit limit{rlim_t{1500} << 20, rlim_t{1500} << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
#endif
    const UndoOutcome undone = UndoMend(journal, disk, 1);
    return undone.error == journal + ": larger than a mend journal can be (64 MiB); nothing was put back" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  const UndoOutcome at_limit = [&] {
    fs::resize_file(journal, kJournalSizeLimit);
    return UndoMend(journal, disk, 1);
  }();
  EXPECT_EQ(at_limit.error, "");  // a journal of the limit itself is read
}

}  // namespace
