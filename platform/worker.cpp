/*
 * Runs a piece of work on one owned thread, or right here when no thread can be created.
 */
#include "platform/worker.h"

#include <system_error>
#include <utility>

bool Worker::Start(Work work) {
  // Joining first is needed: assigning a new thread to a std::thread that is still joinable would
  // terminate the program.
  Wait();
  called_off_ = false;
  try {
    thread_ = std::thread([this, work = std::move(work)] { work(called_off_); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Worker::StartOrDoHere(const Work& work) {
  if (Start(work)) return;
  const std::atomic<bool> never(false);
  work(never);
}

void Worker::Wait() {
  if (thread_.joinable()) thread_.join();
}
