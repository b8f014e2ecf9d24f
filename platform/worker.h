// Work done on a thread of its own. A worker owns its thread and the flag
// that calls its work off, and joins the thread when it goes, so that no
// work outlives what it uses. Every thread the program starts is a worker's.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class Worker {
 public:
  // The work is handed the flag that asks it to stop early; it looks at the
  // flag where stopping is safe.
  using Work = std::function<void(const std::atomic<bool>& called_off)>;

  Worker() = default;
  // Calls the work off and waits for it to end.
  ~Worker() { Stop(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts `work` on the worker's thread, after any earlier work has ended;
  // false, with nothing run, where no thread can be had (a limit on
  // processes, say): the caller then does the work itself or goes without.
  bool Start(Work work);
  // Start, or where no thread can be had, the work here and now, before
  // this returns (never called off).
  void StartOrDoHere(const Work& work);
  // Whether work was started and not yet waited for.
  bool Started() const { return thread_.joinable(); }
  // Asks the work to stop early; it still has to end.
  void CallOff() { called_off_ = true; }
  bool CalledOff() const { return called_off_; }
  // Waits for the work to end; at once when none was started.
  void Wait();
  // CallOff, then Wait.
  void Stop() {
    CallOff();
    Wait();
  }

 private:
  std::atomic<bool> called_off_ = false;
  std::thread thread_;
};
