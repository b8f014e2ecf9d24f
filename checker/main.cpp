// brindleck-check: the checks and the report of the window, without a window.
// It reads its arguments and hands them to the command they ask for.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "checker/arguments.h"
#include "checker/check_command.h"
#include "checker/mend_command.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

// Puts the program's name before the message on standard error and returns the error status, for
// the caller to return.
int Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardDescriptors();
  RaiseDescriptorLimit();
  IgnoreFileSizeSignal();
  PrepareStandardStreams();

  // argv is rebuilt from pointers into these strings and ends in a null as getopt_long expects, so
  // the strings must outlive the parse.
  std::vector<std::string> arguments = ProgramArguments(argc, argv);
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments) argument_pointers.push_back(argument.data());
  argument_pointers.push_back(nullptr);
  // ParseArguments sets this only when it returns nullopt, after --help, --version or a usage
  // error.
  int exit_status = kExitClean;
  const std::optional<Options> options =
      ParseArguments(static_cast<int>(arguments.size()), argument_pointers.data(), exit_status);
  if (!options) return exit_status;

  NativeFileSystem fs;
  // Both mend commands are refused before any folder is read when this build lacks the mend.
  if ((options->fix || options->undo) && !MendAvailable()) {
#ifdef _WIN32
    return Error(std::string(options->undo ? "--undo" : "--fix") + " is not available in the Windows build");
#else
    return Error(std::string(options->undo ? "--undo" : "--fix") + " is not available in this build (built without the mend)");
#endif
  }
  // --undo needs no lists, so it branches off before CheckCommand loads them.
  if (options->undo) return UndoCommand(*options, arguments, fs);
  return CheckCommand(*options, arguments, fs);
}
