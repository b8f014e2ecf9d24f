// The sinks other than the window's document: the streamed RTF and the
// terminal text, each fed the same lines; and the counts of a run.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_writer.h"
#include "tests/rtf_reader/rtf_reader.h"
#include "report/rtf_report.h"
#include "report/run_summary.h"
#include "report/text_report.h"
#include "report/shown_report.h"
#include "report/readable_colour.h"
#include "tests/fake_surface.h"
#include "tests/test_support.h"

namespace {

// Two folders with every model and bitmap status. With `hostile` names,
// the names hold what a terminal must not be given raw: control bytes, a
// backslash, a line break, bytes that are not UTF-8; without, only what
// reads the same everywhere: RTF specials, Windows-1252, UTF-8.
std::vector<clsFolderStatus> Records(bool hostile = false) {
  clsFolderStatus first;
  first.strName = hostile ? "2024 {new}\\caf\xc3\xa9/" : "2024 {new}caf\xc3\xa9/";
  first.blnOK = false;
  clsModelStatus mixed;
  mixed.strName = hostile ? "M\xffIX\n.DML" : "M\xc3\xbfIX.DML";
  mixed.intStatus = modelBadBitmaps;
  mixed.colMappedBitmaps = {Bmp("fus.bmp", bmpOK, "AB01.bmp"),
                            Bmp("rud.bmp", bmpMissing, hostile ? "AB0\x01.bmp" : "AB0\xc2\xa7.bmp")};
  mixed.colStandardBitmaps = {Bmp("ok.bmp", bmpOK),
                              Bmp("bad\x80.bmp", bmpInvalid),
                              Bmp("rb.bmp", bmpInRBVol),
                              Bmp(hostile ? "patch\t.bmp" : "patch\xe9.bmp", bmpInPatchVol),
                              Bmp(hostile ? "gone\x1b[8m.bmp" : "gone.bmp", bmpMissing),
                              Bmp("ph{}.bmp", bmpPhoenix)};
  first.colModels.push_back(mixed);
  for (const int16_t status : {modelOK, modelNoDML, modelNoDTS, modelMismatch}) {
    clsModelStatus model;
    model.strName = status == modelNoDTS ? "NO\xc3\xa9" "DTS.DML" : "S" + std::to_string(status) + ".DML";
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
  std::string document;  // the document of the design's fragments
  std::string streamed;  // the streamed RTF
  std::string text;
  std::string coloured;
  ShownText shown;          // what the window's box draws
  std::string shown_saved;  // the RTF the window saves, rendered from its lines
};

Outputs RunAllSinks(int16_t all_bmps, int16_t mapped_defaults, bool unreadable, bool hostile = false) {
  FakeSurface surface;
  surface.all_bmps = all_bmps;
  surface.mapped_defaults = mapped_defaults;
  RtfDocument document(surface);
  StringOutput streamed, text, coloured;
  RtfStream rtf(streamed);
  TextReport plain(text, false);
  TextReport colour(coloured, true, true);
  ShownReport shown;
  ReportWriter report(surface, surface, {&document, &rtf, &plain, &colour, &shown});
  report.InitialiseReport();
  for (clsFolderStatus& folder : Records(hostile)) report.GenerateReport(std::move(folder));
  if (unreadable) report.ReportUnreadableFolder("locked/");
  report.FinaliseReport();
  const std::string saved = shown.Rtf();
  return {surface.report_rtf, streamed.text, text.text, coloured.text, shown.TakeText(), saved};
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

// The window's box draws the report as the RTF reads back, colour for
// colour, and saves it again from its lines byte for byte; a hostile name
// (line breaks, tabs, direction controls, bytes that are no UTF-8) it draws
// as the text report prints it, through the visible escapes, so that no
// name can fake a line. The same for a report that closes clean and one
// that found no models.
TEST(ReportSinks, TheWindowsSinkDrawsAndSavesWhatTheDocumentHolds) {
  for (const bool hostile : {false, true}) {
    for (const int16_t all_bmps : {0, 1}) {
      SCOPED_TRACE(testing::Message() << hostile << all_bmps);
      const Outputs out = RunAllSinks(all_bmps, 1, true, hostile);
      const ShownText read_back = ReadRtfFlat(out.streamed);
      EXPECT_EQ(out.shown.text, out.text);
      EXPECT_EQ(out.shown.colours, read_back.colours);
      if (!hostile) {
        EXPECT_EQ(out.shown.text, read_back.text);
        EXPECT_EQ(out.shown.colour_starts, read_back.colour_starts);
      }
      EXPECT_EQ(out.shown_saved, out.streamed);
    }
  }
  for (const bool any_section : {false, true}) {
    SCOPED_TRACE(any_section);
    FakeSurface surface;
    StringOutput streamed;
    RtfStream rtf(streamed);
    ShownReport shown;
    ReportWriter report(surface, surface, {&rtf, &shown});
    report.InitialiseReport();
    if (any_section) {
      report.GenerateReport(Records().back());  // a clean folder: "Congratulations ..."
    }
    report.FinaliseReport();
    EXPECT_EQ(shown.Rtf(), streamed.text);
    EXPECT_EQ(shown.TakeText().text, ReadRtfFlat(streamed.text).text);
  }
}

// The window takes the text to draw in pieces while the run goes on; the
// pieces make the same text as one taking, and every kept line, across the
// report's packed pieces, is found again by its number with its own bytes.
TEST(ReportSinks, TheWindowsSinkGivesItsTextInPiecesAndFindsEachLineAgain) {
  clsFolderStatus folder;
  folder.strName = "pack/";
  folder.blnOK = false;
  clsModelStatus& model = folder.colModels.emplace_back();
  model.strName = "BIG.DML";
  model.intStatus = modelBadBitmaps;
  // Past the size of one packed piece (1 MiB).
  for (int i = 0; i < 12000; ++i) {
    model.colStandardBitmaps.push_back(
        Bmp(std::to_string(i) + std::string(90, i % 2 == 0 ? 'x' : '\x01') + ".bmp", i % 3 == 0 ? bmpMissing : bmpOK));
  }
  ReportSection section;
  SectionLines(folder, ReportOptions{true, false}, section);
  section.record = &folder;
  ShownReport whole;
  ShownReport pieces;
  ShownText joined;
  whole.InitialiseReport();
  pieces.InitialiseReport();
  ReportSection part;
  for (size_t at = 0; at < section.lines.size(); at += 1000) {
    part.lines.assign(section.lines.begin() + static_cast<std::ptrdiff_t>(at),
                      section.lines.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1000, section.lines.size())));
    whole.GenerateReport(part);
    pieces.GenerateReport(part);
    AppendShownText(joined, pieces.TakeText());
  }
  const ReportLine closing{.kind = LineKind::kClean, .name = "done"};
  whole.FinaliseReport(&closing);
  pieces.FinaliseReport(&closing);
  AppendShownText(joined, pieces.TakeText());
  const ShownText all = whole.TakeText();
  EXPECT_EQ(joined.text, all.text);
  EXPECT_EQ(joined.colours, all.colours);
  EXPECT_EQ(joined.colour_starts, all.colour_starts);

  ASSERT_GT(whole.MemoryBytes(), size_t{1} << 20);
  for (size_t number = 0; number < section.lines.size(); ++number) {
    const std::optional<ReportLine> line = whole.Line(number);
    ASSERT_TRUE(line.has_value()) << number;
    EXPECT_EQ(line->kind, section.lines[number].kind) << number;
    ASSERT_EQ(line->name, section.lines[number].name) << number;
  }
  EXPECT_EQ(whole.Line(section.lines.size())->name, "done");
  EXPECT_FALSE(whole.Line(section.lines.size() + 1).has_value());
}

// The hue of a colour, in degrees; -1 for a grey.
double Hue(ReportColour c) {
  const int high = std::max({c.red, c.green, c.blue});
  const int low = std::min({c.red, c.green, c.blue});
  if (high == low) return -1;
  const double d = high - low;
  double h = high == c.red ? std::fmod((c.green - c.blue) / d, 6.0) : high == c.green ? (c.blue - c.red) / d + 2 : (c.red - c.green) / d + 4;
  return h < 0 ? (h + 6) * 60 : h * 60;
}

// Every report colour a view shows reaches 4.5:1 against a light or a dark
// background and keeps its hue; one that reaches it already is untouched.
TEST(ReadableColours, EveryStatusReachesTheContrastTextNeedsAndKeepsItsHue) {
  EXPECT_NEAR(ContrastRatio({255, 255, 255}, {0, 0, 0}), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio({43, 213, 68}, {255, 255, 255}), 1.96, 0.01);  // green on white, as saved
  const ReportColour backgrounds[] = {{255, 255, 255}, {246, 245, 244}, {30, 30, 30}, {0, 0, 0}, {53, 53, 53}};
  for (const ReportColour background : backgrounds) {
    for (const ReportColour colour : kReportColours) {
      SCOPED_TRACE(testing::Message() << int(colour.red) << "," << int(colour.green) << "," << int(colour.blue)
                                      << " on " << int(background.red));
      const ReportColour shown = ReadableColour(colour, background);
      EXPECT_GE(ContrastRatio(shown, background), kReadableContrast);
      if (ContrastRatio(colour, background) >= kReadableContrast) {
        EXPECT_EQ(shown, colour);
      }
      if (Hue(colour) >= 0) {
        EXPECT_NEAR(Hue(shown), Hue(colour), 3.0);
      }
    }
  }
}

TEST(ReportSinks, OnATerminalTheStatusLinesUpInTheThemesColours) {
  const Outputs out = RunAllSinks(1, 1, false);
  // The terminal's own red, yellow, green and bright blue; black lines carry
  // no code at all.
  EXPECT_NE(out.coloured.find("\n\033[31m NO\xc3\xa9" "DTS.DML" + std::string(19, ' ') +
                              "No corresponding DTS file\033[0m\n"),
            std::string::npos)
      << out.coloured;
  EXPECT_NE(out.coloured.find("\n\033[33m     bad\xe2\x82\xac.bmp" + std::string(17, ' ') + "Invalid BMP Type\033[0m\n"),
            std::string::npos);
  EXPECT_NE(out.coloured.find("\n\033[32m     rb.bmp" + std::string(19, ' ') + "In RB.vol\033[0m\n"), std::string::npos);
  EXPECT_NE(out.coloured.find("\n\033[94m     patch\xc3\xa9.bmp"), std::string::npos);
  EXPECT_NE(out.coloured.find("\n     ph{}.bmp" + std::string(17, ' ') + "Phoenix Bitmap\n"), std::string::npos);
  EXPECT_NE(out.coloured.find("\n\033[31m     rud.bmp (AB0\xc2\xa7.bmp)       Missing\033[0m\n"), std::string::npos);
  // A name past the column keeps two spaces before its status.
  StringOutput long_line;
  TextReport aligned(long_line, false, true);
  const clsBMPStatus bitmap = Bmp("a-name-that-runs-past-the-column.bmp", bmpMissing);
  aligned.FinaliseReport(nullptr);
  ReportSection section;
  section.lines.push_back(ReportLine{.kind = LineKind::kOtherBitmap,
                                     .colour = LineColour::kRed,
                                     .name_kind = NameKind::kBitmapName,
                                     .indent = 6,
                                     .name = bitmap.strName,
                                     .message = "Missing"});
  aligned.GenerateReport(section);
  EXPECT_EQ(long_line.text, "     a-name-that-runs-past-the-column.bmp  Missing\n");
  // Without the codes and with a tab instead of the spaces, it is the text
  // that goes to a pipe.
  std::string plain = out.coloured;
  for (const std::string_view code : {"\033[31m", "\033[33m", "\033[32m", "\033[94m", "\033[0m"}) {
    for (size_t at = plain.find(code); at != std::string::npos; at = plain.find(code)) plain.erase(at, code.size());
  }
  std::string tabbed;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain.compare(i, 2, "  ") == 0 && i > 0 && plain[i - 1] != ' ' && plain[i - 1] != '\n') {
      while (plain[i] == ' ') ++i;
      tabbed += '\t';
    }
    tabbed += plain[i];
  }
  EXPECT_EQ(tabbed, out.text);
}

