// The sinks that show facts beside the lines: the JSON document (read back
// by a JSON parser), the text report's explanations and orphans, and the
// facts of one line as a widget would ask for them.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report/json_report.h"
#include "report/line_facts.h"
#include "report/report_writer.h"
#include "report/text_report.h"
#include "tests/fake_surface.h"
#include "tests/test_support.h"

namespace {

using json = nlohmann::json;

// Keeps every write apart, to see the document stream.
class WritesOutput final : public ReportOutput {
 public:
  // Each call is kept as its own string and always reports success, so a test can count how many
  // writes a sink made as well as read what it wrote.
  bool Write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return true;
  }
  // Joins the writes in the order they were made, which gives the whole document the sink
  // streamed.
  std::string Text() const {
    std::string text;
    for (const std::string& w : writes) text += w;
    return text;
  }
  std::vector<std::string> writes;
};

// Each pair of hex digits becomes one byte, so "ff2e" gives the bytes 0xFF and '.'. A trailing odd
// digit is dropped, because the loop needs both i and i + 1 inside the string.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The bytes a name field stands for: its hex form when there is one.
std::string BytesOf(const json& object, const std::string& key) {
  // A name that cannot be shown as it is comes with a "_bytes_hex" companion field. That field,
  // not the readable text, holds the original bytes, so it is preferred when present.
  if (object.contains(key + "_bytes_hex")) return FromHex(object[key + "_bytes_hex"].get<std::string>());
  return object[key].get<std::string>();
}

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "a.bmp", R"("a.bmp")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"line breaks and tabs", "a\nb\rc\td", R"("a\nb\rc\td")"},
      {"other controls", std::string("\x01\x1f\x7f\b\f", 5), R"("\u0001\u001f\u007f\b\f")"},
      {"nul", std::string("a\0b", 3), R"("a\u0000b")"},
      {"utf-8 as it is", "caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json);
    EXPECT_EQ(json::parse(out).get<std::string>(), c.text);
  }
}

