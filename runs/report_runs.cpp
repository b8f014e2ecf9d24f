#include "runs/report_runs.h"

#include <utility>

#include "model_check/file_path.h"
#include "model_check/folder_check.h"
#include "model_check/model_check.h"

namespace {

// Hands each folder the check delivers to the report as it comes.
class FolderReport final : public FolderSink {
 public:
  explicit FolderReport(ReportWriter& report) : report_(report) {}
  void FolderChecked(clsFolderStatus folder, const std::string& folder_path, RecordPart part) override {
    report_.GenerateReport(std::move(folder), SectionPlace{.folder = folder_path, .model_paths = nullptr, .part = part});
  }
  void FolderUnreadable(const std::string& heading, const std::string& folder_path) override {
    report_.ReportUnreadableFolder(heading, folder_path);
  }
  void FolderWalked(const std::string& folder_path, const FolderListing& listing) override {
    report_.FolderWalked(folder_path, listing);
  }

 private:
  ReportWriter& report_;
};

}  // namespace

bool ProcessFiles(const std::vector<std::string>& strPath, CheckContext& context, ReportWriter& report) {
  clsFolderStatus folder;
  folder.strName = "Selected Files:";
  report.InitialiseReport();
  context.ExpectModels(strPath);
  for (const std::string& path : strPath) {
    if (context.Cancelled()) {
      report.AbandonReport();
      return false;
    }
    clsModelStatus model = CheckModel(path, context);
    if (model.intStatus != modelOK) folder.blnOK = false;
    folder.colModels.push_back(std::move(model));
  }
  report.GenerateReport(std::move(folder), SectionPlace{.folder = {}, .model_paths = &strPath, .part = {}});
  report.FinaliseReport();
  return true;
}

bool ProcessSelectedFiles(const std::string& folder_path, const std::vector<std::string>& names,
                          CheckContext& context, ReportWriter& report) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(JoinFolderPath(folder_path, name));
  return ProcessFiles(paths, context, report);
}

bool ProcessFolder(const std::string& folder_path, bool with_subfolders, CheckContext& context,
                   ReportWriter& report, RecordPartLimits limits) {
  report.InitialiseReport();
  FolderReport sink(report);
  CheckFolder(folder_path, with_subfolders, context, sink, limits);
  if (context.WasCancelled()) {
    report.AbandonReport();
    return false;
  }
  report.FinaliseReport();
  return true;
}