TEST(ReportSinks, NoNameCanSteerTheTerminal) {
  const Outputs out = RunAllSinks(1, 1, false, true);
  // One line per report line, whatever the names hold.
  long paragraphs = 0;
  for (size_t at = out.document.find("\\par"); at != std::string::npos; at = out.document.find("\\par", at + 4)) {
    paragraphs += out.document.compare(at, 5, "\\pard") != 0;
  }
  EXPECT_EQ(std::count(out.text.begin(), out.text.end(), '\n'), paragraphs);
  EXPECT_EQ(out.text.find('\033'), std::string::npos);
  EXPECT_NE(out.text.find("2024 {new}\\\\caf\xc3\xa9/\n M\\xffIX\\n.DML\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("     gone\\e[8m.bmp\tMissing\n"), std::string::npos);
  EXPECT_NE(out.text.find("     patch\\t.bmp\tIn 3dpatch.vol\n"), std::string::npos);
  EXPECT_NE(out.text.find("     rud.bmp (AB0\\x01.bmp)\tMissing\n"), std::string::npos);
}

TEST(ReportSinks, NamesReadAsTheirEncodingSays) {
  const struct {
    const char* name;
    std::string bytes;
    std::string as_bitmap;
    std::string as_file;
  } cases[] = {
      {"ascii", "a.bmp", "a.bmp", "a.bmp"},
      {"windows-1252 euro", "\x80", "\xe2\x82\xac", "\\x80"},
      {"unassigned 1252 bytes", "\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},
      {"latin-1 range", "\xe9", "\xc3\xa9", "\\xe9"},
      {"utf-8", "\xc3\xa9", "\xc3\x83\xc2\xa9", "\xc3\xa9"},
      {"emoji", "\xf0\x9f\x98\x80", "\xc3\xb0\xc5\xb8\xcb\x9c\xe2\x82\xac", "\xf0\x9f\x98\x80"},
      {"cut-off utf-8", "\xe2\x82", "\xc3\xa2\xe2\x80\x9a", "\\xe2\\x82"},
      {"named controls", "\a\b\t\n\v\f\r\x1b", "\\a\\b\\t\\n\\v\\f\\r\\e", "\\a\\b\\t\\n\\v\\f\\r\\e"},
      {"other controls", std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f", "\\x00\\x01\\x1f\\x7f"},
      {"C1 control in utf-8", "\xc2\x85", "\xc3\x82\xe2\x80\xa6", "\\u0085"},
      {"backslash", "a\\b", "a\\\\b", "a\\\\b"},
      // A file name that reads backwards after U+202E ("okLMD.exe.pdf" of a
      // ".DML"); in a bitmap name the same bytes are Windows-1252 letters.
      {"right-to-left override", "ok\xe2\x80\xaeLMD.pdf", "ok\xc3\xa2\xe2\x82\xac\xc2\xaeLMD.pdf", "ok\\u202eLMD.pdf"},
      {"isolates and marks", "\xe2\x81\xa6\xe2\x80\x8f", "\xc3\xa2\\x81\xc2\xa6\xc3\xa2\xe2\x82\xac\\x8f",
       "\\u2066\\u200f"},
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

// A folder run pairs models with DTS files: each model that found its
// partner counts a DTS file. A file run pairs nothing; folders are counted
// as the walk lists them.
TEST(RunSummary, CountsDtsFilesAndFoldersOfFolderRuns) {
  for (const bool folder_run : {false, true}) {
    SCOPED_TRACE(folder_run);
    FakeSurface surface;
    ReportWriter report(surface, surface, {});
    report.InitialiseReport();
    for (clsFolderStatus& folder : Records()) {
      report.GenerateReport(std::move(folder), SectionPlace{folder_run ? "models/" : "", nullptr, nullptr, {}});
    }
    if (folder_run) report.FolderWalked();
    report.ReportUnreadableFolder("locked/", "models/locked/");
    report.FinaliseReport();
    const RunSummary& summary = report.summary();
    // Records(): four models that found their DTS file, one lone DTS file.
    EXPECT_EQ(summary.dts_files, folder_run ? 5 : 1);
    EXPECT_EQ(summary.folders, folder_run ? 2 : 1);
    EXPECT_NE(SummaryText(summary).find(folder_run ? "  DTS files  5 (1 without a model)\n" : "  DTS files  1"),
              std::string::npos)
        << SummaryText(summary);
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

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// With --explain, each line that shows a finding carries its code after the
// status; every other byte of the text is as without it.
TEST(ReportSinks, ExplainedTextNamesTheFindingCodeAfterTheStatus) {
  const struct {
    std::string_view status;
    std::string_view code;
  } codes[] = {
      {"Missing", "missing-bitmap"},
      {"Invalid BMP Type", "invalid-bitmap"},
      {"In RB.vol", "in-volume-list"},
      {"In 3dpatch.vol", "in-volume-list"},
      {"No corresponding DML file", "no-dml"},
      {"No corresponding DTS file", "no-dts"},
      {"DTS & DML files do not match", "dts-mismatch"},
      {"Folder could not be read", "unreadable-folder"},
  };
  FakeSurface surface;
  surface.mapped_defaults = 1;
  StringOutput plain_text, explained_text;
  TextReport plain(plain_text, false);
  TextReport explained(explained_text, false);
  explained.ShowExplanations(true);
  ReportWriter report(surface, surface, {&plain, &explained});
  report.InitialiseReport();
  for (clsFolderStatus& folder : Records()) report.GenerateReport(std::move(folder));
  report.ReportUnreadableFolder("locked/");
  report.FinaliseReport();

  // Each plain line, with the code its status gives (the folder's line has
  // its status as its text).
  std::string expected;
  size_t coded = 0;
  for (const std::string& line : SplitLines(plain_text.text)) {
    expected += line;
    for (const auto& c : codes) {
      if (line.ends_with("\t" + std::string(c.status)) || line.ends_with(" " + std::string(c.status))) {
        expected += " [" + std::string(c.code) + "]";
        ++coded;
      }
    }
    expected += '\n';
  }
  EXPECT_GE(coded, std::size(codes));
  EXPECT_EQ(explained_text.text, expected);
}

// A model that could not be read: the text and the window's box show why
// after its name (and its status, if it has one), red, with its code when
// explained; the RTF, streamed or saved from the box's lines, has the plain
// model line of a folder with a problem, and no run holding such a model
// closes clean.
TEST(ReportSinks, AModelThatCouldNotBeReadIsMarkedBesideTheRtfNotInIt) {
  const struct {
    const char* name;
    int16_t status;
    std::string line;
  } cases[] = {
      {"no status", modelOK, " NONE.DML\tCould not be read: No such file or directory"},
      {"after a status", modelNoDTS,
       " NONE.DML\tNo corresponding DTS file; Could not be read: No such file or directory"},
  };
  const std::string readable = " GOOD.DML\n   Other Bmps\n     ok.bmp\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = [&](bool with_failure) {
      clsFolderStatus folder;
      folder.strName = "Selected Files:";
      folder.blnOK = false;
      clsModelStatus none, good;
      none.strName = "NONE.DML";
      none.intStatus = c.status;
      if (with_failure) none.read_failure = "No such file or directory";
      good.strName = "GOOD.DML";
      good.colStandardBitmaps = {Bmp("ok.bmp", bmpOK)};
      folder.colModels = {none, good};
      return folder;
    };
    const std::vector<std::string> paths = {"m/NONE.DML", "m/GOOD.DML"};

    FakeSurface surface;
    StringOutput plain_rtf, marked_rtf, text, explained_text, coloured, replayed;
    RtfStream unmarked(plain_rtf);
    ReportWriter without(surface, surface, {&unmarked});
    without.InitialiseReport();
    without.GenerateReport(records(false), SectionPlace{.folder = {}, .model_paths = &paths, .model_files = nullptr, .part = {}, .facts = nullptr});
    without.FinaliseReport();

    RtfStream rtf(marked_rtf);
    TextReport plain(text, false);
    TextReport explained(explained_text, false);
    explained.ShowExplanations(true);
    TextReport colour(coloured, true);
    ShownReport shown;
    ReportWriter report(surface, surface, {&rtf, &plain, &explained, &colour, &shown});
    report.InitialiseReport();
    report.GenerateReport(records(true),
                          SectionPlace{.folder = {},
                                       .model_paths = &paths,
                                       .model_files = nullptr,
                                       .part = {},
                                       .facts = nullptr});
    report.FinaliseReport();
    EXPECT_FALSE(report.blnAllClean);

    EXPECT_EQ(marked_rtf.text, plain_rtf.text);
    EXPECT_EQ(shown.Rtf(), plain_rtf.text);
    const std::string body = "Selected Files:\n" + c.line + "\n\n" + readable + "\n";
    EXPECT_EQ(text.text, body);
    EXPECT_EQ(marked_rtf.text.find("Congratulations"), std::string::npos);
    const std::vector<std::string> explained_lines = SplitLines(explained_text.text);
    ASSERT_GE(explained_lines.size(), 2u);
    EXPECT_EQ(explained_lines[1], c.line + " [" + (c.status == modelNoDTS ? "no-dts] [" : "") + "unreadable-model]");
    EXPECT_NE(coloured.text.find("\033[31m" + c.line + "\033[0m\n"), std::string::npos) << coloured.text;

    const ShownText box = shown.TakeText();
    EXPECT_EQ(box.text, text.text);
    const size_t at = box.text.find(c.line);
    const auto colour_at = [&](size_t offset) {
      int in_force = -1;
      for (const ColourStart& start : box.colour_starts) {
        if (start.offset <= offset) in_force = start.colour_index;
      }
      return in_force;
    };
    EXPECT_EQ(colour_at(at), static_cast<int>(LineColour::kRed));
    EXPECT_EQ(colour_at(box.text.find(" GOOD.DML")), static_cast<int>(LineColour::kBlack));
    TextReport replay(replayed, false);
    shown.Replay(replay);
    EXPECT_EQ(replayed.text, text.text);
  }
}

}  // namespace
