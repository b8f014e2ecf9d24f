/*
 * Tells whether a shown report still matches what a run would give now. RunFolders acts as a
 * report sink during a run and collects each folder the run checked, once each, in first-seen
 * order. After the run, PlanFolderWatch splits that list into folders to watch and folders to
 * compare. FolderTimes records the compared folders' times through a caller-supplied FolderTimeOf,
 * and FirstChanged later checks them again with the same kind of callback. StaleReasonsOf and
 * StaleText turn a changed request or changed files into the text shown on the bar.
 */
#include "runs/report_freshness.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_path.h"

// Both containers are cleared, so a sink reused for another run starts empty; AbandonReport does
// the same, so a run that was called off leaves no folders behind.
void RunFolders::InitialiseReport() {
  folders_.clear();
  known_.clear();
}

void RunFolders::AbandonReport() { InitialiseReport(); }

// The root, "" as the runs take it, is kept as "/".
void RunFolders::Add(std::string folder) {
  if (folder.empty()) folder.push_back('/');
  // known_ removes duplicates while folders_ keeps the order of first sight, so adding "a", "b",
  // "a" gives ["a", "b"].
  if (known_.insert(folder).second) folders_.push_back(std::move(folder));
}

void RunFolders::GenerateReport(const ReportSection& section) {
  // Only a section's first part is counted, since the later parts belong to the same section.
  if (!section.part.first) return;
  if (!section.folder_path.empty()) {
    Add(TrimTrailingSlashes(section.folder_path));
    return;
  }
  // A file run's section names no folder, so the parent of each of its model paths is added
  // instead.
  if (section.model_paths == nullptr) return;
  for (const std::string& path : *section.model_paths) Add(ParentFolder(path));
}

FolderTimes::FolderTimes(std::vector<std::string> folders, const FolderTimeOf& time_of)
    : folders_(std::move(folders)) {
  times_.reserve(folders_.size());
  for (const std::string& folder : folders_) times_.push_back(time_of(folder));
}

std::optional<std::string> FolderTimes::FirstChanged(const FolderTimeOf& time_of) const {
  for (size_t index = 0; index < folders_.size(); ++index) {
    // An absent time differs from any real time, so a folder that went away or came back counts as
    // changed; one that is still gone does not.
    if (time_of(folders_[index]) != times_[index]) return folders_[index];
  }
  return std::nullopt;
}

FolderWatchPlan PlanFolderWatch(const std::vector<std::string>& folders, size_t limit) {
  // The min keeps the split within the list: with 1500 folders and a limit of 1000, 1000 are
  // watched and 500 compared; with 3 folders, all 3 are watched and none compared.
  const auto split = folders.begin() + static_cast<std::ptrdiff_t>(std::min(limit, folders.size()));
  return FolderWatchPlan{.watched = {folders.begin(), split}, .compared = {split, folders.end()}};
}

StaleReasons StaleReasonsOf(const RunRequest& at_run, const RunRequest& now, bool from_controls, bool files_changed) {
  StaleReasons reasons{.files = files_changed};
  const RunTarget& was = at_run.target;
  const RunTarget& is = now.target;
  // When the run mode differs, the change is reported under options only, and folder and target
  // stay false.
  reasons.options = at_run.options != now.options || (from_controls && was.kind != is.kind);
  // Files chosen in a folder are named with it: another folder or another
  // choice of files is another list of paths.
  if (from_controls && was.kind == is.kind) {
    reasons.folder = was.folder != is.folder;
    // With the same folder but other paths, target is true and folder false, so the text says
    // "other files chosen".
    reasons.target = reasons.folder || was.paths != is.paths;
  }
  return reasons;
}

std::string StaleText(const StaleReasons& reasons) {
  std::vector<std::string_view> why;
  if (reasons.options) why.push_back("options changed");
  if (reasons.target) why.push_back(reasons.folder ? "another folder opened" : "other files chosen");
  if (reasons.files) why.push_back("files changed on disk");
  if (why.empty()) return {};
  std::string text = "The report is out of date \u2014 F5 runs it again (";
  for (size_t index = 0; index < why.size(); ++index) {
    if (index > 0) text += ", ";
    text += why[index];
  }
  return text + ")";
}

ChangedWhen ChangedAgainstRun(int64_t modified, int64_t run_start, int64_t run_end) {
  // Both ends of the run count as during it: with start 100 and end 200, a time of 200 is during,
  // 201 is after and 99 is before.
  if (modified > run_end) return ChangedWhen::kAfterRun;
  if (modified >= run_start) return ChangedWhen::kDuringRun;
  return ChangedWhen::kBeforeRun;
}
