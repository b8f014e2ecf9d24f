// The drivers of a run: a file run over given paths and a folder run, each
// from InitialiseReport to FinaliseReport, with the facts of each record
// found beside it when a finder is given and some sink shows them. A run
// called off (CheckContext::Cancelled) ends with AbandonReport instead, and
// gives false. Run (run.h) is the one place that sets them up.
#pragma once

#include <string>
#include <vector>

#include "model_check/check_context.h"
#include "model_check/folder_check.h"
#include "report/report_writer.h"

class FactFinder;

// One "Selected Files:" section, one model per path, in order, each path
// used exactly as given.
bool ProcessFiles(const std::vector<std::string>& strPath, CheckContext& context, ReportWriter& report,
                  FactFinder* finder = nullptr);

// Checks the models at `folder_path` + "/" + name for each name, as "Check
// File" mode does (an empty list still gives an empty section).
bool ProcessSelectedFiles(const std::string& folder_path, const std::vector<std::string>& names,
                          CheckContext& context, ReportWriter& report, FactFinder* finder = nullptr);

// A "Check Folder" run, or "Check Folder + Subfolder" when `with_subfolders`.
// `folder_path` comes without a trailing "/" ("" for the root); a folder's
// record reaches the report in parts of `limits`. The finder, when given,
// learns every folder walked, whether or not a sink shows facts.
bool ProcessFolder(const std::string& folder_path, bool with_subfolders, CheckContext& context,
                   ReportWriter& report, FactFinder* finder = nullptr, RecordPartLimits limits = {});
