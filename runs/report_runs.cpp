/*
 * Drives a run's checks into a ReportWriter. A file run checks each path in turn and builds a
 * single section from the results. A folder run passes CheckFolder a FolderReport sink, which
 * forwards each folder part as it arrives. Facts are looked up only when a finder is given and the
 * report wants them. Every run begins with InitialiseReport and ends with FinaliseReport, or with
 * AbandonReport and a false result when it is cancelled.
 */
#include "runs/report_runs.h"

#include <utility>

#include "facts/fact_finder.h"
#include "model_check/model_check.h"
#include "platform/file_path.h"

namespace {

// Hands each folder the check delivers to the report as it comes, with its
// facts when some sink shows them.
class FolderReport final : public FolderSink {
 public:
  // facts_wanted_ is fixed when the sink is built, so WantsFacts is asked once per run, not once
  // per folder.
  FolderReport(ReportWriter& report, FactFinder* finder, bool mapped_defaults)
      : report_(report), finder_(finder), facts_wanted_(finder != nullptr && report.WantsFacts()),
        mapped_defaults_(mapped_defaults) {}
  void FolderChecked(clsFolderStatus folder, const std::string& folder_path, RecordPart part,
                     const std::vector<std::string>& file_names) override {
    // model_files points at the caller's names and facts at this sink's facts_, so both stay valid
    // only until GenerateReport returns; the next part overwrites facts_.
    SectionPlace place{
        .folder = folder_path, .model_paths = nullptr, .model_files = &file_names,
        .part = part, .facts = nullptr};
    if (facts_wanted_) {
      finder_->FindFacts(folder, folder_path, nullptr, mapped_defaults_, part, facts_);
      place.facts = &facts_;
    }
    report_.GenerateReport(std::move(folder), place);
  }
  void FolderUnreadable(const std::string& heading, const std::string& folder_path) override {
    report_.ReportUnreadableFolder(heading, folder_path);
  }
  void FolderWalked(const std::string& folder_path, const FolderListing& listing) override {
    report_.FolderWalked();
    // A finder keeps its lead indexes even when no sink shows facts during
    // the run: a window asks for a line's facts after it.
    if (finder_ != nullptr) finder_->FolderWalked(folder_path, listing);
  }

 private:
  ReportWriter& report_;
  FactFinder* finder_;
  const bool facts_wanted_;
  const bool mapped_defaults_;
  SectionFacts facts_;  // reused from part to part
};

}  // namespace

bool ProcessFiles(const std::vector<std::string>& strPath, CheckContext& context, ReportWriter& report,
                  FactFinder* finder) {
  clsFolderStatus folder;
  folder.strName = "Selected Files:";
  report.InitialiseReport();
  context.ExpectModels(strPath);
  for (const std::string& path : strPath) {
    // Cancellation is checked before each model, so it stops the run between models, and the
    // folder built so far never reaches the report.
    if (context.Cancelled()) {
      report.AbandonReport();
      return false;
    }
    clsModelStatus model = CheckModel(path, context);
    // The folder is marked not OK as soon as any model has a non-OK status or a read failure.
    if (model.intStatus != modelOK || !model.read_failure.empty()) folder.blnOK = false;
    folder.colModels.push_back(std::move(model));
  }
  // With no folder and model_paths set, a sink such as RunFolders takes the parent folder of each
  // path instead.
  SectionPlace place{.folder = {},
                     .model_paths = &strPath,
                     .model_files = nullptr,
                     .part = {},
                     .facts = nullptr};
  SectionFacts facts;
  if (finder != nullptr && report.WantsFacts()) {
    finder->FindFacts(folder, std::string(), &strPath, context.options().mapped_defaults, RecordPart(), facts);
    place.facts = &facts;
  }
  report.GenerateReport(std::move(folder), place);
  report.FinaliseReport();
  return true;
}

bool ProcessSelectedFiles(const std::string& folder_path, const std::vector<std::string>& names,
                          CheckContext& context, ReportWriter& report, FactFinder* finder) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  // An empty names list gives an empty paths list, and ProcessFiles still reports one empty
  // section.
  for (const std::string& name : names) paths.push_back(JoinFolderPath(folder_path, name));
  return ProcessFiles(paths, context, report, finder);
}

bool ProcessFolder(const std::string& folder_path, bool with_subfolders, CheckContext& context,
                   ReportWriter& report, FactFinder* finder, RecordPartLimits limits) {
  report.InitialiseReport();
  FolderReport sink(report, finder, context.options().mapped_defaults);
  CheckFolder(folder_path, with_subfolders, context, sink, limits);
  // Cancellation is checked only after CheckFolder returns, so sections already generated are
  // followed by AbandonReport rather than FinaliseReport.
  if (context.WasCancelled()) {
    report.AbandonReport();
    return false;
  }
  report.FinaliseReport();
  return true;
}
