// Finding and reading the two volume list files.
#pragma once

#include <optional>
#include <string>

#include "platform/file_system.h"
#include "model_check/volume_lists.h"

// Reads rbvol.txt, then 3dpatchvol.txt, from `folder`. On failure `error`
// names the file and the system's reason, and the second file is not read
// when the first failed.
std::optional<VolumeLists> LoadVolumeLists(const std::string& folder, FileSystem& fs, std::string& error);

// Where an installed program keeps its list files, seen from the folder of
// the program: share/brindleck beside its bin folder.
std::string InstalledListFolder(const std::string& program_folder);

// The folder the programs read the list files from: the program's own
// folder, unless it holds neither list file and the installed list folder
// holds rbvol.txt.
std::string VolumeListFolder(const std::string& program_folder, FileSystem& fs);
