/*
 * Finds and reads the two volume list files. VolumeListFolder picks the folder by probing for the
 * files, with InstalledListFolder as the fallback location worked out from the program's folder.
 * LoadVolumeLists then reads both files from that folder through the FileSystem, stopping at the
 * first failure.
 */
#include "runs/list_files.h"

#include <filesystem>

#include "platform/file_path.h"

std::optional<VolumeLists> LoadVolumeLists(const std::string& folder, FileSystem& fs, std::string& error) {
  VolumeLists lists;
  // Each read fills one string of the lists. On failure it writes "path: reason" into error and
  // returns false, so the caller stops there.
  const auto read = [&](std::string_view name, std::string& into) {
    const std::string path = JoinPath(folder, name);
    FileRead file = fs.ReadWholeFile(path);
    if (!file.ok()) {
      error = path + ": " + ErrorText(file.error);
      return false;
    }
    into = std::move(file.bytes);
    return true;
  };
  // rbvol.txt is read whole before 3dpatchvol.txt is opened.
  if (!read(kRBVolFileName, lists.strRBVol)) return std::nullopt;
  if (!read(kPatchVolFileName, lists.strPatchVol)) return std::nullopt;
  return lists;
}

// The list folder of an installed program, relative to the program's folder;
// the build sets it from the install layout.
#ifndef BRINDLECK_LISTS_FROM_PROGRAM
#define BRINDLECK_LISTS_FROM_PROGRAM "../share/brindleck"
#endif

std::string InstalledListFolder(const std::string& program_folder) {
  // lexically_normal folds the "..". With the default setting, a program folder of /opt/x/bin
  // gives /opt/x/share/brindleck.
  return (std::filesystem::path(program_folder) / BRINDLECK_LISTS_FROM_PROGRAM).lexically_normal().string();
}

std::string VolumeListFolder(const std::string& program_folder, FileSystem& fs) {
  const auto exists = [&fs](const std::string& folder, std::string_view name) {
    // Any entry kind other than kOther counts as the file being there.
    return fs.KindOf(JoinPath(folder, name)) != EntryKind::kOther;
  };
  // The program's folder wins if it holds even one of the two files. The installed folder is taken
  // only when it holds rbvol.txt. Otherwise the program's folder is returned anyway.
  if (exists(program_folder, kRBVolFileName) || exists(program_folder, kPatchVolFileName)) return program_folder;
  const std::string installed = InstalledListFolder(program_folder);
  if (exists(installed, kRBVolFileName)) return installed;
  return program_folder;
}

