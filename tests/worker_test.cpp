// The worker: its work runs on a thread of its own, sees the call-off flag,
// and never outlives the worker.

#include "platform/worker.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(Worker, RunsItsWorkOnAnotherThreadAndWaitsForIt) {
  Worker worker;
  EXPECT_FALSE(worker.Started());
  std::thread::id ran_on;
  ASSERT_TRUE(worker.Start([&](const std::atomic<bool>&) { ran_on = std::this_thread::get_id(); }));
  worker.Wait();
  EXPECT_FALSE(worker.Started());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_NE(ran_on, std::thread::id());
}

TEST(Worker, WorkCalledOffSeesTheFlagAndIsWaitedForWhenTheWorkerGoes) {
  std::atomic<bool> entered = false;
  std::atomic<bool> left = false;
  {
    Worker worker;
    ASSERT_TRUE(worker.Start([&](const std::atomic<bool>& called_off) {
      entered = true;
      while (!called_off) std::this_thread::yield();
      left = true;
    }));
    while (!entered) std::this_thread::yield();
  }  // the worker calls the work off and waits for it
  EXPECT_TRUE(left);
}

TEST(Worker, ANewStartWaitsForTheLastWorkAndClearsTheFlag) {
  Worker worker;
  int runs = 0;
  ASSERT_TRUE(worker.Start([&](const std::atomic<bool>&) { ++runs; }));
  worker.CallOff();
  bool flag_seen = true;
  ASSERT_TRUE(worker.Start([&](const std::atomic<bool>& called_off) {
    ++runs;
    flag_seen = called_off;
  }));
  worker.Wait();
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(flag_seen);
}

}  // namespace
