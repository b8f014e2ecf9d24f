// The outputs for CI pipelines: GitHub Actions workflow commands and the
// JUnit document and the Markdown summary.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/github_annotations.h"
#include "report/junit_report.h"
#include "report/markdown_summary.h"
#include "report/name_text.h"
#include "report/report_writer.h"
#include "tests/fake_surface.h"
#include "tests/test_support.h"

namespace {

// Undoes GitHub's escaping of messages and property values.
std::string Unescape(const std::string& text) {
  // Decodes each "%" that has two more characters after it as the hexadecimal byte they spell, so
  // "%25" gives "%" and "%0A" a line feed; a "%" among the last two characters is copied
  // unchanged.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two hex digits just decoded; the loop's own increment then passes the "%"
      // itself.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One parsed workflow command: its lowercase name, its properties by key, and its message, each
// value already unescaped.
struct Command {
  std::string name;
  std::map<std::string, std::string> properties;
  std::string message;
};

// Parses workflow commands as GitHub reads them: "::name props::message",
// properties split at "," and each at its first "=".
std::vector<Command> Parse(const std::string& out) {
  std::vector<Command> commands;
  // The property part may hold no colon, so a colon left unescaped in a file name makes the line
  // fail to match instead of parsing into a different command.
  const std::regex grammar("^::([a-z]+) ?([^:]*)::(.*)$");
  size_t start = 0;
  // Only text that ends in a newline is read; a last line without one is never parsed.
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    std::smatch match;
    // A line that is not a command counts as a test failure, but parsing goes on; match is then
    // empty and the line is skipped.
    EXPECT_TRUE(std::regex_match(line, match, grammar)) << line;
    if (match.empty()) continue;
    Command command{match[1], {}, Unescape(match[3])};
    const std::string props = match[2];
    size_t from = 0;
    while (from < props.size()) {
      // Without a further comma, find gives npos, which is clamped to the end of the properties so
      // the last property is taken whole.
      const size_t comma = std::min(props.find(',', from), props.size());
      const std::string prop = props.substr(from, comma - from);
      // A property without "=" gets npos here; substr(0, npos) is the whole text and npos + 1
      // wraps to 0, so key and value are both the whole property. A repeated key keeps its last
      // value.
      const size_t equals = prop.find('=');
      command.properties[prop.substr(0, equals)] = Unescape(prop.substr(equals + 1));
      from = comma + 1;
    }
    commands.push_back(command);
  }
  return commands;
}

// Each case puts percent signs, colons, commas, line breaks or control bytes into the model and
// bitmap names. Whatever the writer does to them, they must read back as one error command
// carrying the same text that FileNameText and BitmapNameText give.
TEST(GithubAnnotations, HostileNamesStayInOneCommandAndParseBack) {
  const struct {
    const char* name;
    std::string model;
    std::string bitmap;
  } cases[] = {
      {"percent", "A%25B.DML", "x%0Ay.bmp"},
      {"colon and comma", "A:B,C.DML", "x::y,z.bmp"},
      {"CR and LF", "A\r\n::error::forged.DML", "x\r\n::error::y.bmp"},
      {"control bytes", "A\x1b[2J\x07.DML", "x\x01\x7f\x9b.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clsFolderStatus folder;
    folder.strName = "Selected Files:";
    folder.blnOK = false;
    clsModelStatus model;
    model.strName = c.model;
    model.intStatus = modelBadBitmaps;
    model.colStandardBitmaps = {Bmp(c.bitmap, bmpMissing)};
    folder.colModels.push_back(model);
    // The folder part adds a colon and a comma to the file property, which the grammar in Parse
    // cannot carry unescaped.
    const std::vector<std::string> paths = {"dir:x,y/" + c.model};
    FakeSurface surface;
    StringOutput out;
    GithubAnnotations annotations(out, {}, 10, "", "");
    ReportWriter report(surface, surface, {&annotations});
    report.InitialiseReport();
    report.GenerateReport(std::move(folder), SectionPlace{.folder = {}, .model_paths = &paths, .model_files = nullptr, .part = {}, .facts = nullptr});
    report.FinaliseReport();
    const std::vector<Command> commands = Parse(out.text);
    // An unescaped CR or LF would start a new line, which here would show as a second command or
    // as a failed match.
    ASSERT_EQ(commands.size(), 1u) << out.text;
    EXPECT_EQ(commands[0].name, "error");
    EXPECT_EQ(commands[0].properties.at("title"), "missing-bitmap");
    EXPECT_EQ(commands[0].properties.at("file"), FileNameText(paths[0]));
    EXPECT_EQ(commands[0].message, BitmapNameText(c.bitmap) + ": Missing");
  }
}

// Five models each give one error, one warning and one note, while the gate drops the invalid
// bitmap. With a cap of 3, three errors and three warnings show. The closing notice takes the
// third notice slot, so two notes show, and 2 + 2 + 3 = 7 findings are counted as not shown.
TEST(GithubAnnotations, ErrorsFirstCappedPerSeverityThenOneClosingNotice) {
  clsFolderStatus folder;
  folder.strName = "/";
  folder.blnOK = false;
  for (int i = 0; i < 5; ++i) {
    clsModelStatus model;
    model.strName = "M" + std::to_string(i) + ".DML";
    model.intStatus = modelNoDTS;
    model.colStandardBitmaps = {Bmp("rb.bmp", bmpInRBVol), Bmp("gone.bmp", bmpMissing), Bmp("bad.bmp", bmpInvalid)};
    folder.colModels.push_back(model);
  }
  FakeSurface surface;
  surface.all_bmps = 1;
  StringOutput out;
  FindingGate gate;
  // The finding for bad.bmp is dropped entirely, so it appears neither as a command nor in the
  // count of findings not shown.
  gate.ignored.set(static_cast<size_t>(FindingCode::kInvalidBitmap));
  GithubAnnotations annotations(out, gate, 3, "", "run.json");
  ReportWriter report(surface, surface, {&annotations});
  report.InitialiseReport();
  report.GenerateReport(std::move(folder), SectionPlace{.folder = "m/", .model_paths = nullptr, .model_files = nullptr, .part = {}, .facts = nullptr});
  report.FinaliseReport();
  const std::vector<Command> commands = Parse(out.text);
  std::vector<std::string> shown;
  // c is a copy, so operator[] on a missing "file" key yields an empty string; the doubled spaces
  // in the expected lines are that empty file.
  for (Command c : commands) shown.push_back(c.name + " " + c.properties["file"] + " " + c.message);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "error  gone.bmp: Missing",
                       "error  gone.bmp: Missing",
                       "error  gone.bmp: Missing",
                       "warning  M0.DML: No corresponding DTS file",
                       "warning  M1.DML: No corresponding DTS file",
                       "warning  M2.DML: No corresponding DTS file",
                       "notice  rb.bmp: In RB.vol",
                       "notice  rb.bmp: In RB.vol",
                       "notice  7 more findings not shown (2 errors, 2 warnings, 3 notes); the full report is in run.json",
                   }));
}

