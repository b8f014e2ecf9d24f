// Checking one model file: every bitmap name it holds, each resolved against
// the model's folder and the two volume lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/check_context.h"
#include "model_check/check_records.h"
#include "platform/file_system.h"

// Reads the file's bytes followed by one zero byte; empty when it cannot be
// read. The reference form of reading a model: the check itself scans the
// file in pieces (ScanModelFile) and is tested against this.
std::string ReadFileBytes(const std::string& path, FileSystem& fs);

// Classifies each name into a new clsBMPStatus appended to `mapped` or
// `standard`; true when every bitmap will be found in a usable form.
bool CheckBitmaps(const std::vector<std::string>& names, const std::string& folder,
                  std::vector<clsBMPStatus>& mapped, std::vector<clsBMPStatus>& standard,
                  std::string_view model_file_name, CheckContext& context);

// Checks the model file at `path` (folder "/" name, or a bare name in the
// current folder).
clsModelStatus CheckModel(const std::string& path, CheckContext& context);

// The same, with the file opened at `path` but recorded and mapped under
// `model_file_name`, which lives in `folder` (empty or ending in "/").
clsModelStatus CheckModelAs(const std::string& path, const std::string& folder,
                            const std::string& model_file_name, CheckContext& context);
