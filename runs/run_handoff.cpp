/*
 * Status passes under the mutex with a fresh flag, so each status set is taken at most once;
 * calling off is a relaxed atomic flag.
 */
#include "runs/run_handoff.h"

void RunHandoff::SetStatus(std::string_view text) {
  const std::lock_guard lock(mutex_);
  status_.assign(text);
  fresh_ = true;
}

void RunHandoff::ClearStatus() { SetStatus({}); }

bool RunHandoff::CancelRequested() {
  if (step_) step_();
  return Cancelled();
}

std::optional<std::string> RunHandoff::TakeStatus() {
  const std::lock_guard lock(mutex_);
  if (!fresh_) return std::nullopt;
  fresh_ = false;
  return std::move(status_);
}
