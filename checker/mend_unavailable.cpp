// A build without the mend: --fix and --undo are refused before anything runs.
#include "checker/mend_command.h"

bool MendAvailable() { return false; }

int MendCommand(const Options& /*options*/, const VolumeLists& /*lists*/, const std::string& /*folder*/,
                NativeFileSystem& /*fs*/) {
  return kExitError;
}

int UndoCommand(const Options& /*options*/, NativeFileSystem& /*fs*/) { return kExitError; }
