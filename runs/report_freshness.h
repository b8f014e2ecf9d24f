// Whether a report shown is still what a run would give: what a front end
// needs to tell a report that is out of date. The folders a run checked
// (for watching them, or comparing their modification times), what a run
// was asked for beside what is chosen now, and when a file changed
// against the run. Nothing here reads the disk: times come from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "report/report_sink.h"
#include "runs/run.h"

// The most folders of a run a front end watches for changes; the rest have
// their modification times compared when it asks.
inline constexpr size_t kWatchedFoldersLimit = 1000;

// The folders a run checked, in the order it checked them, each once: the
// folder of each section of a folder run, the folder of each model of a
// file run. Without a trailing separator but for a root.
class RunFolders final : public ReportSink {
 public:
  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* /*closing_line*/) override {}
  void AbandonReport() override;

  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  void Add(std::string folder);

  std::vector<std::string> folders_;
  std::unordered_set<std::string> known_;
};

// A folder's modification time in milliseconds since the epoch; nullopt
// when it cannot be had (the folder has gone).
using FolderTime = std::optional<int64_t>;
using FolderTimeOf = std::function<FolderTime(const std::string& folder)>;

// The folders of a run beyond those watched, each with its time as read
// after the run.
class FolderTimes {
 public:
  FolderTimes() = default;
  FolderTimes(std::vector<std::string> folders, const FolderTimeOf& time_of);

  // The first folder whose time is not what it was (changed, gone, or back);
  // nullopt when none.
  std::optional<std::string> FirstChanged(const FolderTimeOf& time_of) const;
  size_t size() const { return folders_.size(); }

 private:
  std::vector<std::string> folders_;
  std::vector<FolderTime> times_;
};

// A run's folders split: the first `limit` to watch, the rest to compare.
struct FolderWatchPlan {
  std::vector<std::string> watched;
  std::vector<std::string> compared;
};
FolderWatchPlan PlanFolderWatch(const std::vector<std::string>& folders, size_t limit = kWatchedFoldersLimit);

// Why a report no longer is what Run would give now.
struct StaleReasons {
  bool options = false;  // a report option or the run mode changed
  bool target = false;   // another folder, or another choice of files
  bool folder = false;   // of the target: another folder
  bool files = false;    // files of the report changed on disk
  bool Any() const { return options || target || files; }
  bool operator==(const StaleReasons&) const = default;
};

// The reasons a report of the run `at_run` asked for is out of date with
// `now` chosen (what each checks, and its options). `from_controls`: the run
// checked what the controls chose (not files given otherwise, which no other
// folder or choice makes out of date). `files_changed` is carried over.
StaleReasons StaleReasonsOf(const RunRequest& at_run, const RunRequest& now, bool from_controls, bool files_changed);

// What the bar of a report out of date says: "The report is out of date —
// F5 runs it again (options changed, another folder opened)"; empty when it
// is not.
std::string StaleText(const StaleReasons& reasons);

// When a file last changed against a run that went from `run_start` to
// `run_end` (milliseconds since the epoch).
enum class ChangedWhen : uint8_t { kBeforeRun, kDuringRun, kAfterRun };
ChangedWhen ChangedAgainstRun(int64_t modified, int64_t run_start, int64_t run_end);
