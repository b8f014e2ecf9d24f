#include "runs/report_freshness.h"

#include <algorithm>
#include <utility>

#include "platform/file_path.h"

void RunFolders::InitialiseReport() {
  folders_.clear();
  known_.clear();
}

void RunFolders::AbandonReport() { InitialiseReport(); }

// The root, "" as the runs take it, is kept as "/".
void RunFolders::Add(std::string folder) {
  if (folder.empty()) folder.push_back('/');
  if (known_.insert(folder).second) folders_.push_back(std::move(folder));
}

void RunFolders::GenerateReport(const ReportSection& section) {
  if (!section.part.first) return;
  if (!section.folder_path.empty()) {
    Add(TrimTrailingSlashes(section.folder_path));
    return;
  }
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
    if (time_of(folders_[index]) != times_[index]) return folders_[index];
  }
  return std::nullopt;
}

FolderWatchPlan PlanFolderWatch(const std::vector<std::string>& folders, size_t limit) {
  const auto split = folders.begin() + static_cast<std::ptrdiff_t>(std::min(limit, folders.size()));
  return FolderWatchPlan{.watched = {folders.begin(), split}, .compared = {split, folders.end()}};
}

StaleReasons StaleReasonsOf(const RunInputs& at_run, const RunInputs& now, bool from_controls, bool files_changed) {
  StaleReasons reasons{.files = files_changed};
  reasons.options = at_run.all_bmps != now.all_bmps || at_run.mapped_defaults != now.mapped_defaults ||
                    (from_controls && at_run.mode != now.mode);
  if (from_controls && at_run.mode == now.mode) {
    reasons.target =
        at_run.folder != now.folder || (now.mode == RunInputs::Mode::kFiles && at_run.selection != now.selection);
  }
  return reasons;
}

ChangedWhen ChangedAgainstRun(int64_t modified, int64_t run_start, int64_t run_end) {
  if (modified > run_end) return ChangedWhen::kAfterRun;
  if (modified >= run_start) return ChangedWhen::kDuringRun;
  return ChangedWhen::kBeforeRun;
}
