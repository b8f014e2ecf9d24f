// A build without the mend: --fix and --undo are refused before anything runs.
#include "checker/mend_command.h"

bool MendAvailable() { return false; }

int MendCommand(const Options& /*options*/, const std::vector<std::string>& /*arguments*/,
                const std::string& /*lists_folder*/, const VolumeLists& /*lists*/, const std::string& /*folder*/,
                NativeFileSystem& /*fs*/) {
  return kExitError;
}

int UndoCommand(const Options& /*options*/, const std::vector<std::string>& /*arguments*/, NativeFileSystem& /*fs*/) {
  return kExitError;
}
