// What a window shows of a report line beyond its text, before any window
// lays it out: the facts kept for each line of the report, the labelled
// facts of its details, its tooltip's lines and its plain description, and
// the file behind a bitmap line read for them.

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model_check/mod_utils.h"
#include "platform/file_system.h"
#include "report/text_report.h"
#include "runs/line_details.h"
#include "runs/line_details_text.h"
#include "tests/test_support.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Checks, without any window, what a window would show for one report line: DetailsShown's title,
// labelled rows and button paths, TipShown's tooltip lines, LineDescription's plain text,
// ReadLineFile's bounded read of the file behind a line, and what LineDetailsKeeper gives back for
// each line a run wrote. Most lines are built by hand with BitmapLine and FoundAt, and Header
// stands for the facts a header read would give, so each case sets only the fields it is about.
// RowsOf turns DetailRow lists into label and value pairs so a whole row list compares in one
// EXPECT_EQ and prints readably on failure. The keeper test instead feeds a folder record through
// SectionLines and two report sinks, and compares every kept line with the line the section holds.
Rows RowsOf(const std::vector<DetailRow>& rows) {
  Rows pairs;
  for (const DetailRow& row : rows) pairs.emplace_back(row.label, row.value);
  return pairs;
}

// A bitmap line of models/SHIP.DML whose facts are found.
ReportLineDetails BitmapLine(const std::string& name, int16_t status, const std::string& status_text) {
  // The model record gets a status text and a bitmap count of 3, which only a model line shows, as
  // its Bitmaps row. The bitmap record's third field, its mapped name, stays empty, so the line is
  // unmapped until a case sets it.
  ReportLineDetails details;
  details.kind = ReportLineDetails::Kind::kBitmap;
  details.model_path = "models/SHIP.DML";
  details.model = {"models/SHIP.DML", "Bitmaps missing or invalid", 3};
  details.record = {status, name, ""};
  details.bitmap.name = name;
  details.bitmap.status = status;
  details.bitmap.status_text = status_text;
  return details;
}

// Sets the name shown and the path read to the same path. Cases that skip this stand for a bitmap
// with no file found, and their expected file, the one read for its header and image, is empty.
void FoundAt(ReportLineDetails& details, const std::string& file) {
  details.bitmap.file = file;
  details.bitmap.file_path = file;
}

// size_on_disk is the whole file's byte count. A kUnknown kind with zero bits and sizes stands for
// a file in neither format, as the NeitherForm case uses, where only the size is still shown.
BitmapHeaderFacts Header(HeaderKind kind, int32_t bits, int32_t width, int32_t height, int64_t size) {
  BitmapHeaderFacts header;
  header.kind = kind;
  header.bits_per_pixel = bits;
  header.width = width;
  header.height = height;
  header.size_on_disk = size;
  return header;
}

// One row of the table: line builds a fresh ReportLineDetails for each run, header is passed as a
// pointer or as null, and the remaining fields are what DetailsShown must return. Rows compare in
// order, so a row added to or moved in DetailsShown changes every case that shows it.
struct DetailsCase {
  const char* name;
  std::function<ReportLineDetails()> line;
  std::optional<BitmapHeaderFacts> header;
  std::string title;
  Rows rows;
  std::string path;    // Copy Path
  std::string folder;  // Open Folder
  std::string file;    // read for its header and image
};

// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const DetailsCase& c) { return os << c.name; }

class DetailsShownTest : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(DetailsShownTest, GivesTheFactsInOrderAndWhatTheButtonsUse) {
  const DetailsCase& c = GetParam();
  const ReportLineDetails line = c.line();
  // A missing header is passed as nullptr, and must leave out the Size, Format, Bits per pixel and
  // Dimensions rows, as FileNotYetRead shows beside ValidBitmapWithItsHeader for the same line.
  const ShownDetails shown = DetailsShown(line, c.header ? &*c.header : nullptr);
  EXPECT_EQ(shown.title, c.title);
  EXPECT_EQ(RowsOf(shown.rows), c.rows);
  EXPECT_EQ(shown.path, c.path);
  EXPECT_EQ(shown.folder, c.folder);
  EXPECT_EQ(shown.file, c.file);
}

// The model path every case but the last uses; it is both the Model row's value and, for a model
// line, what Copy Path gives.
const std::string kModel = "models/SHIP.DML";
const std::string kTimes = "\u00d7";

