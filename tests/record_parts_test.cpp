// A folder of many models reaches the report in parts, so that its records
// are never all held at once. Every sink must write exactly what it writes
// for the folder in one piece: the RTF (streamed and as a document), the
// text with its explanations and orphans, the JSON, and the counts.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facts/fact_finder.h"
#include "report/json_report.h"
#include "report/line_facts.h"
#include "report/rtf_report.h"
#include "report/run_summary.h"
#include "report/text_report.h"
#include "runs/report_runs.h"
#include "runs/run.h"
#include "tests/fake_surface.h"
#include "tests/test_support.h"

namespace {

// "M0011000.DML" pairs with "M0018000.DTS".
std::string Model(int number, const char* extension) {
  char name[16];
  std::snprintf(name, sizeof name, "M%03d%c000.%s", number, extension[1] == 'M' ? '1' : '8', extension);
  return name;
}

std::string Names(std::initializer_list<const char*> names) {
  std::string bytes;
  for (const char* name : names) bytes += std::string("\0", 1) + name;
  return bytes;
}

// Everything a run's sinks wrote.
struct Outputs {
  std::string document;
  std::string streamed;
  std::string text;
  std::string json;
  std::string summary;
  bool clean = false;
  bool operator==(const Outputs&) const = default;
};

class RecordPartsTest : public testing::Test {
 protected:
  RecordPartsTest() {
    // Clean models before, between and after the ones with problems, one
    // without its DTS file and a DTS file without its model; a folder
    // below that is clean all through.
    const std::string good = MakeBmp(2, 2);
    temp_.Write("models/good.bmp", good);
    temp_.Write("models/spare.bmp", good);  // named by no model
    temp_.Write("models/bad.bmp", "not a bitmap at all");
    temp_.Write("models/gone.png", "a bitmap under another extension");
    for (int i = 1; i <= 7; ++i) {
      std::string content = Names({"good.bmp"});
      if (i == 3) content = Names({"good.bmp", "gone.bmp", "bad.bmp"});
      if (i == 6) content = Names({"gone.bmp"});
      temp_.Write("models/" + Model(i, "DML"), content);
      if (i != 5) temp_.Write("models/" + Model(i, "DTS"), "");
    }
    temp_.Write("models/" + Model(9, "DTS"), "");  // its model is not there
    temp_.Write("models/clean/good.bmp", good);
    temp_.Write("models/clean/unused.bmp", good);
    for (int i = 1; i <= 3; ++i) {
      temp_.Write("models/clean/" + Model(i, "DML"), Names({"good.bmp"}));
      temp_.Write("models/clean/" + Model(i, "DTS"), "");
    }
  }

  Outputs Run(bool all_bmps, RecordPartLimits limits) {
    FakeRun run;
    run.surface.all_bmps = all_bmps;
    StringOutput streamed, text, json;
    RtfStream rtf(streamed);
    TextReport plain(text, false);
    plain.ShowExplanations(true);
    plain.ShowOrphans(true);
    JsonReport document_json(json, run.surface);
    ReportWriter report(run.surface, run.surface, {&run.document, &rtf, &plain, &document_json});
    PosixFileSystem fs;
    CheckContext context(lists_, fs, run.surface, run.surface);
    FactFinder finder(context);
    EXPECT_TRUE(ProcessFolder(temp_.prefix() + "models", true, context, report, &finder, limits));
    return Outputs{run.surface.report_rtf, streamed.text, text.text, json.text, SummaryText(report.summary()),
                   report.blnAllClean};
  }

  TempFolder temp_;
  VolumeLists lists_{",,", ",,"};
};

TEST_F(RecordPartsTest, EverySinkWritesTheSameAsForOnePiece) {
  const struct {
    const char* name;
    RecordPartLimits limits;
  } cases[] = {
      {"a model a part", {1, size_t{1} << 30}},
      {"two models a part", {2, size_t{1} << 30}},
      {"three models a part", {3, size_t{1} << 30}},
      {"a part closed by its bytes", {256, 1}},
  };
  for (const bool all_bmps : {true, false}) {
    const Outputs whole = Run(all_bmps, RecordPartLimits{});
    // The fixture shows what it should: a problem in the middle, orphans,
    // an explanation, a lone DTS file.
    ASSERT_NE(whole.text.find("Missing"), std::string::npos) << whole.text;
    ASSERT_NE(whole.text.find("spare.bmp"), std::string::npos) << whole.text;
    ASSERT_NE(whole.text.find("gone.png"), std::string::npos) << whole.text;
    ASSERT_NE(whole.text.find("No corresponding DML file"), std::string::npos) << whole.text;
    ASSERT_NE(whole.json.find("unused.bmp"), std::string::npos) << whole.json;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (all_bmps ? ", all model info" : ", problems only"));
      const Outputs parted = Run(all_bmps, c.limits);
      EXPECT_EQ(parted.document, whole.document);
      EXPECT_EQ(parted.streamed, whole.streamed);
      EXPECT_EQ(parted.text, whole.text);
      EXPECT_EQ(parted.json, whole.json);
      EXPECT_EQ(parted.summary, whole.summary);
      EXPECT_EQ(parted.clean, whole.clean);
    }
  }
}

// The facts of a bitmap line found after the run, from the model's path and
// the bitmap's record alone (as the window finds them when a line is shown),
// are the facts the run gave beside its section.
class FactsOfLines final : public ReportSink {
 public:
  struct Kept {
    std::string model_path;
    clsBMPStatus bitmap;
    bool mapped = false;
    bool examined = true;
    BitmapLineFacts facts;
  };
  void InitialiseReport() override {}
  void GenerateReport(const ReportSection& section) override {
    for (const ReportLine& line : section.lines) {
      const auto facts = LineFacts(section, line);
      if (!facts) continue;
      kept.push_back(Kept{std::string(section.folder_path) + line.model->strName, *line.bitmap,
                          line.kind != LineKind::kOtherBitmap, line.kind != LineKind::kBitmapName, *facts});
    }
  }
  void FinaliseReport(const ReportLine* /*closing_line*/) override {}
  bool WantsFacts() const override { return true; }
  std::vector<Kept> kept;
};

TEST_F(RecordPartsTest, FactsFoundLaterAreThoseOfTheRun) {
  FakeRun run;
  FactsOfLines sink;
  ReportWriter report(run.surface, run.surface, {&sink});
  PosixFileSystem fs;
  CheckContext context(lists_, fs, run.surface, run.surface);
  // The window's source of facts learns the folders walked, and finds a
  // line's facts only when asked.
  LineFactsSource source(lists_, fs, run.surface);
  ASSERT_TRUE(ProcessFolder(temp_.prefix() + "models", true, context, report, &source.finder()));
  ASSERT_FALSE(sink.kept.empty());
  bool reason = false, lead = false;
  for (const FactsOfLines::Kept& line : sink.kept) {
    SCOPED_TRACE(line.model_path + " " + line.bitmap.strName);
    const auto later = source.Find(line.model_path, line.bitmap, line.mapped, line.examined);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->name, line.facts.name);
    EXPECT_EQ(later->status_text, line.facts.status_text);
    EXPECT_EQ(later->file, line.facts.file);
    EXPECT_EQ(ExplanationLines(*later), ExplanationLines(line.facts));
    reason = reason || !line.facts.reason.empty();
    lead = lead || !line.facts.leads.empty();
  }
  EXPECT_TRUE(reason);
  EXPECT_TRUE(lead);
}

}  // namespace
