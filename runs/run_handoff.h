// What a run on a thread of its own shares with the thread that started it:
// the latest status, taken whenever that thread looks, and whether the run
// has been called off. The run's thread sets the status and asks whether to
// go on; the starting thread takes the status and calls the run off. Both
// may do so at once.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model_check/run_roles.h"

class RunHandoff final : public StatusLine, public RunCancel {
 public:
  // The run's side. The status is kept until taken; a newer one replaces it.
  void SetStatus(std::string_view text) override;
  void ClearStatus() override;
  // True once Cancel has been called. `step`, when set, is called first, on
  // the run's thread, at each of the run's looks (before each model and
  // each folder): whoever started the run can hold it there.
  bool CancelRequested() override;

  // The starting side. The status set since the last take; nullopt when
  // none was.
  std::optional<std::string> TakeStatus();
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  // Set before the run starts.
  void SetStep(std::function<void()> step) { step_ = std::move(step); }

 private:
  std::mutex mutex_;
  std::string status_;
  bool fresh_ = false;
  std::atomic<bool> cancelled_{false};
  std::function<void()> step_;
};
