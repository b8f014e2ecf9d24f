// brindleck-check: the checks and the report of the window, without a window.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "checker/arguments.h"
#include "checker/terminal_status.h"
#include "model_check/check_context.h"
#include "model_check/model_read_ahead.h"
#include "report/report_file.h"
#include "report/report_writer.h"
#include "report/rtf_report.h"
#include "report/text_report.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"
#include "runs/run_settings.h"

namespace {

int Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitError;
}

std::string ExecutableFolder() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return ".";
  buffer.resize(static_cast<size_t>(n));
  const size_t slash = buffer.rfind('/');
  return slash == 0 ? "/" : buffer.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  int exit_status = kExitClean;
  const std::optional<Options> options = ParseArguments(argc, argv, exit_status);
  if (!options) return exit_status;

  PosixFileSystem fs;
  std::string error;
  const std::optional<VolumeLists> lists =
      LoadVolumeLists(options->lists_folder.value_or(VolumeListFolder(ExecutableFolder(), fs)), fs, error);
  if (!lists) return Error(error);

  // The folder given loses its trailing "/"; the root becomes "" and its
  // sections are named from "/".
  std::string folder = options->folder;
  std::string file_list_path;
  if (options->mode != Mode::kFiles) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return Error(folder + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return Error(folder + ": " + std::strerror(ENOTDIR));
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    file_list_path = folder.empty() ? "/" : folder;
  }

  // A model path given that cannot be read is named now; the report still
  // shows it, and the run ends with status 2.
  const bool unreadable_paths = ReportUnreadableModelPaths(*options, fs, stderr);

  const bool to_stdout_rtf = options->output && *options->output == "-";
  const char* no_colour = std::getenv("NO_COLOR");
  const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) != 0;
  const bool colour = options->colour == Colour::kAlways ||
                      (options->colour == Colour::kAuto && stdout_is_terminal &&
                       (no_colour == nullptr || *no_colour == '\0'));

  TerminalStatus status(::isatty(STDERR_FILENO) != 0);
  const RunSettings settings(options->problems_only ? 0 : 1, options->mapped_defaults ? 1 : 0, file_list_path);
  // Standard output carries the RTF report with "-o -", else the text.
  StreamOutput standard_output(stdout, stdout_is_terminal ? &status : nullptr);
  // With a report file, the text waits until the file is saved: a failed
  // save prints nothing but its error.
  const bool to_file = options->output && !to_stdout_rtf;
  StringOutput rtf_file;
  StringOutput held_text;
  RtfStream rtf(to_stdout_rtf ? static_cast<ReportOutput&>(standard_output) : rtf_file);
  TextReport text(to_file ? static_cast<ReportOutput&>(held_text) : standard_output, colour, stdout_is_terminal);
  std::vector<ReportSink*> sinks;
  if (options->output) sinks.push_back(&rtf);
  if (!to_stdout_rtf) sinks.push_back(&text);
  ReportWriter report(settings, status, sinks);
  {
    // The model files are read on a second thread while this one resolves
    // bitmaps and writes the report, in the same order as without it.
    ModelReadAhead read_ahead(fs);
    CheckContext context(*lists, fs, status, settings);
    context.SetReadAhead(&read_ahead);
    if (options->mode == Mode::kFiles) {
      ProcessFiles(options->paths, context, report);
    } else {
      ProcessFolder(folder, options->mode == Mode::kTree, context, report);
    }
  }
  status.ClearStatus();

  if (to_file) {
    if (!WriteFileAtomically(*options->output, rtf_file.text, error)) return Error(*options->output + ": " + error);
    standard_output.Write(held_text.text);
  }
  if (!standard_output.Finish()) return Error(std::string("standard output: ") + std::strerror(standard_output.error()));
  if (unreadable_paths) return kExitError;
  return report.blnAllClean ? kExitClean : kExitProblems;
}
