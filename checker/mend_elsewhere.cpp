// brindleck-check without the mend's imaging libraries, so that a check
// starts small: for --fix and --undo this process becomes brindleck-mend,
// the same program with the mend, given the same arguments (and the list
// folder found here, when none was given).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "checker/mend_command.h"
#include "platform/file_path.h"
#include "platform/process.h"
#include "platform/program.h"

#ifndef BRINDLECK_MEND_FROM_PROGRAM
#define BRINDLECK_MEND_FROM_PROGRAM "../libexec/brindleck"
#endif

namespace {

constexpr const char* kMendProgram = "brindleck-mend";

int BecomeMend(std::vector<std::string> arguments, NativeFileSystem& fs) {
  const std::optional<std::string> program_folder =
      ProgramFolder(arguments.empty() ? nullptr : arguments.front().c_str());
  if (!program_folder) {
    std::fprintf(stderr, "%s: cannot tell where %s is installed, nor so where the mend is\n", kProgram, kProgram);
    return kExitError;
  }
  // Beside this program in a build; where the installation puts it else.
  std::string mend = JoinPath(*program_folder, kMendProgram);
  if (fs.KindOf(mend) != EntryKind::kRegular) {
    mend = (std::filesystem::path(*program_folder) / BRINDLECK_MEND_FROM_PROGRAM / kMendProgram)
               .lexically_normal()
               .string();
  }
  const int error = BecomeProgram(mend, arguments);
  std::fprintf(stderr, "%s: cannot start the mend, %s: %s\n", kProgram, mend.c_str(), std::strerror(error));
  return kExitError;
}

}  // namespace

bool MendAvailable() { return true; }

int MendCommand(const Options& options, const std::vector<std::string>& arguments, const std::string& lists_folder,
                const VolumeLists& /*lists*/, const std::string& /*folder*/, NativeFileSystem& fs) {
  std::vector<std::string> given = arguments;
  if (!options.lists_folder && !given.empty()) given.insert(given.begin() + 1, "--lists=" + lists_folder);
  return BecomeMend(std::move(given), fs);
}

int UndoCommand(const Options& /*options*/, const std::vector<std::string>& arguments, NativeFileSystem& fs) {
  return BecomeMend(arguments, fs);
}
