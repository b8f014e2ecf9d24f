// The sinks other than the window's document: the streamed RTF and the
// terminal text, each fed the same lines; and the counts of a run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_writer.h"
#include "report/rtf_reader.h"
#include "report/rtf_report.h"
#include "report/run_summary.h"
#include "report/text_report.h"
#include "tests/fake_surface.h"

namespace {

class StringOutput final : public ReportOutput {
 public:
  bool Write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

clsBMPStatus Bmp(std::string name, int16_t status, std::string mapped = {}) {
  return clsBMPStatus{status, std::move(name), std::move(mapped)};
}

// Two folders with every model and bitmap status, and names that need
// escapes: control bytes, Windows-1252, UTF-8, bytes that are not UTF-8, RTF
// specials, a line break.
std::vector<clsFolderStatus> Records() {
  clsFolderStatus first;
  first.strName = "2024 {new}\\caf\xc3\xa9/";
  first.blnOK = false;
  clsModelStatus mixed;
  mixed.strName = "M\xffIX\n.DML";
  mixed.intStatus = modelBadBitmaps;
  mixed.colMappedBitmaps = {Bmp("fus.bmp", bmpOK, "AB01.bmp"), Bmp("rud.bmp", bmpMissing, "AB0\x01.bmp")};
  mixed.colStandardBitmaps = {Bmp("ok.bmp", bmpOK),         Bmp("bad\x80.bmp", bmpInvalid),
                              Bmp("rb.bmp", bmpInRBVol),    Bmp("patch\t.bmp", bmpInPatchVol),
                              Bmp("gone\x1b.bmp", bmpMissing), Bmp("ph{}.bmp", bmpPhoenix)};
  first.colModels.push_back(mixed);
  for (const int16_t status : {modelOK, modelNoDML, modelNoDTS, modelMismatch}) {
    clsModelStatus model;
    model.strName = status == modelNoDTS ? "NO\nDTS.DML" : "S" + std::to_string(status) + ".DML";
    model.intStatus = status;
    first.colModels.push_back(model);
  }
  clsFolderStatus clean;
  clean.strName = " lead/";
  clsModelStatus fine;
  fine.strName = "FINE.DML";
  fine.colStandardBitmaps = {Bmp("fine.bmp", bmpOK)};
  clean.colModels.push_back(fine);
  return {first, clean};
}

struct Outputs {
  std::string document;  // the window's document
  std::string streamed;  // the streamed RTF
  std::string text;
  std::string coloured;
};

Outputs RunAllSinks(int16_t all_bmps, int16_t mapped_defaults, bool unreadable) {
  FakeSurface surface;
  surface.all_bmps = all_bmps;
  surface.mapped_defaults = mapped_defaults;
  ReportDocument document(surface);
  StringOutput streamed, text, coloured;
  RtfStream rtf(streamed);
  TextReport plain(text, false);
  TextReport colour(coloured, true);
  ReportWriter report(surface, surface, {&document, &rtf, &plain, &colour});
  report.InitialiseReport();
  for (clsFolderStatus& folder : Records()) report.GenerateReport(std::move(folder));
  if (unreadable) report.ReportUnreadableFolder("locked/");
  report.FinaliseReport();
  return {surface.report_rtf, streamed.text, text.text, coloured.text};
}

TEST(ReportSinks, EverySinkShowsWhatTheReportBoxShows) {
  for (const int16_t all_bmps : {0, 1}) {
    for (const int16_t mapped_defaults : {0, 1}) {
      for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(testing::Message() << all_bmps << mapped_defaults << unreadable);
        const Outputs out = RunAllSinks(all_bmps, mapped_defaults, unreadable);
        EXPECT_EQ(out.streamed, out.document);
        EXPECT_EQ(out.text, ReadRtf(out.document).PlainText());
      }
    }
  }
}

TEST(ReportSinks, TextColoursEachPieceOfALineAndNeverALineEnd) {
  const Outputs out = RunAllSinks(1, 1, false);
  // A red model line whose name holds a line break: both pieces red, the
  // break itself plain.
  EXPECT_NE(out.coloured.find("\033[38;5;196m NO\033[0m\n\033[38;5;196mDTS.DML\tNo corresponding DTS file\033[0m\n"),
            std::string::npos)
      << out.coloured;
  // Black lines carry no code at all.
  EXPECT_NE(out.coloured.find("\n     ok.bmp\n"), std::string::npos);
  EXPECT_NE(out.coloured.find("\033[38;5;214m     bad\xe2\x82\xac.bmp\tInvalid BMP Type\033[0m\n"), std::string::npos);
  // Without the codes it is the plain text (a name's own escape byte stays).
  std::string stripped;
  for (size_t i = 0; i < out.coloured.size(); ++i) {
    const std::string_view rest = std::string_view(out.coloured).substr(i);
    if (rest.starts_with("\033[38;5;") || rest.starts_with("\033[0m")) {
      i = out.coloured.find('m', i);
      continue;
    }
    stripped += out.coloured[i];
  }
  EXPECT_EQ(stripped, out.text);
}

TEST(ReportSinks, NamesReadAsTheirEncodingSays) {
  const struct {
    const char* name;
    std::string bytes;
    std::string as_bitmap;
    std::string as_file;
  } cases[] = {
      {"ascii", "a.bmp", "a.bmp", "a.bmp"},
      {"windows-1252 euro", "\x80", "\xe2\x82\xac", "\xe2\x82\xac"},
      {"undefined 1252 slot", "\x81", "\xc2\x81", "\xc2\x81"},
      {"latin-1 range", "\xe9", "\xc3\xa9", "\xc3\xa9"},
      {"utf-8", "\xc3\xa9", "\xc3\x83\xc2\xa9", "\xc3\xa9"},
      {"emoji", "\xf0\x9f\x98\x80", "\xc3\xb0\xc5\xb8\xcb\x9c\xe2\x82\xac", "\xf0\x9f\x98\x80"},
      {"cut-off utf-8", "\xe2\x82", "\xc3\xa2\xe2\x80\x9a", "\xc3\xa2\xe2\x80\x9a"},
      {"control bytes", "\x01\x1b\x7f", "\x01\x1b\x7f", "\x01\x1b\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BitmapNameText(c.bytes), c.as_bitmap);
    EXPECT_EQ(FileNameText(c.bytes), c.as_file);
  }
}

TEST(RunSummary, CountsWhatTheRecordsHold) {
  for (const int16_t mapped_defaults : {0, 1}) {
    SCOPED_TRACE(mapped_defaults);
    FakeSurface surface;
    surface.mapped_defaults = mapped_defaults;
    ReportWriter report(surface, surface, {});
    report.InitialiseReport();
    for (clsFolderStatus& folder : Records()) report.GenerateReport(std::move(folder));
    report.ReportUnreadableFolder("locked/");
    report.FinaliseReport();
    const RunSummary& summary = report.summary();
    EXPECT_EQ(summary.sections, 2);
    EXPECT_EQ(summary.unreadable_folders, 1);
    EXPECT_EQ(summary.models, 5);  // the lone DTS file is no model
    EXPECT_EQ(summary.unpaired_models, 1);
    EXPECT_EQ(summary.unpaired_dts, 1);
    EXPECT_EQ(summary.bitmaps.ok, mapped_defaults ? 3 : 2);
    EXPECT_EQ(summary.bitmaps.missing, mapped_defaults ? 2 : 1);
    EXPECT_EQ(summary.bitmaps.not_examined, mapped_defaults ? 0 : 2);
    EXPECT_EQ(summary.bitmaps.invalid, 1);
    EXPECT_EQ(summary.bitmaps.in_rb_vol, 1);
    EXPECT_EQ(summary.bitmaps.in_3dpatch_vol, 1);
    EXPECT_EQ(summary.bitmaps.phoenix, 1);
  }
}

TEST(RunSummary, LineLeavesOutWhatIsZero) {
  const auto summary = [](int64_t models, int64_t missing, int64_t invalid, int64_t unpaired, int64_t unreadable) {
    RunSummary s;
    s.models = models;
    s.bitmaps.missing = missing;
    s.bitmaps.invalid = invalid;
    s.unpaired_models = unpaired;
    s.unreadable_folders = unreadable;
    return s;
  };
  const struct {
    const char* name;
    RunSummary summary;
    const char* line;
  } cases[] = {
      {"nothing", summary(0, 0, 0, 0, 0), "0 models"},
      {"clean", summary(1, 0, 0, 0, 0), "1 model"},
      {"everything", summary(12, 3, 1, 2, 1),
       "12 models; bitmaps: 3 missing, 1 invalid; 2 unpaired files; 1 unreadable folder"},
      {"invalid only", summary(2, 0, 4, 1, 0), "2 models; bitmaps: 4 invalid; 1 unpaired file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SummaryLine(c.summary), c.line);
  }
}

}  // namespace
