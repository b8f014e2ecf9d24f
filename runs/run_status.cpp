/*
 * Turns a run's outcome into one exit status, checked in order: error, then no models, then the
 * gate's judgement.
 */
#include "runs/run_status.h"

int RunExitStatus(const RunOutcome& outcome, const FindingTally& findings, const FindingGate& gate,
                  RunTarget::Kind mode) {
  if (outcome.end != RunOutcome::End::kFinished) return kExitError;
  const bool folder_run = mode != RunTarget::Kind::kFiles;
  if (!folder_run && outcome.summary.unreadable_models != 0) return kExitError;
  if (folder_run && outcome.no_models) return kExitNoModels;
  // Failing on any problem with nothing ignored: the report's own clean flag decides.
  if (gate.fail_on == FindingGate::FailOn::kProblem && gate.ignored.none()) {
    return outcome.clean ? kExitClean : kExitProblems;
  }
  return findings.Fails(gate) ? kExitProblems : kExitClean;
}
