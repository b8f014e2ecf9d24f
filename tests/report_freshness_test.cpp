// Whether a shown report is out of date: the folders a run checked, those
// past the watch limit compared by their times, the inputs a run was made
// from against those chosen now, and when a file changed against the run.
#include <map>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runs/report_freshness.h"

namespace {

// Folder sections add their folder_path without its trailing separator, except "/" which stays
// whole, and a file section adds the folder of each of its model_paths; each folder is kept once,
// in the order first met.
TEST(RunFoldersTest, KeepsEachFolderOnceInOrderFromFolderAndFileSections) {
  RunFolders folders;
  folders.InitialiseReport();
  ReportSection tree;
  tree.folder_path = "/models/a/";
  folders.GenerateReport(tree);
  tree.part.first = false;  // a later part of the same folder
  folders.GenerateReport(tree);
  ReportSection root;
  root.folder_path = "/";
  folders.GenerateReport(root);
  const std::vector<std::string> paths = {"/models/b/one.DML", "/models/a/two.DML", "/models/b/three.DML"};
  ReportSection files;
  files.model_paths = &paths;
  folders.GenerateReport(files);
  // Traced: "/models/a/" gives "/models/a", the later part adds nothing, and "/" stays. The file
  // paths give "/models/b", then "/models/a" (already kept), then "/models/b" again, so only
  // "/models/b" is added.
  EXPECT_EQ(folders.Folders(), (std::vector<std::string>{"/models/a", "/", "/models/b"}));
  // AbandonReport drops every folder gathered since InitialiseReport.
  folders.AbandonReport();
  EXPECT_TRUE(folders.Folders().empty());
}

TEST(FolderWatchPlanTest, WatchesUpToTheLimitAndComparesTheRest) {
  const std::vector<std::string> folders = {"/a", "/b", "/c"};
  // Each tuple is a limit and the counts expected. A limit at or above the three folders watches
  // all of them, 2 watches two and compares one, and 0 compares all three.
  for (const auto& [limit, watched, compared] : std::vector<std::tuple<size_t, size_t, size_t>>{
           {1000, 3, 0}, {3, 3, 0}, {2, 2, 1}, {0, 0, 3}}) {
    const FolderWatchPlan plan = PlanFolderWatch(folders, limit);
    EXPECT_EQ(plan.watched.size(), watched) << limit;
    EXPECT_EQ(plan.compared.size(), compared) << limit;
    // The compared folders are those past the limit and keep the listed order, so "/c", last in
    // the list, ends them whenever any are compared.
    if (compared > 0) {
      EXPECT_EQ(plan.compared.back(), "/c") << limit;
    }
  }
}

// The folders past the watch limit: their times after the run against
// their times when the window is activated again.
TEST(FolderTimesTest, FindsTheFirstFolderWhoseTimeIsNotWhatItWas) {
  struct Case {
    const char* what;
    std::map<std::string, FolderTime> now;
    std::optional<std::string> changed;
  };
  // "/gone" has no time at the run (std::nullopt), so a case that gives it one counts as a change,
  // as does losing a time.
  const std::map<std::string, FolderTime> at_run = {{"/a", 100}, {"/b", 200}, {"/gone", std::nullopt}};
  const std::vector<Case> cases = {
      {"nothing changed", at_run, std::nullopt},
      {"a later time", {{"/a", 100}, {"/b", 201}, {"/gone", std::nullopt}}, "/b"},
      {"an earlier time (a file restored)", {{"/a", 99}, {"/b", 200}, {"/gone", std::nullopt}}, "/a"},
      {"a folder gone", {{"/a", 100}, {"/b", std::nullopt}, {"/gone", std::nullopt}}, "/b"},
      {"a folder back", {{"/a", 100}, {"/b", 200}, {"/gone", 300}}, "/gone"},
      {"two changed: the first", {{"/a", 101}, {"/b", 201}, {"/gone", std::nullopt}}, "/a"},
  };
  // The inner lambda keeps a reference to the map, so each map must outlive the reader made from
  // it, as at_run and each case's now do; map::at throws for an unlisted folder, so every map
  // lists all three.
  const auto reader = [](const std::map<std::string, FolderTime>& times) {
    return [&times](const std::string& folder) { return times.at(folder); };
  };
  // The times at the run come through reader(at_run). FirstChanged reads the same folders again
  // and gives the first, in listed order, whose time differs, earlier as well as later, or else
  // std::nullopt.
  const FolderTimes times({"/a", "/b", "/gone"}, reader(at_run));
  for (const Case& test : cases) EXPECT_EQ(times.FirstChanged(reader(test.now)), test.changed) << test.what;
}

// A changed report option or run mode (the second argument of Folder) sets options. Another target
// sets target, and folder too when its folder differs. files_changed sets files alone.
TEST(StaleReasonsTest, TellsWhatDiffersFromWhatTheRunWasAskedFor) {
  const auto asked = [](RunTarget target, ReportOptions options = {}) {
    return RunRequest{.target = std::move(target), .options = options};
  };
  const RunRequest folder_run = asked(RunTarget::Folder("/m", false));
  const RunRequest files_run = asked(RunTarget::SelectedFiles("/m", {"a.DML"}));
  struct Case {
    const char* what;
    const RunRequest& at_run;
    RunRequest now;
    bool from_controls;
    bool files_changed;
    StaleReasons reasons;
  };
  const std::vector<Case> cases = {
      {"as run", folder_run, asked(RunTarget::Folder("/m", false)), true, false, {}},
      {"report option", folder_run, asked(RunTarget::Folder("/m", false), {.all_bmps = false}), true, false,
       {.options = true}},
      {"mapped defaults", folder_run, asked(RunTarget::Folder("/m", false), {.mapped_defaults = true}), true, false,
       {.options = true}},
      {"run mode", folder_run, asked(RunTarget::Folder("/m", true)), true, false, {.options = true}},
      {"another folder", folder_run, asked(RunTarget::Folder("/n", false)), true, false,
       {.target = true, .folder = true}},
      {"the same files", files_run, asked(RunTarget::SelectedFiles("/m", {"a.DML"})), true, false, {}},
      {"another selection", files_run, asked(RunTarget::SelectedFiles("/m", {"a.DML", "b.DML"})), true, false,
       {.target = true}},
      {"the same name in another folder", files_run, asked(RunTarget::SelectedFiles("/n", {"a.DML"})), true, false,
       {.target = true, .folder = true}},
      {"nothing chosen", files_run, asked(RunTarget::SelectedFiles("/m", {})), true, false, {.target = true}},
      {"files changed", folder_run, folder_run, true, true, {.files = true}},
      {"given files: another folder does not count", files_run, asked(RunTarget::Folder("/n", false)), false, false,
       {}},
      {"given files: an option does", files_run, asked(RunTarget::SelectedFiles("/m", {"a.DML"}), {.all_bmps = false}),
       false, false, {.options = true}},
  };
  // With from_controls false the target is not compared, so only options can be found: another
  // folder gives no reason, but an option still does.
  for (const Case& test : cases) {
    EXPECT_EQ(StaleReasonsOf(test.at_run, test.now, test.from_controls, test.files_changed), test.reasons)
        << test.what;
  }
}

// Empty reasons give an empty text. Otherwise the opening is followed by one phrase per reason,
// joined by ", " in the order options, target, files, then ")". With folder set, "another folder
// opened" takes the place of "other files chosen".
TEST(StaleTextTest, NamesEachReasonInTheBarsOrder) {
  const std::string opening = "The report is out of date \u2014 F5 runs it again (";
  const std::vector<std::pair<StaleReasons, std::string>> cases = {
      {{}, ""},
      {{.options = true}, opening + "options changed)"},
      {{.target = true}, opening + "other files chosen)"},
      {{.target = true, .folder = true}, opening + "another folder opened)"},
      {{.options = true, .target = true, .folder = true, .files = true},
       opening + "options changed, another folder opened, files changed on disk)"},
  };
  for (const auto& [reasons, text] : cases) EXPECT_EQ(StaleText(reasons), text);
}

TEST(ChangedAgainstRunTest, PlacesAFilesTimeBeforeDuringOrAfterTheRun) {
  // The run here lasts from 1000 to 2000, and both ends count as during it: 999 is before and 2001
  // after.
  for (const auto& [modified, when] : std::vector<std::pair<int64_t, ChangedWhen>>{
           {999, ChangedWhen::kBeforeRun},
           {1000, ChangedWhen::kDuringRun},
           {1500, ChangedWhen::kDuringRun},
           {2000, ChangedWhen::kDuringRun},
           {2001, ChangedWhen::kAfterRun}}) {
    EXPECT_EQ(ChangedAgainstRun(modified, 1000, 2000), when) << modified;
  }
}

}  // namespace
