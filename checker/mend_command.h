// brindleck-check --fix and --undo: the plan printed, carried out and
// checked again, or one application put back.
#pragma once

#include <string>
#include <vector>

#include "checker/arguments.h"
#include "model_check/volume_lists.h"
#include "platform/file_system.h"

// Whether this build has the mend; without it both commands are errors.
bool MendAvailable();

// --fix, with the lists loaded from `lists_folder` and `folder` the folder
// run's folder (no trailing "/"); the exit status. `arguments` are the
// program's own, its name first.
int MendCommand(const Options& options, const std::vector<std::string>& arguments, const std::string& lists_folder,
                const VolumeLists& lists, const std::string& folder, NativeFileSystem& fs);

// --undo=JOURNAL; the exit status.
int UndoCommand(const Options& options, const std::vector<std::string>& arguments, NativeFileSystem& fs);
