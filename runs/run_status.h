// What a run ends with, as one number for a pipeline: decided once, from the
// run's outcome and the findings gate, for every run of the checker (a check,
// the plan of a mend, the check again after one).
#pragma once

#include "report/finding_codes.h"
#include "runs/run.h"

inline constexpr int kExitClean = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitError = 2;
// A folder run found no model files: a pipeline pointed at the wrong
// folder is never green.
inline constexpr int kExitNoModels = 3;

// The status of a finished run of `mode`: an error when a model path given
// could not be read, no models for a folder run that found none, else
// problems or clean as `gate` judges the findings. An error beats no models,
// and no models beats problems.
int RunExitStatus(const RunOutcome& outcome, const FindingTally& findings, const FindingGate& gate,
                  RunTarget::Kind mode);