// Bitmap names are shown as windows-1252, so any byte above 0x7F brings a hex field, even when the
// bytes happen to be valid UTF-8. File names are kept when they are valid UTF-8 and get hex only
// when they are not. A control byte alone needs no hex, since JSON escaping already keeps it.
TEST(JsonName, ReadableAndLossless) {
  const struct {
    const char* name;
    std::string bytes;
    NameKind kind;
    std::string text;
    bool hex;
  } cases[] = {
      {"ascii", "wing.bmp", NameKind::kBitmapName, "wing.bmp", false},
      {"bitmap name read as windows-1252", "\x80.bmp", NameKind::kBitmapName, "\xE2\x82\xAC.bmp", true},
      {"bitmap name that happens to be utf-8", "\xC3\xA9.bmp", NameKind::kBitmapName, "\xC3\x83\xC2\xA9.bmp", true},
      {"file name in utf-8", "caf\xC3\xA9.bmp", NameKind::kFileName, "caf\xC3\xA9.bmp", false},
      {"file name not utf-8", "\xFF.bmp", NameKind::kFileName, "\xC3\xBF.bmp", true},
      {"control byte in a file name", "a\x01.bmp", NameKind::kFileName, "a\x01.bmp", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is written as a bare member, so braces are added around it to make an object the
    // parser accepts.
    std::string out = "{";
    AppendJsonName(out, "name", c.bytes, c.kind);
    out += "}";
    const json parsed = json::parse(out);
    EXPECT_EQ(parsed["name"].get<std::string>(), c.text);
    EXPECT_EQ(parsed.contains("name_bytes_hex"), c.hex);
    // Whatever text was shown, the bytes recovered from the object must be the input bytes.
    EXPECT_EQ(BytesOf(parsed, "name"), c.bytes);
  }
}

// One folder with every bitmap status and a name that is no UTF-8.
clsFolderStatus Folder() {
  clsFolderStatus folder;
  // The 0xFF byte makes the section's name and path fields need their hex forms.
  folder.strName = "/old\xFF/";
  folder.blnOK = false;
  clsModelStatus model;
  model.strName = "ABCD1XYZ.DML";
  model.intStatus = modelBadBitmaps;
  // This missing mapped bitmap is counted as missing or as not examined depending on
  // mapped_defaults, as the summary checks further down show.
  model.colMappedBitmaps = {Bmp("fus.bmp", bmpMissing, "03CD1004.bmp")};
  model.colStandardBitmaps = {Bmp("ok.bmp", bmpOK),         Bmp("bad\x80.bmp", bmpInvalid), Bmp("rb.bmp", bmpInRBVol),
                              Bmp("patch.bmp", bmpInPatchVol), Bmp("gone.bmp", bmpMissing),  Bmp("ph.bmp", bmpPhoenix)};
  folder.colModels = {model};
  clsModelStatus lone;
  // A DTS file without its model becomes a second model record with the modelNoDML status.
  lone.strName = "ABCD8XYZ.DTS";
  lone.intStatus = modelNoDML;
  folder.colModels.push_back(lone);
  return folder;
}

// All four combinations of the two options are run. The JSON must list all seven bitmaps even when
// all_bmps is 0, because the options only change which fields describe a bitmap.
TEST(JsonReport, HoldsEveryRecordWhateverTheOptionsAndStreamsBySection) {
  for (const int16_t all_bmps : {0, 1}) {
    for (const int16_t mapped_defaults : {0, 1}) {
      SCOPED_TRACE(testing::Message() << all_bmps << mapped_defaults);
      FakeSurface surface;
      surface.all_bmps = all_bmps;
      surface.mapped_defaults = mapped_defaults;
      WritesOutput output;
      JsonReport sink(output, surface);
      ReportWriter report(surface, surface, {&sink});
      report.InitialiseReport();
      // The count is taken after the opening writes. GenerateReport must then add exactly one
      // write, which shows each section is streamed when it arrives rather than held until the
      // end.
      const size_t opened = output.writes.size();
      report.GenerateReport(Folder(), SectionPlace{"models/old\xFF/", nullptr, nullptr, {}});
      EXPECT_EQ(output.writes.size(), opened + 1);  // the section is out before the next one
      // An unreadable folder still becomes a section, with readable set to false, an empty model
      // list and null orphans.
      report.ReportUnreadableFolder("/locked/", "models/locked/");
      report.FinaliseReport();

      const json doc = json::parse(output.Text());
      EXPECT_EQ(doc["format"], "brindleck-report");
      EXPECT_EQ(doc["version"], 1);
      EXPECT_EQ(doc["options"]["all_model_info"], all_bmps != 0);
      EXPECT_EQ(doc["options"]["mapped_defaults"], mapped_defaults != 0);
      ASSERT_EQ(doc["sections"].size(), 2u);
      const json& section = doc["sections"][0];
      EXPECT_EQ(BytesOf(section, "name"), "/old\xFF/");
      EXPECT_EQ(BytesOf(section, "path"), "models/old\xFF/");
      EXPECT_EQ(section["readable"], true);
      EXPECT_EQ(section["ok"], false);
      ASSERT_EQ(section["models"].size(), 2u);
      const json& bitmaps = section["models"][0]["bitmaps"];
      // Seven is the one mapped bitmap plus the six standard ones, in that order.
      ASSERT_EQ(bitmaps.size(), 7u);
      EXPECT_EQ(bitmaps[0]["group"], "mapped");
      EXPECT_EQ(bitmaps[0]["mapped_name"], "03CD1004.bmp");
      // Only a bitmap that was not examined says so.
      EXPECT_EQ(bitmaps[0].contains("examined"), mapped_defaults == 0);
      if (mapped_defaults == 0) {
        EXPECT_EQ(bitmaps[0]["examined"], false);
      }
      EXPECT_FALSE(bitmaps[1].contains("examined"));
      EXPECT_EQ(bitmaps[1]["status_text"], "OK");
      // The numeric status is written beside its text form, so readers can use either one.
      EXPECT_EQ(bitmaps[2]["status"], 1);
      EXPECT_EQ(bitmaps[2]["status_text"], "Invalid BMP Type");
      EXPECT_EQ(BytesOf(bitmaps[2], "name"), "bad\x80.bmp");
      // Without a finder there are no facts, but every field is there.
      EXPECT_TRUE(bitmaps[2]["file"].is_null());
      EXPECT_TRUE(bitmaps[2]["reason"].is_null());
      EXPECT_TRUE(bitmaps[2]["suggestions"].empty());
      EXPECT_EQ(section["models"][1]["status_text"], "No corresponding DML file");
      const json& locked = doc["sections"][1];
      EXPECT_EQ(locked["readable"], false);
      EXPECT_TRUE(locked["models"].empty());
      EXPECT_TRUE(locked["orphans"].is_null());

      // The JSON summary must agree with the writer's own RunSummary. The lone DTS file is not
      // counted as a model, so "models" is 1. With mapped defaults on, the mapped fus.bmp is
      // examined and counts as missing (2 with gone.bmp); with them off, it counts as not examined
      // instead.
      const RunSummary& summary = report.summary();
      EXPECT_EQ(doc["summary"]["folders"], summary.folders);
      EXPECT_EQ(doc["summary"]["unreadable_folders"], 1);
      EXPECT_EQ(doc["summary"]["models"], 1);
      EXPECT_EQ(doc["summary"]["dts_files"], 2);  // the model's partner and the lone one
      EXPECT_EQ(doc["summary"]["unpaired_dts"], 1);
      EXPECT_EQ(doc["summary"]["bitmaps"]["missing"], mapped_defaults != 0 ? 2 : 1);
      EXPECT_EQ(doc["summary"]["bitmaps"]["not_examined"], mapped_defaults != 0 ? 0 : 1);
      EXPECT_EQ(doc["clean"], false);
      EXPECT_TRUE(doc["closing_line"].is_null());
    }
  }
}

// A run with no sections and a run with one empty section are both clean, but they end with
// different closing lines.
TEST(JsonReport, CleanRunAndEmptyRun) {
  FakeSurface surface;
  for (const bool any : {false, true}) {
    WritesOutput output;
    JsonReport sink(output, surface);
    ReportWriter report(surface, surface, {&sink});
    report.InitialiseReport();
    if (any) {
      clsFolderStatus folder;
      folder.strName = "Selected Files:";
      // An empty "Selected Files:" section is enough for the run to count as having found
      // something.
      report.GenerateReport(std::move(folder));
    }
    report.FinaliseReport();
    const json doc = json::parse(output.Text());
    EXPECT_EQ(doc["clean"], true);
    EXPECT_EQ(doc["closing_line"], any ? "Congratulations - a clean bill of health" : "No DE3D Model Files found");
    EXPECT_EQ(doc["sections"].size(), any ? 1u : 0u);
  }
}

// A section with facts made by hand: one invalid and one missing bitmap,
// one found under other case, and an orphan.
struct FactsFixture {
  // The entries of facts.bitmaps follow the model's standard bitmaps in order: tail, gone, wing.
  // This is how the expectations below pair them.
  FactsFixture() {
    folder.strName = "/m/";
    folder.blnOK = false;
    clsModelStatus model;
    model.strName = "M.DML";
    model.intStatus = modelBadBitmaps;
    model.colStandardBitmaps = {Bmp("tail.bmp", bmpInvalid), Bmp("gone.bmp", bmpMissing), Bmp("wing.bmp", bmpOK)};
    folder.colModels = {model};
    facts.bitmaps.resize(3);
    facts.bitmaps[0].file = "m/tail.bmp";
    facts.bitmaps[0].rules = {{HeaderRule::kBmpBitsPerPixel, "24 bits per pixel; needs 8 with a palette"},
                              {HeaderRule::kBmpPlanes, "2 planes; needs 1"}};
    facts.bitmaps[0].reason = "24 bits per pixel; needs 8 with a palette; also: 2 planes; needs 1";
    // There are three leads, one of each kind. One is a file that is not a valid BMP, one is a
    // valid file, and one is a listed name with no file form at all.
    facts.bitmaps[1].leads = {BitmapLead{LeadKind::kOtherExtension, "m/gone.png", "the same name, as a .png file", 0,
                                         LeadForm::kInvalid},
                              BitmapLead{LeadKind::kNearMissFile, "m/gome.bmp",
                                         "a similar name in the model's folder (1 edit)", 1, LeadForm::kValid},
                              BitmapLead{LeadKind::kNearMissListed, "GONE.BMP",
                                         "listed in RB.vol in other letter case", 0}};
    // wing.bmp is OK but was found under other case, with one more variant that differs only in
    // case. That gives it an explanation despite its status.
    facts.bitmaps[2].file = "m/WING.BMP";
    facts.bitmaps[2].other_case_files = {"m/Wing.bmp"};
    facts.models = {ModelFacts{{}, {0, 1, 2}}};
    facts.orphans = {"spare.bmp"};
  }
  // The section is reset first so that lines from an earlier Fill never linger. Its lines come
  // from the record under the given all_bmps option, and then the record, heading, path and facts
  // are attached.
  void Fill(ReportSection& section, bool all_bmps) {
    section = ReportSection();
    SectionLines(folder, ReportOptions{all_bmps, false}, section);
    section.record = &folder;
    section.heading = folder.strName;
    section.folder_path = "m/";
    section.facts = &facts;
  }
  clsFolderStatus folder;
  SectionFacts facts;
};

// Three text sinks read the same section. One has no extras and does not want facts, one shows
// explanations and orphans, and one is coloured with explanations only. wing.bmp appears at all
// only because all_bmps is true.
TEST(TextReport, ExplainsUnderEachLineAndListsOrphans) {
  FactsFixture fixture;
  ReportSection section;
  fixture.Fill(section, true);
  WritesOutput plain, explained, coloured;
  TextReport plain_text(plain, false);
  TextReport text(explained, false);
  text.ShowExplanations(true);
  text.ShowOrphans(true);
  TextReport colour(coloured, true);
  colour.ShowExplanations(true);
  EXPECT_FALSE(plain_text.WantsFacts());
  EXPECT_TRUE(text.WantsFacts());
  plain_text.GenerateReport(section);
  text.GenerateReport(section);
  colour.GenerateReport(section);

  EXPECT_EQ(plain.Text(), "/m/\n M.DML\n   Other Bmps\n     tail.bmp\tInvalid BMP Type\n     gone.bmp\tMissing\n"
                          "     wing.bmp\n\n");
  // Explanations add a bracketed code after the status and indented lines beneath it. An invalid
  // file lead gains a note that it is not valid either, and orphans follow in their own block
  // after the models.
  EXPECT_EQ(explained.Text(),
            "/m/\n M.DML\n   Other Bmps\n"
            "     tail.bmp\tInvalid BMP Type [invalid-bitmap]\n"
            "       24 bits per pixel; needs 8 with a palette; also: 2 planes; needs 1\n"
            "     gone.bmp\tMissing [missing-bitmap]\n"
            "       maybe m/gone.png: the same name, as a .png file, but it is not a valid BMP either\n"
            "       maybe m/gome.bmp: a similar name in the model's folder (1 edit)\n"
            "       maybe GONE.BMP: listed in RB.vol in other letter case\n"
            "     wing.bmp [found-as-other-case]\n"
            "       found as WING.BMP; the game's look-up ignores case\n"
            "       also there, differing only in case: Wing.bmp\n"
            "\n"
            " Orphan Bmps (named by no model of the folder)\n"
            "     spare.bmp\n"
            "\n");
  // The coloured sink wraps each explanation line in the ANSI dim and reset sequences.
  EXPECT_NE(coloured.Text().find(
                "\n       \033[2m24 bits per pixel; needs 8 with a palette; also: 2 planes; needs 1\033[0m\n"),
            std::string::npos)
      << coloured.Text();
}

// With the model OK and all_bmps off, the section has no lines, yet the heading and its orphans
// are still written.
TEST(TextReport, OrphansOfASectionTheOptionsLeaveOut) {
  FactsFixture fixture;
  fixture.folder.blnOK = true;
  fixture.folder.colModels[0].intStatus = modelOK;
  ReportSection section;
  fixture.Fill(section, false);
  ASSERT_TRUE(section.lines.empty());
  WritesOutput out;
  TextReport text(out, false);
  text.ShowOrphans(true);
  text.GenerateReport(section);
  EXPECT_EQ(out.Text(), "/m/\n Orphan Bmps (named by no model of the folder)\n     spare.bmp\n\n");
}

// Every rule an invalid bitmap breaks, by code and in words, beside the
// reason that says them in one line; each lead that is a file says whether
// it is valid.
TEST(JsonReport, NamesEveryFailedRuleAndWhetherEachLeadFileIsValid) {
  FactsFixture fixture;
  ReportSection section;
  fixture.Fill(section, true);
  WritesOutput output;
  // This sink is built from the options themselves, not from a surface.
  JsonReport sink(output, ReportOptions{true, false});
  sink.InitialiseReport();
  sink.GenerateReport(section);
  sink.FinaliseReport(nullptr);
  const json doc = json::parse(output.Text());
  const json& bitmaps = doc["sections"][0]["models"][0]["bitmaps"];
  ASSERT_EQ(bitmaps.size(), 3u);
  EXPECT_EQ(bitmaps[0]["reason"], "24 bits per pixel; needs 8 with a palette; also: 2 planes; needs 1");
  // Each failed rule appears under its snake-case code with its own reason, while "reason" joins
  // them all into one line.
  EXPECT_EQ(bitmaps[0]["failed_rules"],
            json::parse(R"([{"rule": "bmp_bits_per_pixel", "reason": "24 bits per pixel; needs 8 with a palette"},
                            {"rule": "bmp_planes", "reason": "2 planes; needs 1"}])"));
  const json& leads = bitmaps[1]["suggestions"];
  ASSERT_EQ(leads.size(), 3u);
  EXPECT_EQ(leads[0]["why"], "the same name, as a .png file");
  EXPECT_EQ(leads[0]["file_form"], "invalid");
  EXPECT_EQ(leads[1]["file_form"], "valid");
  // The listed-name lead has no file, so it carries no file_form field.
  EXPECT_FALSE(leads[2].contains("file_form"));
  // Only an invalid bitmap has rules.
  EXPECT_FALSE(bitmaps[1].contains("failed_rules"));
  EXPECT_FALSE(bitmaps[2].contains("failed_rules"));
}

// LineFacts gives facts only for bitmap lines, so three of the section's lines yield them. For
// each of those, HasExplanation must agree with whether ExplanationLines is empty.
TEST(LineFacts, GivesEachBitmapLineItsFactsInWords) {
  FactsFixture fixture;
  ReportSection section;
  fixture.Fill(section, true);
  std::vector<BitmapLineFacts> found;
  for (const ReportLine& line : section.lines) {
    if (const auto facts = LineFacts(section, line)) found.push_back(*facts);
  }
  ASSERT_EQ(found.size(), 3u);
  for (const ReportLine& line : section.lines) {
    if (const auto facts = LineFacts(section, line)) {
      EXPECT_EQ(HasExplanation(section, line), !ExplanationLines(*facts).empty());
    }
  }
  EXPECT_EQ(found[0].name, "tail.bmp");
  EXPECT_EQ(found[0].status_text, "Invalid BMP Type");
  EXPECT_EQ(found[0].file, "m/tail.bmp");
  EXPECT_EQ(found[0].reason, "24 bits per pixel; needs 8 with a palette; also: 2 planes; needs 1");
  EXPECT_EQ(found[0].rules,
            (std::vector<std::string>{"24 bits per pixel; needs 8 with a palette", "2 planes; needs 1"}));
  // A tooltip, where a line does not wrap, has each rule on a line.
  EXPECT_EQ(ExplanationLines(found[0], ReasonLayout::kLinePerRule),
            (std::vector<std::string>{"24 bits per pixel; needs 8 with a palette", "also: 2 planes; needs 1"}));
  EXPECT_EQ(ExplanationLines(found[0]),
            std::vector<std::string>{"24 bits per pixel; needs 8 with a palette; also: 2 planes; needs 1"});
  // A lead that is a file not valid either says so; a valid one or a
  // listed name says nothing more.
  ASSERT_EQ(found[1].leads.size(), 3u);
  EXPECT_EQ(found[1].leads[0].path, "m/gone.png");
  EXPECT_EQ(found[1].leads[0].why, "the same name, as a .png file, but it is not a valid BMP either");
  EXPECT_EQ(found[1].leads[1].why, "a similar name in the model's folder (1 edit)");
  EXPECT_EQ(found[1].leads[2].why, "listed in RB.vol in other letter case");
  EXPECT_EQ(found[2].found_as, "WING.BMP");
  // Without facts, or for a line that is no bitmap, there are none.
  section.facts = nullptr;
  EXPECT_FALSE(LineFacts(section, section.lines[3]).has_value());
}

}  // namespace
