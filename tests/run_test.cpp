// The one place a run is built: what it gives its sinks and its caller for a
// finished, a called-off and an untrusted run, the options it is started
// with, and the facts it keeps for a window to ask for later.

#include "runs/run.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "report/rtf_report.h"
#include "report/text_report.h"
#include "runs/run_failures.h"
#include "runs/run_handoff.h"
#include "tests/fake_surface.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// Counts what a run does to a sink beside the report it streams.
class CountingSink final : public ReportSink {
 public:
  void InitialiseReport() override { ++begun; }
  void GenerateReport(const ReportSection& section) override { lines += section.lines.size(); }
  void FinaliseReport(const ReportLine* /*closing_line*/) override { ++finished; }
  void AbandonReport() override { ++abandoned; }
  int begun = 0, finished = 0, abandoned = 0;
  size_t lines = 0;
};

class CancelAtOnce final : public RunCancel {
 public:
  bool CancelRequested() override { return true; }
};

// models/a holds a model naming a good, a listed and a missing bitmap;
// models/b a clean one, and a copy of the missing bitmap. Each model has its
// DTS file.
class RunTest : public testing::Test {
 protected:
  RunTest() {
    temp_.Write("models/a/ABCD1XYZ.DML", "\0good.bmp\0listed.bmp\0gone.bmp"s);
    temp_.Write("models/a/ABCD8XYZ.DTS", "");
    temp_.Write("models/a/good.bmp", MakeBmp(4, 4));
    temp_.Write("models/b/EFGH1XYZ.DML", "\0good.bmp"s);
    temp_.Write("models/b/EFGH8XYZ.DTS", "");
    temp_.Write("models/b/good.bmp", MakeBmp(4, 4));
    temp_.Write("models/b/gone.bmp", MakeBmp(4, 4));
  }
  std::string Models() const { return temp_.prefix() + "models"; }

  TempFolder temp_;
  VolumeLists lists_{",,listed.bmp,,", ",,"};
  PosixFileSystem fs_;
  FakeSurface surface_;
};

TEST_F(RunTest, AFinishedRunGivesItsCountsAndFeedsEverySinkTheSameReport) {
  StringOutput rtf_text, plain_text;
  RtfStream rtf(rtf_text);
  TextReport plain(plain_text, false);
  CountingSink counting;
  ::Run run(fs_, surface_);
  run.AddSink(rtf);
  run.AddSink(plain);
  run.AddSink(counting);
  const RunOutcome outcome = run.Start(lists_, RunTarget::Folder(Models(), true), ReportOptions{});
  EXPECT_EQ(outcome.end, RunOutcome::End::kFinished);
  EXPECT_FALSE(outcome.clean);
  EXPECT_EQ(outcome.summary.models, 2);
  EXPECT_EQ(outcome.summary.bitmaps.missing, 1);
  EXPECT_EQ(counting.begun, 1);
  EXPECT_EQ(counting.finished, 1);
  EXPECT_EQ(counting.abandoned, 0);
  EXPECT_NE(rtf_text.text.find("gone.bmp\\tab Missing"), std::string::npos);
  EXPECT_NE(plain_text.text.find("gone.bmp\tMissing"), std::string::npos);
  // The status line is empty once the run is over.
  EXPECT_EQ(surface_.status, "");
}

// The options are a value taken when the run starts: problems only leaves
// out the clean model and the found bitmaps.
TEST_F(RunTest, TheOptionsGivenAtTheStartDecideTheLines) {
  StringOutput all_text, problems_text;
  TextReport all(all_text, false), problems(problems_text, false);
  ::Run with_all(fs_, surface_);
  with_all.AddSink(all);
  with_all.Start(lists_, RunTarget::Folder(Models(), true), ReportOptions{.all_bmps = true, .mapped_defaults = false});
  ::Run only_problems(fs_, surface_);
  only_problems.AddSink(problems);
  only_problems.Start(lists_, RunTarget::Folder(Models(), true),
                      ReportOptions{.all_bmps = false, .mapped_defaults = false});
  EXPECT_NE(all_text.text.find("EFGH1XYZ.DML"), std::string::npos);
  EXPECT_EQ(problems_text.text.find("EFGH1XYZ.DML"), std::string::npos);
  EXPECT_NE(problems_text.text.find("gone.bmp"), std::string::npos);
}

