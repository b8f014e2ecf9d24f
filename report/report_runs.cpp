/*
 * Drives a report run. A file run checks each given path with CheckModel and gathers the results
 * into one folder record headed "Selected Files:", which goes to the report between
 * InitialiseReport and FinaliseReport. A folder run brackets CheckFolder the same way, and
 * CheckFolder writes its own sections.
 */
#include "report_runs.h"

#include <utility>

#include "folder_check.h"

void ProcessFiles(const std::vector<std::string>& strPath, CheckContext& context, ReportDocument& report) {
  // 1.
  clsFolderStatus folder;
  folder.strName = "Selected Files:";
  // 2.
  report.InitialiseReport();
  // 3.
  context.ExpectModels(strPath);
  for (const std::string& path : strPath) {
    clsModelStatus model = CheckModel(path, context);
    // One model that is not modelOK marks the whole record as not OK.
    if (model.intStatus != modelOK) folder.blnOK = false;
    folder.colModels.push_back(std::move(model));
  }
  // 4.
  report.GenerateReport(std::move(folder));
  // 5.
  report.FinaliseReport();
}

void ProcessSelectedFiles(const std::string& folder_path, const std::vector<std::string>& names,
                          CheckContext& context, ReportDocument& report) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  // Each name is joined to folder_path with a "/", so "data" and "x" give "data/x".
  for (const std::string& name : names) paths.push_back(folder_path + "/" + name);
  ProcessFiles(paths, context, report);
}

void ProcessFolder(const std::string& folder_path, bool with_subfolders, CheckContext& context,
                   ReportDocument& report) {
  report.InitialiseReport();
  CheckFolder(folder_path, with_subfolders, context, report);
  report.FinaliseReport();
}
