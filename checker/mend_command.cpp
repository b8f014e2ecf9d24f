/*
 * Carries out --fix and --undo in this process through a MendSession. MendCommand plans from a
 * check whose findings are tallied, settles unsure actions named by --use, and prints the plan as
 * text, JSON or both; it stops there unless --apply is given. With --apply it carries the plan
 * out, then checks the same target again to show what remains. UndoCommand puts back one
 * application from its journal and needs no lists.
 */
#include "checker/mend_command.h"

#include <unistd.h>

#include <cstdio>

#include "checker/output_targets.h"
#include "checker/stream_output.h"
#include "checker/terminal_status.h"
#include "report/finding_codes.h"
#include "report/report_file.h"
#include "report/text_report.h"
#include "runs/mend_session.h"
#include "runs/run.h"
#include "runs/run_status.h"

namespace {

int Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitError;
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A terminal waits for the mend's work to end and shows no progress.
class TerminalWork final : public MendCallback {
 public:
  void ApplyStep(size_t /*step*/, size_t /*steps*/) override {}
  void WorkEnded() override {}
};

}  // namespace

bool MendAvailable() { return true; }

int MendCommand(const Options& options, const std::vector<std::string>& /*arguments*/,
                const std::string& /*lists_folder*/, const VolumeLists& lists, const std::string& folder,
                NativeFileSystem& fs) {
  const ReportOptions report_options{.all_bmps = !options.problems_only, .mapped_defaults = options.mapped_defaults};
  TerminalWork work;
  MendSession session(lists, fs, work, MendWording::Terminal(kProgram), static_cast<int64_t>(::getpid()));
  session.SetDither(options.dither);
  session.SetBackupFolder(options.backup_dir.value_or(""));
  if (options.palette) {
    session.SetPaletteFile(*options.palette);
    std::string error;
    // A palette that cannot be loaded ends the command before the run, so nothing is planned with
    // it.
    if (!session.LoadPalette(error)) return Error(error);
  }

  // 1. The run, and the plan from its facts.
  TerminalStatus status(::isatty(STDERR_FILENO) != 0);
  OutputGuards guards(fs);
  // The JSON file is the only file this command writes, so it alone is guarded against being a
  // file the run reads.
  if (options.json && !SpellsStandardOutput(*options.json)) guards.Add(*options.json);
  FindingTally findings;
  const RunOutcome outcome = session.Plan({.target = RunTargetOf(options, folder),
                                           .options = report_options,
                                           .sinks = {&findings},
                                           .guards = &guards},
                                          status);
  if (outcome.end != RunOutcome::End::kFinished) return Error(outcome.failure);
  // Unsure actions the user settled by naming a suggestion.
  for (const std::string& use : options.use) {
    // The first --use that matches no suggestion stops the command before the plan is printed.
    if (!session.PickAny(use)) return Error("--use=" + use + ": no unsure action of the plan suggests that file");
  }
  const MendPlan& plan = session.plan();

  if (options.json) {
    const std::string json = PlanJson(plan);
    if (SpellsStandardOutput(*options.json)) {
      Print(json);
    } else {
      ReportFileOutput file(*options.json);
      std::string error;
      file.Write(json);
      // Commit runs only after Finish succeeds, so a partial document does not take the file's
      // place.
      if (!file.Finish(error) || !file.Commit(error)) return Error(*options.json + ": " + error);
    }
  }
  // With --json=- standard output carries the JSON alone, so the text plan and the closing notice
  // are left out.
  if (!options.json || !SpellsStandardOutput(*options.json)) Print(PlanText(plan));
  if (!options.apply) {
    if (!options.json || !SpellsStandardOutput(*options.json)) {
      Print("Nothing was changed; --fix --apply carries the plan out.\n");
    }
    return RunExitStatus(outcome, findings, options.gate, RunTargetOf(options, folder).kind);
  }

  // 2. The plan carried out, each replaced file kept and every step
  // journaled, below the folder run's folder or the first model's.
  session.StartApply();
  const MendEnd applied = session.Finish();
  Print(applied.text);
  // An error in the apply is reported, but the check below still runs, so what remains is shown.
  if (!applied.error.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, applied.error.c_str());

  // 3. The same run again: what remains, and why.
  Print("Checked again:\n");
  StreamOutput standard_output(stdout, nullptr);
  TextReport remaining(standard_output, false, ::isatty(STDOUT_FILENO) != 0);
  remaining.ShowExplanations(true);
  FindingTally after_findings;
  const RunOutcome after_outcome =
      StartRun({.target = RunTargetOf(options, folder),
                .options = {.all_bmps = false, .mapped_defaults = options.mapped_defaults},
                .facts = RunFacts::kAll,
                .sinks = {&after_findings, &remaining}},
               lists, fs, status)
          .outcome;
  if (after_outcome.end != RunOutcome::End::kFinished) return Error(after_outcome.failure);
  const BitmapCounts& counts = after_outcome.summary.bitmaps;
  // Invalid and missing bitmaps are counted together: 1 prints "1 bitmap problem remains", while 0
  // or 2 take the plural.
  const int64_t problems = counts.invalid + counts.missing;
  Print(std::to_string(problems) + (problems == 1 ? " bitmap problem remains\n" : " bitmap problems remain\n"));
  if (!standard_output.Finish()) return Error("standard output: write failed");
  // A mend that did not end done fails the command, whatever the second run found.
  if (applied.tone != MendTone::kDone) return kExitError;
  return RunExitStatus(after_outcome, after_findings, options.gate, RunTargetOf(options, folder).kind);
}

int UndoCommand(const Options& options, const std::vector<std::string>& /*arguments*/, NativeFileSystem& fs) {
  const VolumeLists no_lists;
  TerminalWork work;
  MendSession session(no_lists, fs, work, MendWording::Terminal(kProgram), static_cast<int64_t>(::getpid()));
  session.StartUndo(*options.undo, options.roots);
  const MendEnd undone = session.Finish();
  // A failed undo prints only its error; any other tone short of done prints its text and still
  // returns the error status.
  if (undone.tone == MendTone::kFailed) return Error(undone.error);
  Print(undone.text);
  return undone.tone == MendTone::kDone ? kExitClean : kExitError;
}
