#include "checker/check_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checker/mend_command.h"
#include "checker/output_targets.h"
#include "checker/stream_output.h"
#include "checker/streamed_file.h"
#include "checker/terminal_status.h"
#include "model_check/folder_check.h"
#include "platform/file_path.h"
#include "platform/process.h"
#include "platform/program.h"
#include "report/finding_codes.h"
#include "report/github_annotations.h"
#include "report/held_output.h"
#include "report/json_report.h"
#include "report/junit_report.h"
#include "report/markdown_summary.h"
#include "report/report_file.h"
#include "report/rtf_report.h"
#include "report/text_report.h"
#include "runs/list_files.h"
#include "runs/run.h"
#include "runs/run_status.h"

namespace {

int Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitError;
}

}  // namespace

int CheckCommand(const Options& options, const std::vector<std::string>& arguments, NativeFileSystem& fs) {
  std::string error;
  // A target that is standard output takes the report as "-" does.
  const bool to_stdout_rtf = options.output && SpellsStandardOutput(*options.output);
  const bool to_stdout_json = options.json && SpellsStandardOutput(*options.json);
  const bool to_file = options.output && !to_stdout_rtf;

  // No two outputs share a target: one would overwrite or splice into the
  // other. The text report and --github take standard output.
  std::vector<OutputTarget> outputs;
  if (options.output) outputs.push_back({"-o " + *options.output, *options.output, to_stdout_rtf});
  for (const auto& [name, path] : {std::pair{"--json", &options.json}, std::pair{"--junit", &options.junit},
                                   std::pair{"--markdown", &options.markdown}}) {
    if (*path) outputs.push_back({std::string(name) + "=" + **path, **path, SpellsStandardOutput(**path)});
  }
  if (options.github) {
    outputs.push_back({"--github", "", true});
  } else if (!to_stdout_rtf && !to_stdout_json) {
    outputs.push_back({"the text report", "", true});
  }
  if (const auto shared = SharedTarget(outputs)) {
    const OutputTarget& first = outputs[shared->first];
    return Error(first.named + " and " + outputs[shared->second].named +
                 (first.to_standard_output ? " both write to standard output" : " name the same file") +
                 "; nothing written");
  }

  TerminalStatus status(IsTerminal(StandardStream::kError));
  OutputGuards guards(fs);
  RunRequest request{.guards = &guards};
  // No output is saved over a file the run reads, the lists included.
  for (const OutputTarget& output : outputs) {
    if (!output.to_standard_output) guards.Add(output.path);
  }
  std::string lists_folder;
  if (options.lists_folder) {
    lists_folder = *options.lists_folder;
  } else {
    const std::optional<std::string> program_folder =
        ProgramFolder(arguments.empty() ? nullptr : arguments.front().c_str());
    if (!program_folder) return Error(std::string("cannot tell where ") + kProgram + " is installed; give --lists");
    lists_folder = VolumeListFolder(*program_folder, fs);
  }
  const std::optional<VolumeLists> lists = LoadVolumeLists(lists_folder, fs, error);
  if (!lists) return Error(error);

  // The folder given loses its trailing separator; a root becomes "" (on
  // Windows "D:", "\\server\share") and its sections are named from below
  // it.
  std::string folder = options.folder;
  if (options.mode != Mode::kFiles) {
    if (const int folder_error = ErrorUnlessFolder(folder)) return Error(folder + ": " + std::strerror(folder_error));
    folder = TrimTrailingSlashes(folder);
  }
  if (options.fix) return MendCommand(options, arguments, lists_folder, *lists, folder, fs);

  const char* no_colour = std::getenv("NO_COLOR");
  const bool stdout_is_terminal = IsTerminal(StandardStream::kOutput);
  const bool colour = options.colour == Colour::kAlways ||
                      (options.colour == Colour::kAuto && stdout_is_terminal &&
                       (no_colour == nullptr || *no_colour == '\0'));

  const ReportOptions report_options{.all_bmps = !options.problems_only, .mapped_defaults = options.mapped_defaults};
  // Standard output carries the RTF report with "-o -", else the text.
  StreamOutput standard_output(stdout, stdout_is_terminal ? &status : nullptr);
  // The text is held back while it is small, so that a run that fails (a
  // save, a shortage of descriptors) prints nothing but its error.
  HeldOutput held_text(standard_output);
  // The RTF file is written as its sections come and put in place only once
  // the run is known to be sound.
  ReportFileOutput rtf_file(to_file ? *options.output : std::string());
  RtfStream rtf(to_stdout_rtf ? static_cast<ReportOutput&>(standard_output) : rtf_file);
  TextReport text(held_text, colour, stdout_is_terminal);
  text.ShowExplanations(options.explain);
  text.ShowOrphans(options.orphans);
  // The JSON document streams into its file (or to standard output) as the
  // run goes.
  std::optional<StreamedFile> json_file;
  if (options.json && !to_stdout_json) {
    json_file.emplace(*options.json);
    if (!json_file->Open(error)) return Error(*options.json + ": " + error);
  }
  JsonRunInfo json_info{.tool_version = std::string(VersionText()),
                        .mode = options.mode == Mode::kFiles ? "files" : options.mode == Mode::kFolder ? "folder" : "tree",
                        .folder = options.folder,
                        .files = options.paths,
                        .gate = options.gate};
  JsonReport json(json_file ? static_cast<ReportOutput&>(*json_file) : standard_output, report_options,
                  std::move(json_info));

  // The JUnit document is held a folder at a time and written as the RTF
  // file is, put in place with the run's other files.
  std::optional<ReportFileOutput> junit_file;
  std::optional<JunitReport> junit;
  if (options.junit) {
    junit_file.emplace(*options.junit);
    junit.emplace(*junit_file, options.gate);
  }

  std::optional<ReportFileOutput> markdown_file;
  std::optional<MarkdownSummary> markdown;

  // The findings decide the exit status under --fail-on and --ignore.
  FindingTally findings;
  request.sinks.push_back(&findings);
  if (options.output) request.sinks.push_back(&rtf);
  // With --github, standard output carries only workflow commands, so that
  // no name can forge one.
  const std::string full_report = options.json && !to_stdout_json ? *options.json
                                  : to_file                        ? *options.output
                                                                   : std::string();
  GithubAnnotations annotations(standard_output, options.gate, options.max_annotations,
                                WorkingFolder(), full_report);
  if (options.github) {
    request.sinks.push_back(&annotations);
  } else if (!to_stdout_rtf && !to_stdout_json) {
    request.sinks.push_back(&text);
  }
  if (options.json) request.sinks.push_back(&json);
  if (options.markdown) {
    markdown_file.emplace(*options.markdown);
    markdown.emplace(*markdown_file, options.gate, full_report);
    request.sinks.push_back(&*markdown);
  }
  if (junit) request.sinks.push_back(&*junit);
  if (options.explain || options.json) {
    request.facts = RunFacts::kAll;
  } else if (options.orphans || options.github || options.junit || options.markdown) {
    // Which file a bitmap was found as needs no lead index.
    request.facts = RunFacts::kOrphans;
  }
  const RunTarget target = RunTargetOf(options, folder);
  request.target = target;
  request.options = report_options;
  const RunOutcome outcome = StartRun(request, *lists, fs, status).outcome;
  if (outcome.end != RunOutcome::End::kFinished) return Error(outcome.failure);
  // The run's files are all put in place or none: each is written whole
  // first, and only then does any take its target's place.
  if (json_file && !json_file->Finish(error)) return Error(*options.json + ": " + error);
  if (junit_file && !junit_file->Finish(error)) return Error(*options.junit + ": " + error);
  if (markdown_file && !markdown_file->Finish(error)) return Error(*options.markdown + ": " + error);
  if (to_file && !rtf_file.Finish(error)) return Error(*options.output + ": " + error);
  if (json_file && !json_file->Commit(error)) return Error(*options.json + ": " + error);
  if (junit_file && !junit_file->Commit(error)) return Error(*options.junit + ": " + error);
  if (markdown_file && !markdown_file->Commit(error)) return Error(*options.markdown + ": " + error);
  if (to_file && !rtf_file.Commit(error)) return Error(*options.output + ": " + error);
  held_text.Release();
  // The counts follow the text; where standard output carries a document,
  // they go to standard error.
  if (options.summary) {
    const std::string summary = SummaryText(outcome.summary);
    if (to_stdout_rtf || to_stdout_json) {
      std::fputs(summary.c_str(), stderr);
    } else {
      standard_output.Write(summary);
    }
  }
  if (!standard_output.Finish()) return Error(std::string("standard output: ") + std::strerror(standard_output.error()));
  const int exit_status = RunExitStatus(outcome, findings, options.gate, target.kind);
  if (exit_status == kExitError) {
    // A model path given that cannot be read is named; one found by a walk
    // is a problem of its folder.
    for (const FindingTally::Unreadable& unreadable : findings.unreadable()) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, unreadable.path.c_str(), unreadable.reason.c_str());
    }
  } else if (exit_status == kExitNoModels) {
    // A folder run that found nothing to check is no clean run: the report
    // says so, and so does the status.
    std::string message = "no model files found under " + options.folder;
    if (options.mode == Mode::kFolder && AnyModelBelow(fs, folder)) message += "; models found below; use --tree";
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  }
  return exit_status;
}
