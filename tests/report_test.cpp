/*
 * Tests ReportWriter writing into an RtfDocument on a FakeSurface: the RTF each section appends,
 * the status line, the blnAllClean flag and the finished document handed to the surface. The
 * fixture owns the surface, the document and a Writer wrapper that rebuilds the ReportWriter on
 * every InitialiseReport from the surface's options at that moment, so a test sets its options
 * first. Appended gives the bytes written since the header, and Fragments compares them only as
 * joined bytes, so how expected text is split into pieces never matters.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_file.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// What a section appends to the document, written in the pieces a reader
// takes it in; only the bytes joined count.
struct Fragments {
  // Each brace-enclosed string becomes one piece, so an empty string is a piece that adds no
  // bytes.
  Fragments(std::initializer_list<std::string> given) : pieces(given) {}
  // Joins the pieces in order; {"ab", "c"} and {"a", "bc"} both give "abc" and so compare equal.
  std::string Joined() const {
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    return joined;
  }
  bool operator==(const Fragments& other) const { return Joined() == other.Joined(); }
  // Lets gtest print the joined bytes when an expectation fails.
  friend std::ostream& operator<<(std::ostream& os, const Fragments& f) { return os << f.Joined(); }
  std::vector<std::string> pieces;
};

clsFolderStatus Folder(std::string name, bool ok, std::vector<clsModelStatus> models = {}) {
  clsFolderStatus folder;
  folder.strName = std::move(name);
  folder.blnOK = ok;
  folder.colModels = std::move(models);
  return folder;
}

// The whole document the report box receives, from the fragments after the
// header.
std::string Document(const Fragments& fragments) {
  // Header, the section bytes, then the brace that closes the document; this matches
  // surface.report_rtf after FinaliseReport.
  std::string document(kReportHeader);
  return document + fragments.Joined() + "}";
}

// The line a run ends with only when every section was clean.
constexpr const char* kCleanLine = R"(\cf0Congratulations - a clean bill of health\par)";

class ReportTest : public ::testing::Test {
 protected:
  // What was appended since InitialiseReport, less the end of a finished
  // document.
  Fragments Appended() const {
    // Assumes the document starts with kReportHeader, which holds after InitialiseReport.
    std::string appended = document.written().substr(kReportHeader.size());
    // kReportEnd is stripped only once the surface holds a finished document, so a section that is
    // still open keeps all its bytes.
    if (!surface.report_rtf.empty() && appended.ends_with(kReportEnd)) appended.resize(appended.size() - kReportEnd.size());
    return {appended};
  }

  // One section written into a fresh document; gives its fragments.
  Fragments Section(clsFolderStatus folder) {
    // Restarts the document before the section, so the fragments hold this section alone and use
    // the options set just before.
    report.InitialiseReport();
    report.GenerateReport(std::move(folder));
    return Appended();
  }

  // A writer that takes the options the surface has when its report
  // begins, as a run does.
  class Writer {
   public:
    Writer(FakeSurface& surface, RtfDocument& document) : surface_(surface), document_(document) {}
    void InitialiseReport() {
      // Replaces any earlier writer and reads the surface's options here; changing them after this
      // call does not affect the current run.
      writer_.emplace(surface_.options(), surface_, std::vector<ReportSink*>{&document_});
      writer_->InitialiseReport();
    }
    void GenerateReport(clsFolderStatus folder) { writer_->GenerateReport(std::move(folder)); }
    void ReportUnreadableFolder(std::string_view heading) { writer_->ReportUnreadableFolder(heading); }
    void FinaliseReport() { writer_->FinaliseReport(); }
    // Dereferences the optional, so this is only valid after InitialiseReport.
    ReportWriter& writer() { return *writer_; }

   private:
    FakeSurface& surface_;
    RtfDocument& document_;
    std::optional<ReportWriter> writer_;
  };

  FakeSurface surface;
  // The document is built from the surface, and the writer wrapper from both; the declaration
  // order keeps them constructed in that order.
  RtfDocument document{surface};
  Writer report{surface, document};
};

// --- The document ---------------------------------------------------------

TEST_F(ReportTest, WorkedExampleGivesItsLines) {
  // With problems only, body.bmp is left out, but the "Other Bmps" heading still comes before the
  // missing wing.bmp.
  surface.all_bmps = 0;
  surface.mapped_defaults = 0;
  report.InitialiseReport();
  report.GenerateReport(
      Folder("Selected Files:", false,
             {Model("TEST.DML", modelBadBitmaps, {Bmp("wing.bmp", bmpMissing), Bmp("body.bmp", bmpOK)})}));

  const std::string first = R"(\cf0Selected Files:\par)"
                            R"(\cf0  TEST.DML\par)"
                            R"(\cf0    Other Bmps\par)"
                            R"(\cf1      wing.bmp\tab Missing\par)";
  // The section line, a blank paragraph, then an empty piece; only the joined bytes are compared.
  EXPECT_EQ(Appended(), (Fragments{first, R"(\par)", ""}));
  // While a section is being written, the status line names its model; FinaliseReport clears it
  // again.
  EXPECT_EQ(surface.status, "Writing Report on TEST.DML");
  EXPECT_FALSE(report.writer().blnAllClean);

  report.FinaliseReport();
  // A dirty run ends with no closing line: just the section, the blank paragraph and the closing
  // brace.
  EXPECT_EQ(surface.report_rtf, std::string(kReportHeader) + first + R"(\par})");
  EXPECT_EQ(surface.status, "");
}

TEST_F(ReportTest, RunWithoutSectionsSaysNoModelFilesFound) {
  // A stale report proves that InitialiseReport clears the surface (report_clears counts this)
  // before any section arrives.
  surface.report_rtf = "an older report";
  report.InitialiseReport();
  EXPECT_EQ(surface.report_rtf, "");
  EXPECT_EQ(surface.report_clears, 1);
  EXPECT_EQ(document.written(), kReportHeader);

  report.FinaliseReport();
  // With no sections and no unreadable folders, the document says that no model files were found.
  EXPECT_EQ(surface.report_rtf, std::string(kReportHeader) + R"(\cf0No DE3D Model Files found\par})");
  EXPECT_EQ(surface.status, "");
}

TEST_F(ReportTest, CleanRunEndsWithCongratulationsWithEitherOption) {
  const struct {
    const char* name;
    int16_t all_bmps;
    Fragments fragments;
  } cases[] = {
      {"problems only", 0, {"", kCleanLine}},
      {"all model info", 1,
       {R"(\cf0Selected Files:\par\cf0  A.DML\par\cf0    Other Bmps\par\cf0      a.bmp\par)", R"(\par)", "",
        kCleanLine}},
  };
  // The fixture is reused for both cases; each InitialiseReport starts a fresh document and
  // writer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    surface.all_bmps = c.all_bmps;
    report.InitialiseReport();
    report.GenerateReport(Folder("Selected Files:", true, {Model("A.DML", modelOK, {Bmp("a.bmp", bmpOK)})}));
    report.FinaliseReport();
    EXPECT_EQ(Appended(), c.fragments);
    EXPECT_EQ(surface.report_rtf, Document(c.fragments));
  }
}

// The second folder is clean and, with problems only, adds nothing; the first one still keeps the
// closing line away.
TEST_F(ReportTest, AnyDirtySectionLeavesTheDocumentWithoutClosingLine) {
  surface.all_bmps = 0;
  report.InitialiseReport();
  report.GenerateReport(Folder("/", false, {Model("A.DML", modelNoDTS)}));
  report.GenerateReport(Folder("/Old/", true, {Model("B.DML", modelOK)}));
  report.FinaliseReport();
  EXPECT_EQ(surface.report_rtf,
            Document({R"(\cf0/\par\cf1  A.DML\tab No corresponding DTS file\par\par)", "", ""}));
}

TEST_F(ReportTest, SecondRunStartsAfresh) {
  report.InitialiseReport();
  report.GenerateReport(Folder("Selected Files:", false, {Model("A.DML", modelNoDTS)}));
  report.FinaliseReport();

  // A second run resets the document to its header, marks the run clean again and clears the
  // surface a second time.
  report.InitialiseReport();
  EXPECT_EQ(document.written(), kReportHeader);
  EXPECT_TRUE(report.writer().blnAllClean);
  EXPECT_EQ(surface.report_rtf, "");
  EXPECT_EQ(surface.report_clears, 2);
}

// --- Sections -------------------------------------------------------------

TEST_F(ReportTest, CleanFolderWithProblemsOnlyAddsNothing) {
  surface.all_bmps = 0;
  for (const bool all_clean_before : {true, false}) {
    SCOPED_TRACE(all_clean_before);
    report.InitialiseReport();
    // The flag is set by hand to show that a clean folder neither sets nor clears it.
    report.writer().blnAllClean = all_clean_before;
    report.GenerateReport(Folder("Selected Files:", true, {Model("A.DML", modelOK, {Bmp("a.bmp", bmpOK)})}));
    EXPECT_EQ(Appended(), (Fragments{""}));
    EXPECT_EQ(report.writer().blnAllClean, all_clean_before);
    EXPECT_TRUE(surface.status_history.empty());
  }
}

TEST_F(ReportTest, ModelLineFollowsModelStatus) {
  const struct {
    const char* name;
    int16_t status;
    const char* line;
  } cases[] = {
      {"ok", modelOK, R"(\cf0  M.DML\par)"},
      {"no DML", modelNoDML, R"(\cf1  M.DML\tab No corresponding DML file\par)"},
      {"no DTS", modelNoDTS, R"(\cf1  M.DML\tab No corresponding DTS file\par)"},
      {"mismatch", modelMismatch, R"(\cf2  M.DML\tab DTS & DML files do not match\par)"},
      {"bad bitmaps", modelBadBitmaps, R"(\cf0  M.DML\par)"},
      {"unknown", 7, ""},
      {"negative", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int16_t all_bmps : {0, 1}) {
      SCOPED_TRACE(all_bmps);
      surface.all_bmps = all_bmps;
      surface.status_history.clear();
      // A model with both groups empty: its line, then the blank line.
      const Fragments fragments = Section(Folder("F/", false, {Model("M.DML", c.status)}));
      // A line is written unless the model is OK and only problems are shown. Unknown statuses
      // such as 7 or -1 give empty line text, yet still bring the blank line and the status line.
      const bool written = c.status != modelOK || all_bmps != 0;
      if (written) {
        EXPECT_EQ(fragments, (Fragments{std::string(R"(\cf0F/\par)") + c.line + R"(\par)", ""}));
        EXPECT_EQ(surface.status_history, (std::vector<std::string>{"Writing Report on M.DML"}));
      } else {
        EXPECT_EQ(fragments, (Fragments{R"(\cf0F/\par)", ""}));
        EXPECT_TRUE(surface.status_history.empty());
      }
    }
  }
}

TEST_F(ReportTest, BitmapLineFollowsBitmapStatusInBothGroups) {
  const struct {
    const char* name;
    int16_t status;
    const char* colour;  // nullptr: no line at all
    const char* message;
    bool always;  // also with "Report All Model Info" unticked
  } cases[] = {
      {"ok", bmpOK, R"(\cf0)", "", false},
      {"invalid", bmpInvalid, R"(\cf2)", R"(\tab Invalid BMP Type)", true},
      {"in RB.vol", bmpInRBVol, R"(\cf3)", R"(\tab In RB.vol)", false},
      {"in 3dpatch.vol", bmpInPatchVol, R"(\cf4)", R"(\tab In 3dpatch.vol)", false},
      {"missing", bmpMissing, R"(\cf1)", R"(\tab Missing)", true},
      {"phoenix", bmpPhoenix, R"(\cf0)", R"(\tab Phoenix Bitmap)", false},
      {"unknown", 6, nullptr, "", false},
      {"negative", -1, nullptr, "", false},
  };
  const std::string model_start = R"(\cf0F/\par\cf0  M.DML\par)";
  // With mapped defaults off, mapped bitmaps are listed without being judged (see the case at
  // 801), so they are switched on to see each status in the Mapped group.
  surface.mapped_defaults = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int16_t all_bmps : {0, 1}) {
      SCOPED_TRACE(all_bmps);
      surface.all_bmps = all_bmps;
      // Only Invalid and Missing show with problems only. For example, bmpInRBVol with all_bmps 0
      // gives no line, but the group heading stays.
      const bool shown = c.colour != nullptr && (c.always || all_bmps != 0);
      const std::string other_line =
          shown ? std::string(c.colour) + "      x.bmp" + c.message + R"(\par)" : std::string();
      const std::string mapped_line =
          shown ? std::string(c.colour) + "      x.bmp (03CD1004.bmp)" + c.message + R"(\par)" : std::string();

      EXPECT_EQ(Section(Folder("F/", false, {Model("M.DML", modelBadBitmaps, {Bmp("x.bmp", c.status)})})),
                (Fragments{model_start + R"(\cf0    Other Bmps\par)" + other_line, R"(\par)", ""}));
      EXPECT_EQ(
          Section(Folder("F/", false, {Model("M.DML", modelBadBitmaps, {}, {Bmp("x.bmp", c.status, "03CD1004.bmp")})})),
          (Fragments{model_start + R"(\cf0    Mapped Bmps\par)" + mapped_line, R"(\par)", ""}));
    }
  }
}

TEST_F(ReportTest, MappedGroupFollowsBothOptions) {
  // Each case gives the heading for the folder, the model and the Mapped group; what follows
  // depends on both options.
  const std::string start = R"(\cf0F/\par\cf0  ABCD1XYZ.DML\par\cf0    Mapped Bmps\par)";
  const struct {
    const char* name;
    int16_t all_bmps;
    int16_t mapped_defaults;
    Fragments fragments;
  } cases[] = {
      {"all info, mapped defaults", 1, 1,
       {start + R"(\cf0      fus.bmp (03CD1004.bmp)\par)", R"(\cf1      uwt.bmp (03CD1005.bmp)\tab Missing\par)",
        R"(\par)", ""}},
      {"problems only, mapped defaults", 0, 1,
       {start, R"(\cf1      uwt.bmp (03CD1005.bmp)\tab Missing\par)", R"(\par)", ""}},
      {"all info, no mapped defaults", 1, 0,
       {start + R"(\cf0      fus.bmp\par)", R"(\cf0      uwt.bmp\par)", R"(\par)", ""}},
      {"problems only, no mapped defaults", 0, 0, {start, R"(\par)", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    surface.all_bmps = c.all_bmps;
    surface.mapped_defaults = c.mapped_defaults;
    const Fragments fragments =
        Section(Folder("F/", false,
                       {Model("ABCD1XYZ.DML", modelBadBitmaps, {},
                              {Bmp("fus.bmp", bmpOK, "03CD1004.bmp"), Bmp("uwt.bmp", bmpMissing, "03CD1005.bmp")})}));
    EXPECT_EQ(fragments, c.fragments);
  }
}

TEST_F(ReportTest, ProblemsOnlyShowsFailingModelsAndTheirFailingBitmaps) {
  surface.all_bmps = 0;
  surface.mapped_defaults = 0;
  const Fragments fragments = Section(Folder(
      "Models/", false,
      {Model("A.DML", modelOK, {Bmp("a.bmp", bmpOK)}),
       Model("B.DML", modelBadBitmaps, {Bmp("b1.bmp", bmpInRBVol), Bmp("b2.bmp", bmpInvalid)},
             {Bmp("fus.bmp", bmpMissing, "03CD1004.bmp")}),
       Model("C.DML", modelOK), Model("C8.DTS", modelNoDML)}));
  EXPECT_EQ(fragments, (Fragments{
                           R"(\cf0Models/\par)",  // sent by the flush after A.DML, which is skipped
                           R"(\cf0  B.DML\par\cf0    Mapped Bmps\par)",
                           R"(\cf0    Other Bmps\par)",
                           R"(\cf2      b2.bmp\tab Invalid BMP Type\par)",
                           R"(\par)",
                           R"(\cf1  C8.DTS\tab No corresponding DML file\par\par)",
                           "",
                       }));
  EXPECT_EQ(surface.status_history, (std::vector<std::string>{"Writing Report on B.DML", "Writing Report on C8.DTS"}));
  EXPECT_FALSE(report.writer().blnAllClean);
}

TEST_F(ReportTest, RecordWithoutModelsGivesItsHeadingAlone) {
  // With no models there is no blank line after the heading, and the folder's blnOK false still
  // marks the run dirty.
  EXPECT_EQ(Section(Folder("Empty/", false)), (Fragments{R"(\cf0Empty/\par)"}));
  EXPECT_FALSE(report.writer().blnAllClean);
}

// --- Names in the RTF -----------------------------------------------------

TEST_F(ReportTest, FolderHeadingIsEscaped) {
  const struct {
    const char* name;
    std::string heading;
    const char* line;
  } cases[] = {
      {"plain", "Selected Files:", R"(\cf0Selected Files:\par)"},
      {"root", "", R"(\cf0\par)"},
      {"backslashes doubled once", R"(\Sub\)", R"(\cf0\\Sub\\\par)"},
      {"braces", "a{b}/", R"(\cf0a\{b\}/\par)"},
      {"leading digit", "2024/", R"(\cf0 2024/\par)"},
      {"digit after slash", "/2024/", R"(\cf0/2024/\par)"},
      {"leading space", " x/", R"(\cf0  x/\par)"},
      {"UTF-8", "caf\xc3\xa9/", R"(\cf0caf\u233?/\par)"},
      {"leading non-ASCII", "\xc3\xa9t\xc3\xa9/", R"(\cf0\u233?t\u233?/\par)"},
      {"not UTF-8", "\xff/", R"(\cf0\'ff/\par)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Section(Folder(c.heading, false)), (Fragments{c.line}));
  }
}

TEST_F(ReportTest, EveryNameIsEscaped) {
  surface.all_bmps = 1;
  surface.mapped_defaults = 1;
  // The emoji U+1F600 is written as its UTF-16 surrogate pair D83D DE00, taken as signed 16-bit
  // numbers: 55357 - 65536 = -10179 and 56832 - 65536 = -8704. The byte ff that follows is not
  // UTF-8 and becomes \'ff.
  const Fragments fragments = Section(Folder(
      "Selected Files:", false,
      {Model("a{b.dml", modelBadBitmaps, {Bmp("x}y\\z\n.bmp", bmpMissing), Bmp("\xe9t\xe9\x7f.bmp", bmpInvalid)},
             {Bmp("fus.bmp", bmpMissing, "\xc3\xa9}.bmp")}),
       Model("\xf0\x9f\x98\x80\xff.dml", modelNoDTS)}));
  EXPECT_EQ(fragments, (Fragments{
                           R"(\cf0Selected Files:\par\cf0  a\{b.dml\par\cf0    Mapped Bmps\par)"
                           R"(\cf1      fus.bmp (\u233?\}.bmp)\tab Missing\par)",
                           R"(\cf0    Other Bmps\par\cf1      x\}y\\z\'0a.bmp\tab Missing\par)",
                           R"(\cf2      \'e9t\'e9\'7f.bmp\tab Invalid BMP Type\par)",
                           R"(\par)",
                           R"(\cf1  \u-10179?\u-8704?\'ff.dml\tab No corresponding DTS file\par\par)",
                           "",
                       }));
  // The status line is plain text: names go there as they are.
  EXPECT_EQ(surface.status_history,
            (std::vector<std::string>{"Writing Report on a{b.dml", "Writing Report on \xf0\x9f\x98\x80\xff.dml"}));
}

// --- A folder that could not be read ---------------------------------------

TEST_F(ReportTest, UnreadableFolderGetsItsSectionAndSpoilsTheRun) {
  // Each unreadable folder adds its heading and a red line, marks the run dirty even after a clean
  // folder, and comes after the sections already written.
  report.InitialiseReport();
  report.GenerateReport(Folder("/", true, {Model("A.DML", modelOK)}));
  report.ReportUnreadableFolder("/Locked/");
  report.ReportUnreadableFolder("2024/");
  EXPECT_FALSE(report.writer().blnAllClean);

  report.FinaliseReport();
  // The heading "2024/" takes a delimiter space, as in the escaping cases, because it starts with
  // a digit.
  EXPECT_EQ(surface.report_rtf, Document({R"(\cf0/\par\cf0  A.DML\par\par)", "",
                                          R"(\cf0/Locked/\par\cf1  Folder could not be read\par)",
                                          R"(\cf0 2024/\par\cf1  Folder could not be read\par)"}));
}

TEST_F(ReportTest, UnreadableFolderAloneIsNoEmptyRun) {
  report.InitialiseReport();
  // Even an empty heading gets its section, and a run with only an unreadable folder does not say
  // that no model files were found.
  report.ReportUnreadableFolder("");
  report.FinaliseReport();
  EXPECT_EQ(surface.report_rtf, Document({R"(\cf0\par\cf1  Folder could not be read\par)"}));
}

}  // namespace
