// A machine short of descriptors, without /proc, or without standard
// output.

#include "tests/hostile_support.h"

namespace {

// --- A machine short of descriptors, without /proc, without standard output --

// Many models, each naming its own valid bitmap: two files open at once
// (a model read ahead, a bitmap tested) whenever the two threads meet.
void WriteModelsWithBitmaps(const TempFolder& root, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string stem = "m" + std::to_string(i);
    root.Write(stem + ".bmp", MakeBmp(4, 4));
    root.Write(stem + ".DML", "\0"s + stem + ".bmp");
  }
}

// With one descriptor to spare, each open the two threads make at the same
// moment fails for want of a descriptor, not for anything in the file: the
// run ends with an error naming it and writes no report, or, where the
// threads never met, gives the report of an unlimited run.
TEST_F(CheckerRun, ShortOfDescriptorsIsAnErrorNotAnInvalidBitmap) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime fails without a descriptor to spare";
  WriteModelsWithBitmaps(root, 300);
  const Outcome unlimited = Run({"--folder", "."});
  ASSERT_EQ(unlimited.status, 1) << unlimited.err;  // models without DTS files
  ASSERT_EQ(unlimited.out.find("Invalid"), std::string::npos);
  const std::string report = io.prefix() + "report.rtf";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const Outcome outcome = Run({"-o", report, "--folder", "."}, {.open_files = 4, .open_files_hard = 4});
    if (outcome.status != 2) {
      EXPECT_EQ(outcome.status, unlimited.status);
      EXPECT_EQ(outcome.out, unlimited.out);
      EXPECT_TRUE(IsValidReport(ReadWhole(report)));
      fs::remove(report);
      continue;
    }
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.starts_with("brindleck-check: ./m")) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with(
        ": Too many open files (the check could not read every file; no report written)\n"))
        << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fs::exists(report));
  }
}

// A low soft limit is raised to the hard one: the run is whole.
TEST_F(CheckerRun, LowSoftDescriptorLimitIsRaised) {
  WriteModelsWithBitmaps(root, 300);
  const Outcome unlimited = Run({"--folder", "."});
  for (int round = 0; round < 5; ++round) {
    const Outcome outcome = Run({"--folder", "."}, {.open_files = 4});
    EXPECT_EQ(outcome.status, unlimited.status) << outcome.err;
    EXPECT_EQ(outcome.out, unlimited.out);
  }
}

// The list files beside the program are found without /proc.
TEST_F(CheckerRun, ListsBesideTheProgramWithoutProc) {
  root.Write("M.DML", "\0gone.bmp"s);
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
  const Outcome outcome = RunChecker(root.path().string(), {"M.DML"}, io, {.without_proc = true});
  if (outcome.status == 126) GTEST_SKIP() << "cannot unmount /proc in a mount namespace of its own here";
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "Selected Files:\n M.DML\n   Other Bmps\n     gone.bmp\tMissing\n\n");
}

// The report file is written; the text report is lost, and said to be.
TEST_F(CheckerRun, ClosedStandardOutput) {
  root.Write("M.DML", "\0gone.bmp"s);
  const std::string report = io.prefix() + "report.rtf";
  const Outcome outcome = RunChild({.program = BRINDLECK_CHECK_EXE,
                                    .args = {"--lists", io.prefix() + "lists", "-o", report, "M.DML"},
                                    .working_folder = root.path().string(),
                                    .output_folder = io.path().string(),
                                    .alarm_seconds = kChildSeconds,
                                    .close_standard_output = true});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "brindleck-check: standard output: Bad file descriptor\n");
  EXPECT_TRUE(IsValidReport(ReadWhole(report)));
}

// --- A machine without a thread to spare ----------------------------------------

// Under a limit of one process for its user no thread can start: the models
// are read, and the JSON written, on the run's own thread, to the same
// outputs.
TEST_F(CheckerRun, NoThreadToSpareGivesTheSameOutputs) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "a process limit binds an ordinary user only; needs root to become one";
  WriteModelsWithBitmaps(root, 40);
  const auto run = [this](const std::vector<std::string>& args, rlim_t processes) {
    std::vector<std::string> all = {"--lists", io.prefix() + "lists"};
    all.insert(all.end(), args.begin(), args.end());
    // The leak check at exit needs a thread of its own.
    return RunChild({.program = BRINDLECK_CHECK_EXE,
                     .args = all,
                     .working_folder = root.path().string(),
                     .output_folder = io.path().string(),
                     .environment = {"ASAN_OPTIONS=detect_leaks=0"},
                     .limits = {.as_nobody = true, .processes = processes},
                     .alarm_seconds = kChildSeconds});
  };
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--folder", "."},
                                                std::vector<std::string>{"--explain", "--json=-", "--folder", "."}}) {
    SCOPED_TRACE(args.front());
    const Outcome threads = run(args, RLIM_INFINITY);
    const Outcome one = run(args, 1);
    if (one.status == 127) GTEST_SKIP() << "the user already runs a process here, so the limit stops the start";
    EXPECT_EQ(one.status, threads.status) << one.err;
    EXPECT_EQ(one.err, threads.err);
    EXPECT_EQ(one.out, threads.out);
  }
}

}  // namespace
