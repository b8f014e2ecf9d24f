// brindleck-check: the checks and the report of the window, without a window.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "checker/arguments.h"
#include "checker/streamed_file.h"
#include "checker/terminal_status.h"
#include "model_check/check_context.h"
#include "model_check/fact_finder.h"
#include "model_check/file_path.h"
#include "model_check/file_system.h"
#include "model_check/model_check.h"
#include "model_check/model_read_ahead.h"
#include "model_check/model_scan.h"
#include "report/json_report.h"
#include "report/report_file.h"
#include "report/report_writer.h"
#include "report/rtf_report.h"
#include "report/text_report.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"
#include "runs/run_failures.h"
#include "runs/run_settings.h"

namespace {

int Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardDescriptors();
  RaiseDescriptorLimit();

  int exit_status = kExitClean;
  const std::optional<Options> options = ParseArguments(argc, argv, exit_status);
  if (!options) return exit_status;

  PosixFileSystem fs;
  std::string error;
  // A report is never saved over a file the run reads: the target is
  // watched for from the start. A target that is standard output takes the
  // report as "-" does.
  const bool to_stdout_rtf = options->output && (*options->output == "-" || IsStandardOutput(*options->output));
  const bool to_stdout_json = options->json && (*options->json == "-" || IsStandardOutput(*options->json));
  std::optional<FileIdentity> output_identity;
  if (options->output && !to_stdout_rtf) {
    output_identity = IdentityOfFile(*options->output);
    if (output_identity) fs.WatchInput(*output_identity);
  }
  std::string lists_folder;
  if (options->lists_folder) {
    lists_folder = *options->lists_folder;
  } else {
    const std::optional<std::string> program_folder = ProgramFolder(argc > 0 ? argv[0] : nullptr);
    if (!program_folder) return Error(std::string("cannot tell where ") + kProgram + " is installed; give --lists");
    lists_folder = VolumeListFolder(*program_folder, fs);
  }
  const std::optional<VolumeLists> lists = LoadVolumeLists(lists_folder, fs, error);
  if (!lists) return Error(error);

  // The folder given loses its trailing "/"; the root becomes "" and its
  // sections are named from "/".
  std::string folder = options->folder;
  std::string file_list_path;
  if (options->mode != Mode::kFiles) {
    if (const int folder_error = ErrorUnlessFolder(folder)) return Error(folder + ": " + std::strerror(folder_error));
    folder = TrimTrailingSlashes(folder);
    file_list_path = folder.empty() ? "/" : folder;
  }

  // A model path given that cannot be read is named now; the report still
  // shows it, and the run ends with status 2.
  const bool unreadable_paths = ReportUnreadableModelPaths(*options, fs, stderr);

  const char* no_colour = std::getenv("NO_COLOR");
  const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) != 0;
  const bool colour = options->colour == Colour::kAlways ||
                      (options->colour == Colour::kAuto && stdout_is_terminal &&
                       (no_colour == nullptr || *no_colour == '\0'));

  TerminalStatus status(::isatty(STDERR_FILENO) != 0);
  const RunSettings settings(options->problems_only ? 0 : 1, options->mapped_defaults ? 1 : 0, file_list_path);
  // Standard output carries the RTF report with "-o -", else the text.
  StreamOutput standard_output(stdout, stdout_is_terminal ? &status : nullptr);
  // The text is held back while it is small, so that a run that fails (a
  // save, a shortage of descriptors) prints nothing but its error.
  HeldOutput held_text(standard_output);
  const bool to_file = options->output && !to_stdout_rtf;
  // The RTF file is written as its sections come and put in place only once
  // the run is known to be sound.
  ReportFileOutput rtf_file(to_file ? *options->output : std::string());
  RtfStream rtf(to_stdout_rtf ? static_cast<ReportOutput&>(standard_output) : rtf_file);
  TextReport text(held_text, colour, stdout_is_terminal);
  text.ShowExplanations(options->explain);
  text.ShowOrphans(options->orphans);
  // The JSON document streams into its file (or to standard output) as the
  // run goes.
  std::optional<StreamedFile> json_file;
  if (options->json && !to_stdout_json) {
    json_file.emplace(*options->json);
    if (!json_file->Open(error)) return Error(*options->json + ": " + error);
  }
  JsonReport json(json_file ? static_cast<ReportOutput&>(*json_file) : standard_output, settings);
  std::vector<ReportSink*> sinks;
  if (options->output) sinks.push_back(&rtf);
  if (!to_stdout_rtf && !to_stdout_json) sinks.push_back(&text);
  if (options->json) sinks.push_back(&json);
  ReportWriter report(settings, status, sinks);
  NameLimit name_limit;
  try {
    // The model files are read on a second thread while this one resolves
    // bitmaps and writes the report, in the same order as without it.
    ModelReadAhead read_ahead(fs, 64, &name_limit);
    CheckContext context(*lists, fs, status, settings);
    context.SetReadAhead(&read_ahead);
    context.SetNameLimit(&name_limit);
    // Facts beside the records only when a sink shows them: a plain run
    // builds none of their indexes, one that shows only orphans no lead
    // index.
    std::optional<FactFinder> finder;
    if (options->explain || options->orphans || options->json) {
      finder.emplace(context, options->explain || options->json.has_value());
      report.SetFactFinder(&*finder);
    }
    if (options->mode == Mode::kFiles) {
      ProcessFiles(options->paths, context, report);
    } else {
      ProcessFolder(folder, options->mode == Mode::kTree, context, report);
    }
  } catch (const std::bad_alloc&) {
    status.ClearStatus();
    return Error(std::string(kOutOfMemoryText));
  }
  status.ClearStatus();

  // Names past the limit, or a file that could not be read for want of
  // descriptors or memory and was taken for an unreadable one: the report
  // would be wrong.
  if (const std::optional<std::string> untrusted = UntrustedRunText(name_limit, fs.resource_failure())) {
    return Error(*untrusted);
  }
  if (output_identity && fs.OpenedForReading(*output_identity)) {
    return Error(*options->output + ": is an input of this run; not overwritten");
  }
  if (json_file && !json_file->Commit(error)) return Error(*options->json + ": " + error);
  if (to_file && !rtf_file.Commit(error)) {
    return Error(*options->output + ": " + error);
  }
  held_text.Release();
  // The counts follow the text; where standard output carries a document,
  // they go to standard error.
  if (options->summary) {
    const std::string summary = SummaryText(report.summary());
    if (to_stdout_rtf || to_stdout_json) {
      std::fputs(summary.c_str(), stderr);
    } else {
      standard_output.Write(summary);
    }
  }
  if (!standard_output.Finish()) return Error(std::string("standard output: ") + std::strerror(standard_output.error()));
  if (unreadable_paths) return kExitError;
  return report.blnAllClean ? kExitClean : kExitProblems;
}
