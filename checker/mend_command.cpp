#include "checker/mend_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "checker/output_targets.h"
#include "checker/stream_output.h"
#include "checker/terminal_status.h"
#include "mend/mend_apply.h"
#include "mend/mend_plan.h"
#include "mend/mend_session.h"
#include "model_check/folder_check.h"
#include "platform/file_path.h"
#include "report/finding_codes.h"
#include "report/name_text.h"
#include "report/report_file.h"
#include "report/text_report.h"
#include "runs/run.h"
#include "runs/run_status.h"

namespace {

int Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitError;
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

bool MendAvailable() { return true; }

int MendCommand(const Options& options, const std::vector<std::string>& /*arguments*/,
                const std::string& /*lists_folder*/, const VolumeLists& lists, const std::string& folder,
                NativeFileSystem& fs) {
  const ReportOptions report_options{.all_bmps = !options.problems_only, .mapped_defaults = options.mapped_defaults};
  std::optional<Palette> palette;
  if (options.palette) {
    std::string error;
    palette = ReadPalette(fs, *options.palette, error);
    if (!palette) return Error(*options.palette + ": " + error);
  }

  // 1. The run, and the plan from its facts.
  TerminalStatus status(::isatty(STDERR_FILENO) != 0);
  OutputGuards guards(fs);
  if (options.json && !SpellsStandardOutput(*options.json)) guards.Add(*options.json);
  FindingTally findings;
  MendPlanner planner(options.mapped_defaults);
  const RunResult planned = StartRun({.target = RunTargetOf(options, folder),
                                      .options = report_options,
                                      .facts = RunFacts::kAll,
                                      .sinks = {&findings, &planner},
                                      .keep_walked_bitmaps = true,
                                      .guards = &guards},
                                     lists, fs, status);
  const RunOutcome& outcome = planned.outcome;
  if (outcome.end != RunOutcome::End::kFinished) return Error(outcome.failure);
  MendPlan plan = planner.Plan(fs, planned.walked.get());
  // Unsure actions the user settled by naming a suggestion.
  for (const std::string& use : options.use) {
    const bool picked = std::any_of(plan.actions.begin(), plan.actions.end(),
                                    [&](MendAction& action) { return PickSuggestion(action, use, fs); });
    if (!picked) return Error("--use=" + use + ": no unsure action of the plan suggests that file");
  }
  plan.palette = options.palette.value_or("");
  plan.dither = options.dither;

  if (options.json) {
    const std::string json = PlanJson(plan);
    if (SpellsStandardOutput(*options.json)) {
      Print(json);
    } else {
      ReportFileOutput file(*options.json);
      std::string error;
      file.Write(json);
      if (!file.Finish(error) || !file.Commit(error)) return Error(*options.json + ": " + error);
    }
  }
  if (!options.json || !SpellsStandardOutput(*options.json)) Print(PlanText(plan));
  if (!options.apply) {
    if (!options.json || !SpellsStandardOutput(*options.json)) {
      Print("Nothing was changed; --fix --apply carries the plan out.\n");
    }
    return RunExitStatus(outcome, findings, options.gate, RunTargetOf(options, folder).kind);
  }

  // 2. The plan carried out, each replaced file kept and every step
  // journaled, below the folder run's folder or the first model's.
  ApplySettings settings = SettingsFor(RunTargetOf(options, folder), fs, options.backup_dir.value_or(""),
                                       static_cast<int64_t>(::getpid()));
  settings.conversion.dither = options.dither;
  settings.conversion.palette = palette ? &*palette : nullptr;
  const ApplyOutcome applied = ApplyPlan(plan, fs, settings);
  bool any_not_applied = false;
  std::string text;
  for (const StepOutcome& step : applied.steps) {
    const MendAction& action = plan.actions[step.action];
    text += std::string(StepEndText(step.end)) + ": " + FileNameText(action.target);
    if (!step.why.empty()) text += " (" + FileNameText(step.why) + ")";
    text += "\n";
    any_not_applied = any_not_applied || step.end != StepEnd::kApplied;
  }
  if (!applied.journal.empty()) {
    text += "Journal: " + FileNameText(applied.journal) + "\n";
    text += "Undo with: " + std::string(kProgram) + " --undo=" + FileNameText(applied.journal) + "\n";
  }
  Print(text);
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
  const int64_t problems = counts.invalid + counts.missing;
  Print(std::to_string(problems) + (problems == 1 ? " bitmap problem remains\n" : " bitmap problems remain\n"));
  if (!standard_output.Finish()) return Error("standard output: write failed");
  if (any_not_applied || !applied.error.empty()) return kExitError;
  return RunExitStatus(after_outcome, after_findings, options.gate, RunTargetOf(options, folder).kind);
}

int UndoCommand(const Options& options, const std::vector<std::string>& /*arguments*/, NativeFileSystem& fs) {
  const UndoOutcome outcome =
      UndoMend(*options.undo, fs, UndoSettings{.pid = static_cast<int64_t>(::getpid()), .trees = options.roots});
  if (!outcome.error.empty()) {
    return Error(outcome.error + (outcome.tree_to_name.empty() ? "" : " (give --root=" + outcome.tree_to_name + ")"));
  }
  std::string text;
  for (const std::string& path : outcome.restored) text += "restored: " + FileNameText(path) + "\n";
  for (const std::string& path : outcome.removed) text += "removed: " + FileNameText(path) + "\n";
  for (const UndoOutcome::Left& left : outcome.left) {
    text += "left: " + FileNameText(left.path) + " (" + left.why + ")\n";
  }
  if (text.empty()) text = "Nothing to put back.\n";
  Print(text);
  return outcome.left.empty() ? kExitClean : kExitError;
}
