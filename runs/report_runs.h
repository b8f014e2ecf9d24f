// The runs every front end makes: a file run over given paths and a folder
// run, each from InitialiseReport to FinaliseReport. A run called off
// (CheckContext::Cancelled) ends with AbandonReport instead, and gives false.
#pragma once

#include <string>
#include <vector>

#include "model_check/check_context.h"
#include "model_check/folder_check.h"
#include "report/report_writer.h"

// One "Selected Files:" section, one model per path, in order, each path
// used exactly as given.
bool ProcessFiles(const std::vector<std::string>& strPath, CheckContext& context, ReportWriter& report);

// Checks the models at `folder_path` + "/" + name for each name, as "Check
// File" mode does (an empty list still gives an empty section).
bool ProcessSelectedFiles(const std::string& folder_path, const std::vector<std::string>& names,
                          CheckContext& context, ReportWriter& report);

// A "Check Folder" run, or "Check Folder + Subfolder" when `with_subfolders`.
// `folder_path` comes without a trailing "/" ("" for the root); a folder's
// record reaches the report in parts of `limits`.
bool ProcessFolder(const std::string& folder_path, bool with_subfolders, CheckContext& context,
                   ReportWriter& report, RecordPartLimits limits = {});