TEST(JunitReport, XmlEscapeLeavesNoMarkupAndNoCharacterXmlCannotCarry) {
  // Bytes XML 1.0 cannot hold, and the non-characters, become backslash escapes, while a backslash
  // in the input is left as it is. The length given to the control-byte string keeps its NUL byte.
  const struct {
    const char* name;
    std::string text;
    std::string escaped;
  } cases[] = {
      {"markup", "a&b<c>\"d'e", "a&amp;b&lt;c&gt;&quot;d&apos;e"},
      {"other characters stay", "caf\xc3\xa9 \\e", "caf\xc3\xa9 \\e"},
      {"control byte", std::string("x\x01\x00y", 4), "x\\x01\\x00y"},
      {"non-characters", "\xef\xbf\xbe\xef\xbf\xbf", "\\uFFFE\\uFFFF"},
      {"byte that is no UTF-8", "\xff", "\\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XmlEscape(c.text), c.escaped);
  }
}

// The failures attribute counts failure elements, not failing cases: M<1>.DML alone has two, the
// missing bitmap and the missing DTS. Its In RB.vol note becomes a property, ok.bmp adds nothing,
// and CLEAN.DML gets an empty case.
TEST(JunitReport, OneSuitePerFolderOneCasePerModelCountsOnTheSuite) {
  clsFolderStatus folder;
  folder.strName = "/a&b";
  folder.blnOK = false;
  clsModelStatus model;
  model.strName = "M<1>.DML";
  model.intStatus = modelNoDTS;
  model.colStandardBitmaps = {Bmp("rb.bmp", bmpInRBVol), Bmp("gone.bmp", bmpMissing), Bmp("ok.bmp", bmpOK)};
  folder.colModels.push_back(model);
  clsModelStatus clean;
  clean.strName = "CLEAN.DML";
  folder.colModels.push_back(clean);
  FakeSurface surface;
  surface.all_bmps = 1;
  StringOutput out;
  JunitReport junit(out, {});
  ReportWriter report(surface, surface, {&junit});
  // Listed in the order of colModels; each file attribute is the folder "m/" joined to the
  // matching entry.
  const std::vector<std::string> files = {"M<1>.DML", "CLEAN.DML"};
  report.InitialiseReport();
  report.GenerateReport(std::move(folder), SectionPlace{.folder = "m/", .model_paths = nullptr, .model_files = &files, .part = {}, .facts = nullptr});
  report.FinaliseReport();
  EXPECT_EQ(out.text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"brindleck-check\">\n"
            "  <testsuite name=\"/a&amp;b\" tests=\"2\" failures=\"2\" errors=\"0\" skipped=\"0\">\n"
            "    <testcase classname=\"/a&amp;b\" name=\"M&lt;1&gt;.DML\" file=\"m/M&lt;1&gt;.DML\">\n"
            "      <properties>\n"
            "        <property name=\"in-volume-list\" value=\"rb.bmp: In RB.vol\"/>\n"
            "      </properties>\n"
            "      <failure type=\"no-dts\" message=\"No corresponding DTS file\">warning no-dts: No corresponding DTS file</failure>\n"
            "      <failure type=\"missing-bitmap\" message=\"gone.bmp: Missing\">error missing-bitmap: gone.bmp: Missing</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"/a&amp;b\" name=\"CLEAN.DML\" file=\"m/CLEAN.DML\"/>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
}

// In the last case the third byte starts the two-byte é, so only "ab" is kept and a three-byte
// ellipsis follows, leaving a cell longer than the limit of 3.
TEST(MarkdownSummary, CellsHoldNoMarkupAndAreCutAtACharacter) {
  const struct {
    const char* name;
    std::string text;
    size_t most;
    std::string cell;
  } cases[] = {
      {"plain", "gone.bmp", 64, "gone\\.bmp"},
      {"cell end and markup", "a|b*c_[d](e)<f>`g`", 64, "a\\|b\\*c\\_\\[d\\]\\(e\\)\\<f\\>\\`g\\`"},
      {"visible escape", "x\\e", 64, "x\\\\e"},
      {"cut inside a character", "ab\xc3\xa9", 3, "ab\xE2\x80\xA6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MarkdownCell(c.text, c.most), c.cell);
  }
}

// 200 folders of 1000 models give 200000 missing-bitmap errors. Each bitmap name holds 2000 bars
// and a CR LF, which must be escaped or they would break a table row.
TEST(MarkdownSummary, StaysUnderOneMebibyteFor200000ModelsWithLongHostileNames) {
  constexpr int kFolders = 200;
  constexpr int kModelsPerFolder = 1000;
  const std::string long_name = std::string(2000, '|') + "\r\n.bmp";
  FakeSurface surface;
  StringOutput out;
  MarkdownSummary summary(out, {}, "run.json");
  ReportWriter report(surface, surface, {&summary});
  report.InitialiseReport();
  for (int f = 0; f < kFolders; ++f) {
    clsFolderStatus folder;
    folder.strName = "/f" + std::to_string(f);
    folder.blnOK = false;
    for (int m = 0; m < kModelsPerFolder; ++m) {
      clsModelStatus model;
      model.strName = std::string(300, '*') + std::to_string(m) + ".DML";
      model.intStatus = modelBadBitmaps;
      model.colStandardBitmaps = {Bmp(long_name, bmpMissing)};
      folder.colModels.push_back(std::move(model));
    }
    const std::string place = "t/f" + std::to_string(f) + "/";
    report.GenerateReport(std::move(folder), SectionPlace{.folder = place, .model_paths = nullptr, .model_files = nullptr, .part = {}, .facts = nullptr});
  }
  report.FinaliseReport();
  // size_t{1} << 20 is 1,048,576 bytes.
  EXPECT_LT(out.text.size(), size_t{1} << 20);
  // The count by code still covers every finding, even though the problem table is cut.
  EXPECT_NE(out.text.find("| `missing-bitmap` | error | 200000 |\n"), std::string::npos);
  const int64_t listed = static_cast<int64_t>(MarkdownSummary::kMostRows);
  // The dot in run.json is escaped, as in the rest of the summary's text.
  EXPECT_NE(out.text.find(std::to_string(200000 - listed) + " more problems not listed; the full report is in run\\.json."),
            std::string::npos);
  // No row is split by a name: every line of the problem table has its four cells.
  size_t rows = 0;
  // Each problem row starts a line with its severity cell; the search steps one byte past each
  // match so that the next row is found.
  for (size_t at = out.text.find("\n| error | "); at != std::string::npos; at = out.text.find("\n| error | ", at + 1)) {
    // For a last row with no newline, find gives npos, so the substring runs to the end of the
    // text.
    const std::string line = out.text.substr(at + 1, out.text.find('\n', at + 1) - at - 1);
    size_t bars = 0;
    // A bar with a backslash just before it is escaped text inside a name; only the other bars
    // separate cells.
    for (size_t i = 0; i < line.size(); ++i) bars += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
    // Five separators bound four cells.
    EXPECT_EQ(bars, 5u) << line.substr(0, 200);
    ++rows;
  }
  // Exactly kMostRows rows are listed; the rest are told only in the "more problems" line.
  EXPECT_EQ(rows, MarkdownSummary::kMostRows);
}

}  // namespace
