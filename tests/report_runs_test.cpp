// The runs from InitialiseReport to their end: a run called off before its
// last model checks no further model and leaves no report behind.

#include "runs/report_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model_check/model_read_ahead.h"
#include "tests/test_support.h"

namespace {

// Calls the run off once the status line has shown a given text, as a user
// who presses Esc while it shows; never when the text is empty.
class CancelWhenShown final : public RunCancel {
 public:
  explicit CancelWhenShown(const FakeSurface& surface) : surface_(surface) {}
  bool CancelRequested() override {
    ++times_asked;
    const auto& shown = surface_.status_history;
    return !text.empty() && std::find(shown.begin(), shown.end(), text) != shown.end();
  }
  std::string text;
  int times_asked = 0;

 private:
  const FakeSurface& surface_;
};

std::vector<std::string> CheckedModels(const FakeSurface& surface) {
  std::vector<std::string> checked;
  for (const std::string& text : surface.status_history) {
    if (text.rfind("Checking ", 0) == 0) checked.push_back(text.substr(9));
  }
  return checked;
}

// Two folders of two models each, "models/a" and "models/b".
class CancelledRunTest : public testing::Test {
 protected:
  CancelledRunTest() {
    for (const char* path : {"a/M1.DML", "a/M2.DML", "b/M1.DML", "b/M2.DML"}) {
      models_.push_back(temp_.Write(std::string("models/") + path, std::string("\0gone.bmp", 9)));
    }
  }

  using Run = std::function<bool(CheckContext&, ReportWriter&)>;

  // The run with the cancel role (and a read-ahead when asked); gives what
  // the run answered.
  bool RunWith(const Run& run, bool read_ahead) {
    PosixFileSystem fs;
    CheckContext context(lists_, fs, run_.surface, run_.surface);
    context.SetCancel(&cancel_);
    ModelReadAhead reader(fs);
    if (read_ahead) context.SetReadAhead(&reader);
    return run(context, run_.report());
  }

  TempFolder temp_;
  VolumeLists lists_{",,", ",,"};
  std::vector<std::string> models_;
  FakeRun run_;
  CancelWhenShown cancel_{run_.surface};
};

TEST_F(CancelledRunTest, NoModelAfterTheCancelIsCheckedAndNoReportIsShown) {
  const std::string tree = temp_.prefix() + "models";
  const struct {
    const char* name;
    Run run;
  } runs[] = {
      {"file run", [this](CheckContext& c, ReportWriter& r) { return ProcessFiles(models_, c, r); }},
      {"tree run", [&tree](CheckContext& c, ReportWriter& r) { return ProcessFolder(tree, true, c, r); }},
  };
  for (const auto& run : runs) {
    for (const bool read_ahead : {false, true}) {
      for (size_t k = 1; k <= models_.size(); ++k) {
        SCOPED_TRACE(std::string(run.name) + (read_ahead ? ", read ahead" : "") + ", cancelled at model " +
                     std::to_string(k));
        run_.surface.status_history.clear();
        run_.surface.report_rtf = "an older report";
        cancel_.text = "Checking " + models_[k - 1];
        const bool finished = RunWith(run.run, read_ahead);
        EXPECT_EQ(CheckedModels(run_.surface), std::vector<std::string>(models_.begin(), models_.begin() + k));
        if (k == models_.size()) {
          // Nothing was left to check: the run ends as usual.
          EXPECT_TRUE(finished);
          EXPECT_NE(run_.surface.report_rtf.find("gone.bmp"), std::string::npos);
          continue;
        }
        EXPECT_FALSE(finished);
        EXPECT_EQ(run_.surface.report_rtf, "");
        EXPECT_TRUE(run_.document.written().empty());
      }
    }
  }
}

TEST_F(CancelledRunTest, ARunNotCancelledIsAskedBeforeEachModelAndGivesTheSameReport) {
  const std::string tree = temp_.prefix() + "models";
  EXPECT_TRUE(RunWith([&tree](CheckContext& c, ReportWriter& r) { return ProcessFolder(tree, true, c, r); }, false));
  const std::string with_cancel = run_.surface.report_rtf;
  // Three folders and four models.
  EXPECT_EQ(cancel_.times_asked, 7);

  FakeRun plain;
  PosixFileSystem fs;
  CheckContext context(lists_, fs, plain.surface, plain.surface);
  EXPECT_TRUE(ProcessFolder(tree, true, context, plain.report()));
  EXPECT_EQ(with_cancel, plain.surface.report_rtf);
  EXPECT_NE(with_cancel.find("gone.bmp"), std::string::npos);
}

}  // namespace