TEST_F(RunTest, ACalledOffRunDropsItsReportEverywhere) {
  CountingSink counting;
  CancelAtOnce cancel;
  ::Run run(fs_, surface_);
  run.AddSink(counting);
  run.SetCancel(&cancel);
  run.SetFacts(RunFacts::kOnRequest);
  const RunOutcome outcome = run.Start(lists_, RunTarget::Folder(Models(), true), ReportOptions{});
  EXPECT_EQ(outcome.end, RunOutcome::End::kCancelled);
  EXPECT_EQ(counting.abandoned, 1);
  EXPECT_EQ(counting.finished, 0);
  EXPECT_EQ(run.TakeLineFacts(), nullptr);
}

// A run that reads a file it is to be saved over, or whose names pass the
// limit, went to its end but its report would be wrong: the sinks drop it
// and the caller is told why.
TEST_F(RunTest, AnUntrustedRunSaysWhyAndLeavesNoReport) {
  const std::string model = temp_.prefix() + "models/a/ABCD1XYZ.DML";
  struct Case {
    const char* name;
    std::string guarded;
    uint64_t names_limit;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"an output that is an input", model, kModelNamesLimit, model + ": is an input of this run; not overwritten"},
      {"names past the limit", "", 4, NameLimitText(model)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingSink counting;
    PosixFileSystem fs;
    ::Run run(fs, surface_);
    run.AddSink(counting);
    run.SetModelNamesLimit(c.names_limit);
    if (!c.guarded.empty()) run.GuardOutput(c.guarded);
    const RunOutcome outcome = run.Start(lists_, RunTarget::Files({model}), ReportOptions{});
    EXPECT_EQ(outcome.end, RunOutcome::End::kUntrusted);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_FALSE(outcome.clean);
    EXPECT_EQ(counting.abandoned, 1);
  }
}

// Facts asked for after the run: the finder learned the folders walked, so
// a missing bitmap's copy in a folder walked after its model is a lead.
TEST_F(RunTest, FactsOnRequestAreFoundAfterTheRunNotDuringIt) {
  ::Run run(fs_, surface_);
  run.SetFacts(RunFacts::kOnRequest);
  ASSERT_EQ(run.Start(lists_, RunTarget::Folder(Models(), true), ReportOptions{}).end, RunOutcome::End::kFinished);
  std::unique_ptr<LineFactsSource> facts = run.TakeLineFacts();
  ASSERT_NE(facts, nullptr);
  clsBMPStatus gone;
  gone.strName = "gone.bmp";
  gone.intStatus = bmpMissing;
  const auto found = facts->Find(temp_.prefix() + "models/a/ABCD1XYZ.DML", gone, false, true);
  ASSERT_TRUE(found.has_value());
  ASSERT_FALSE(found->leads.empty());
  EXPECT_EQ(found->leads.front().path, temp_.prefix() + "models/b/gone.bmp");
}

// A run on a thread of its own: its latest status is taken once, and a call
// off from the other thread is seen at the run's next look, after the step
// hook.
TEST(RunHandoffTest, GivesTheLatestStatusOnceAndTheCallOffAtTheNextLook) {
  RunHandoff handoff;
  int steps = 0;
  handoff.SetStep([&steps] { ++steps; });
  EXPECT_EQ(handoff.TakeStatus(), std::nullopt);
  std::thread run([&handoff] {
    handoff.SetStatus("Checking A.DML");
    handoff.SetStatus("Checking B.DML");
  });
  run.join();
  EXPECT_EQ(handoff.TakeStatus(), "Checking B.DML");
  EXPECT_EQ(handoff.TakeStatus(), std::nullopt);
  EXPECT_FALSE(handoff.CancelRequested());
  std::thread([&handoff] { handoff.Cancel(); }).join();
  EXPECT_TRUE(handoff.CancelRequested());
  EXPECT_EQ(steps, 2);
}

TEST(RunTargetTest, SelectedFilesAreJoinedToTheirFolder) {
  EXPECT_EQ(RunTarget::SelectedFiles("/m", {"A.DML", "B.DML"}).paths,
            (std::vector<std::string>{"/m/A.DML", "/m/B.DML"}));
  EXPECT_EQ(RunTarget::SelectedFiles("", {"A.DML"}).paths, (std::vector<std::string>{"/A.DML"}));
  EXPECT_EQ(RunTarget::Folder("/m", true).kind, RunTarget::Kind::kTree);
  EXPECT_EQ(RunTarget::Folder("/m", false).kind, RunTarget::Kind::kFolder);
}

}  // namespace
