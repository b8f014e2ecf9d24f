// A check of the checker's command line: the run, its outputs written all
// or none, and the status it ends with.
#pragma once

#include <string>
#include <vector>

#include "checker/arguments.h"
#include "platform/file_system.h"

int CheckCommand(const Options& options, const std::vector<std::string>& arguments, NativeFileSystem& fs);