// Across the cases, folder is the model path's folder, or "." when it has none, and path is that
// folder joined with the bitmap name, or with its mapped name when one is set. file is set only
// when FoundAt gave a file, so missing and not-examined lines have nothing to open.
INSTANTIATE_TEST_SUITE_P(
    LineDetails, DetailsShownTest,
    ::testing::Values(
        DetailsCase{"ModelLine",
                    [] {
                      // Reuses the bitmap builder and switches the kind, so the bitmap fields left
                      // in place must not show: only Model, Status and Bitmaps appear, the count 3
                      // as "3", and the title is the model's file name without its folder.
                      ReportLineDetails details = BitmapLine("", bmpOK, "");
                      details.kind = ReportLineDetails::Kind::kModel;
                      return details;
                    },
                    std::nullopt, "SHIP.DML",
                    Rows{{"Model", kModel}, {"Status", "Bitmaps missing or invalid"}, {"Bitmaps", "3"}}, kModel,
                    "models", ""},
        DetailsCase{"ValidBitmapWithItsHeader",
                    [] {
                      // With a header the rows go on after Path: 6078 is shown with a thousands
                      // comma as "6,078 bytes", and the dimensions as width then height, 100 and
                      // 50 joined by kTimes.
                      ReportLineDetails details = BitmapLine("wing.bmp", bmpOK, "OK");
                      FoundAt(details, "models/wing.bmp");
                      return details;
                    },
                    Header(HeaderKind::kBmp, 8, 100, 50, 6078), "wing.bmp",
                    Rows{{"Bitmap", "wing.bmp"},
                         {"Status", "OK"},
                         {"Model", kModel},
                         {"Path", "models/wing.bmp"},
                         {"Size", "6,078 bytes"},
                         {"Format", "BMP"},
                         {"Bits per pixel", "8"},
                         {"Dimensions", "100 " + kTimes + " 50"}},
                    "models/wing.bmp", "models", "models/wing.bmp"},
        DetailsCase{"FileNotYetRead",
                    [] {
                      // The same line as the valid one, but with no header yet read, so the rows
                      // stop at Path while the buttons still use the found file.
                      ReportLineDetails details = BitmapLine("wing.bmp", bmpOK, "OK");
                      FoundAt(details, "models/wing.bmp");
                      return details;
                    },
                    std::nullopt, "wing.bmp",
                    Rows{{"Bitmap", "wing.bmp"}, {"Status", "OK"}, {"Model", kModel}, {"Path", "models/wing.bmp"}},
                    "models/wing.bmp", "models", "models/wing.bmp"},
        DetailsCase{"NeitherFormGivesItsSizeAndOneRule",
                    [] {
                      // With a reason and no rules list, the row is the singular "Rule broken"
                      // holding the reason as given. A kUnknown header shows as "neither BMP nor
                      // PBMP", and its 20-byte size still shows while bits and dimensions are
                      // dropped.
                      ReportLineDetails details = BitmapLine("bad.bmp", bmpInvalid, "Invalid");
                      FoundAt(details, "models/bad.bmp");
                      details.bitmap.reason = "a text file, not a BMP or PBMP";
                      return details;
                    },
                    Header(HeaderKind::kUnknown, 0, 0, 0, 20), "bad.bmp",
                    Rows{{"Bitmap", "bad.bmp"},
                         {"Status", "Invalid"},
                         {"Model", kModel},
                         {"Path", "models/bad.bmp"},
                         {"Size", "20 bytes"},
                         {"Format", "neither BMP nor PBMP"},
                         {"Rule broken", "a text file, not a BMP or PBMP"}},
                    "models/bad.bmp", "models", "models/bad.bmp"},
        DetailsCase{"EveryRuleBrokenOnALineOfItsOwn",
                    [] {
                      // When rules is not empty it wins over reason: the label becomes the plural
                      // "Rules broken" and the value holds each rule on its own line, not the
                      // joined reason text.
                      ReportLineDetails details = BitmapLine("tail.bmp", bmpInvalid, "Invalid");
                      FoundAt(details, "models/tail.bmp");
                      details.bitmap.rules = {"24 bits per pixel", "pixel data at byte 54"};
                      details.bitmap.reason = "24 bits per pixel; also pixel data at byte 54";
                      return details;
                    },
                    std::nullopt, "tail.bmp",
                    Rows{{"Bitmap", "tail.bmp"},
                         {"Status", "Invalid"},
                         {"Model", kModel},
                         {"Path", "models/tail.bmp"},
                         {"Rules broken", "24 bits per pixel\npixel data at byte 54"}},
                    "models/tail.bmp", "models", "models/tail.bmp"},
        DetailsCase{"FoundAsAnotherCase",
                    [] {
                      // found_as and other_case_files add two rows after Path, the other files
                      // joined by newlines in the order given. Path and both buttons use the file
                      // found, Wing.BMP, not the name asked for.
                      ReportLineDetails details = BitmapLine("wing.bmp", bmpOK, "OK");
                      FoundAt(details, "models/Wing.BMP");
                      details.bitmap.found_as = "Wing.BMP";
                      details.bitmap.other_case_files = {"models/WING.bmp", "models/wing.BMP"};
                      return details;
                    },
                    std::nullopt, "wing.bmp",
                    Rows{{"Bitmap", "wing.bmp"},
                         {"Status", "OK"},
                         {"Model", kModel},
                         {"Path", "models/Wing.BMP"},
                         {"Found as", "Wing.BMP"},
                         {"Same name but for case", "models/WING.bmp\nmodels/wing.BMP"}},
                    "models/Wing.BMP", "models", "models/Wing.BMP"},
        DetailsCase{"MissingGivesItsLeadsAndWhereItWasLookedFor",
                    [] {
                      // A missing bitmap has no Path row; each lead shows as its path, a dash and
                      // its note, one lead a line. Copy Path still offers where the file was
                      // looked for, the model's folder plus the name, but no file can be read.
                      ReportLineDetails details = BitmapLine("wimg.bmp", bmpMissing, "Missing");
                      details.bitmap.leads = {{"models/wing.bmp", "a similar name in the model's folder (1 edit)"},
                                              {"wimg.bmp", "in the lists"}};
                      return details;
                    },
                    std::nullopt, "wimg.bmp",
                    Rows{{"Bitmap", "wimg.bmp"},
                         {"Status", "Missing"},
                         {"Model", kModel},
                         {"Leads", "models/wing.bmp \u2014 a similar name in the model's folder (1 edit)\n"
                                   "wimg.bmp \u2014 in the lists"}},
                    "models/wimg.bmp", "models", ""},
        DetailsCase{"MissingMappedIsLookedForByItsMappedName",
                    [] {
                      // The Bitmap row shows the name with its mapped name in brackets, and Copy
                      // Path uses the mapped name, models/gear.bmp. With no leads the Leads row
                      // still appears, holding a sentence that nothing was found.
                      ReportLineDetails details = BitmapLine("03cd1004.bmp", bmpMissing, "Missing");
                      details.record.strMappedName = "gear.bmp";
                      details.bitmap.mapped_name = "gear.bmp";
                      return details;
                    },
                    std::nullopt, "03cd1004.bmp",
                    Rows{{"Bitmap", "03cd1004.bmp (gear.bmp)"},
                         {"Status", "Missing"},
                         {"Model", kModel},
                         {"Leads", "no file of that name or a similar one nearby, nor in the lists"}},
                    "models/gear.bmp", "models", ""},
        DetailsCase{"NotExaminedHasNoLeads",
                    [] {
                      ReportLineDetails details = BitmapLine("fus.bmp", bmpMissing, "Not examined");
                      // examined set to false drops the Leads row altogether, so the no-leads
                      // sentence is only for bitmaps that were looked for.
                      details.bitmap.examined = false;
                      return details;
                    },
                    std::nullopt, "fus.bmp",
                    Rows{{"Bitmap", "fus.bmp"}, {"Status", "Not examined"}, {"Model", kModel}}, "models/fus.bmp",
                    "models", ""},
        DetailsCase{"ModelInTheCurrentFolder",
                    [] {
                      ReportLineDetails details = BitmapLine("wimg.bmp", bmpMissing, "Missing");
                      // Both model path fields change; with no folder in the path the folder is
                      // "." and Copy Path becomes "./wimg.bmp".
                      details.model_path = "SHIP.DML";
                      details.model.path = "SHIP.DML";
                      details.bitmap.examined = false;
                      return details;
                    },
                    std::nullopt, "wimg.bmp",
                    Rows{{"Bitmap", "wimg.bmp"}, {"Status", "Missing"}, {"Model", "SHIP.DML"}}, "./wimg.bmp", ".",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The tooltip tells what the line cannot say, a line each; the plain
// description is the same without the thumbnail's file.
TEST(LineTips, TellTheReasonTheLeadsOrTheFile) {
  ReportLineDetails invalid = BitmapLine("tail.bmp", bmpInvalid, "Invalid");
  FoundAt(invalid, "models/tail.bmp");
  invalid.bitmap.rules = {"24 bits per pixel", "pixel data at byte 54"};
  // Two rules give two tooltip lines, each after the first prefixed "also: ". The description is
  // the name and status joined by ": ", then the same lines, each on a line of its own.
  const ShownTip tip = TipShown(invalid.bitmap);
  EXPECT_EQ(tip.name, "tail.bmp");
  EXPECT_EQ(tip.status, "Invalid");
  EXPECT_EQ(tip.lines, (std::vector<std::string>{"24 bits per pixel", "also: pixel data at byte 54"}));
  EXPECT_EQ(tip.file, "models/tail.bmp");
  EXPECT_EQ(LineDescription(invalid), "tail.bmp: Invalid\n24 bits per pixel\nalso: pixel data at byte 54");

  ReportLineDetails found = BitmapLine("wing.bmp", bmpOK, "OK");
  FoundAt(found, "models/wing.bmp");
  // A valid, found bitmap has no rule to tell, so its only tooltip line is the file's path.
  EXPECT_EQ(TipShown(found.bitmap).lines, std::vector<std::string>{"models/wing.bmp"});

  ReportLineDetails missing = BitmapLine("wimg.bmp", bmpMissing, "Missing");
  missing.bitmap.mapped_name = "gear.bmp";
  missing.bitmap.leads = {{"models/wing.bmp", "a similar name"}};
  // With no file found there is no thumbnail file; the description puts the mapped name in
  // brackets and gives each lead as "maybe", its path, ": " and its note.
  EXPECT_EQ(TipShown(missing.bitmap).file, "");
  EXPECT_EQ(LineDescription(missing), "wimg.bmp (gear.bmp): Missing\nmaybe models/wing.bmp: a similar name");

  ReportLineDetails model = BitmapLine("", bmpOK, "");
  model.kind = ReportLineDetails::Kind::kModel;
  // A model line is described by its path, its status, and the bitmap count followed by "bitmaps".
  EXPECT_EQ(LineDescription(model), "models/SHIP.DML: Bitmaps missing or invalid, 3 bitmaps");
}

// The file behind a line is read whole, within the bound, and only when it
// is a regular file: a FIFO gives nothing, at once.
TEST(LineFiles, AreReadWithinTheirBoundAndNeverBlock) {
  TempFolder temp;
  // MakeBmp gives a small valid BMP, 6 by 5, whose bytes are kept to compare with what each read
  // returns.
  const std::string bmp = MakeBmp(6, 5);
  const std::string wing = temp.Write("wing.bmp", bmp);
  const std::string fifo = temp.prefix() + "fifo.bmp";
  // The test needs a real FIFO; if it cannot be made, ASSERT stops here rather than testing a
  // plain missing file instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PosixFileSystem disk;
  // most is the byte bound passed to ReadLineFile, header whether facts are expected, and bytes
  // the contents expected back.
  struct Case {
    const char* name;
    std::string path;
    size_t most;
    bool header;
    std::string bytes;
  };
  // AtTheBound and PastTheBound pin the bound as inclusive: a file of exactly most bytes is read
  // whole, and one byte more still gives its header but no bytes. The FIFO, a folder and a missing
  // path give neither.
  const std::vector<Case> cases = {
      {"Whole", wing, kMostImageBytes, true, bmp},
      {"AtTheBound", wing, bmp.size(), true, bmp},
      {"PastTheBound", wing, bmp.size() - 1, true, ""},
      {"Fifo", fifo, kMostImageBytes, false, ""},
      {"Folder", temp.prefix(), kMostImageBytes, false, ""},
      {"Missing", temp.prefix() + "none.bmp", kMostImageBytes, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineFileRead read = ReadLineFile(disk, c.path, c.most);
    EXPECT_EQ(read.header.has_value(), c.header);
    EXPECT_EQ(read.bytes, c.bytes);
  }
  // With no bound given the default applies; width 6 and size_on_disk equal to the bytes written
  // show the facts come from the file itself.
  const LineFileRead read = ReadLineFile(disk, wing);
  ASSERT_TRUE(read.header);
  EXPECT_EQ(read.header->kind, HeaderKind::kBmp);
  EXPECT_EQ(read.header->width, 6);
  EXPECT_EQ(read.header->size_on_disk, static_cast<int64_t>(bmp.size()));
}

// --- What the keeper keeps ----------------------------------------------------

// Names are read from the report's own kept lines, past the first stretch of
// its index too: every line gives back the names the run had, escaped ones
// and default mapped names included, and a report that does not hold the
// line gives nothing.
TEST(LineDetailsKeeper, GivesBackEveryLineAsTheRunHadIt) {
  // Names chosen to be awkward in report text: brackets, a backslash, a byte above 127, leading
  // and trailing spaces, and mapped names, one of them also awkward.
  std::vector<std::pair<std::string, std::string>> bitmaps = {
      {"wing.bmp", ""}, {"odd (1).bmp", ""}, {"back\\slash.bmp", ""}, {"caf\xE9.bmp", ""},
      {" spaced .bmp", ""}, {"03cd1004.bmp", "gear.bmp"}, {"03cd1005.bmp", "odd (2).bmp"}};
  // A mapped name that is the model's default for its name.
  bitmaps.emplace_back("fus.bmp", modUtils::MappedBmpName("fus.bmp", "SHIP.DML"));
  // The default mapped name must not be empty, or the pair would go to the standard list below and
  // no default mapped name would be tested.
  ASSERT_FALSE(bitmaps.back().second.empty());
  // Enough lines that they are found past the first stretch of records.
  for (int i = 0; i < 80; ++i) bitmaps.emplace_back("part" + std::to_string(i) + ".bmp", i % 3 == 0 ? "p.bmp" : "");
  // Each pass builds the folder and section afresh, with the second ReportOptions field off and
  // then on, and every check below must hold for both.
  for (const bool mapped_defaults : {false, true}) {
    SCOPED_TRACE(mapped_defaults);
    clsFolderStatus folder;
    folder.strName = "models/";
    folder.blnOK = false;
    clsModelStatus& model = folder.colModels.emplace_back();
    model.strName = "SHIP.DML";
    model.intStatus = modelBadBitmaps;
    for (const auto& [name, mapped] : bitmaps) {
      // Names starting "odd" are made missing, so valid and missing lines both appear; the pair
      // goes to the mapped list only when a mapped name is given.
      const int16_t status = name.starts_with("odd") ? bmpMissing : bmpOK;
      (mapped.empty() ? model.colStandardBitmaps : model.colMappedBitmaps).push_back({status, name, mapped});
    }
    // SectionLines fills the lines from the folder record; record and folder_path are set
    // afterwards and point at this pass's local folder.
    ReportSection section;
    SectionLines(folder, ReportOptions{true, mapped_defaults}, section);
    section.record = &folder;
    section.folder_path = "models/";
    LineDetailsKeeper keeper;
    ShownReport report;
    // The keeper and the shown report get the same Initialise, Generate, Finalise calls with the
    // same section, so a line index means the same line to both. other never gets the section and
    // stands for a report that does not hold the line.
    for (ReportSink* sink : std::initializer_list<ReportSink*>{&keeper, &report}) {
      sink->InitialiseReport();
      sink->GenerateReport(section);
      sink->FinaliseReport(nullptr);
    }
    ShownReport other;

    size_t bitmaps_seen = 0;
    // Each index of the section's lines is asked of the keeper: a model line gives model details
    // with the folder joined to the model's name, a line without a bitmap gives nothing, and each
    // bitmap line gives its record back unchanged.
    for (size_t line = 0; line < section.lines.size(); ++line) {
      const ReportLine& report_line = section.lines[line];
      std::string shown;
      AppendLineText(shown, report_line);
      const auto details = keeper.At(static_cast<int>(line), report);
      if (report_line.kind == LineKind::kModel) {
        ASSERT_TRUE(details.has_value());
        EXPECT_EQ(details->kind, ReportLineDetails::Kind::kModel);
        EXPECT_EQ(details->model_path, "models/SHIP.DML");
        continue;
      }
      if (report_line.bitmap == nullptr) {
        EXPECT_FALSE(details.has_value()) << shown;
        continue;
      }
      ++bitmaps_seen;
      ASSERT_TRUE(details.has_value()) << shown;
      EXPECT_EQ(details->model_path, "models/SHIP.DML");
      EXPECT_EQ(details->record.strName, report_line.bitmap->strName);
      EXPECT_EQ(details->record.strMappedName, report_line.bitmap->strMappedName);
      EXPECT_EQ(details->record.intStatus, report_line.bitmap->intStatus);
      // mapped is true exactly when the record has a mapped name, and examined is false only for
      // lines of kind kBitmapName.
      EXPECT_EQ(details->mapped, !report_line.bitmap->strMappedName.empty());
      EXPECT_EQ(details->bitmap.examined, report_line.kind != LineKind::kBitmapName);
      EXPECT_FALSE(keeper.At(static_cast<int>(line), other).has_value()) << shown;
    }
    // The count of bitmap lines seen must equal the count of bitmaps added to the model.
    EXPECT_EQ(bitmaps_seen, bitmaps.size());
  }
}

}  // namespace
