// Names with spaces, quotes, line breaks, RTF words, controls and every
// encoding, read back in every place a report names them.

#include <nlohmann/json.hpp>

#include "tests/hostile_support.h"

namespace {

// --- Odd names ----------------------------------------------------------------

struct OddName {
  const char* label;
  std::string name;          // a folder, and beside it name.dml and name.bmp
  std::string shown;         // how a name from the disk reads back
  std::string bitmap_shown;  // how the bitmap's name from the model reads back
  // The same three on a terminal, where controls, backslashes and bytes that
  // are not UTF-8 are escaped; empty where they read as in the report.
  std::string terminal = {};
  std::string upper_terminal = {};
  std::string bitmap_terminal = {};
};

void PrintTo(const OddName& name, std::ostream* out) { *out << name.label; }

class OddNameTest : public CheckerRun, public ::testing::WithParamInterface<OddName> {};

TEST_P(OddNameTest, NameReadsBackInEveryPlace) {
  const OddName& c = GetParam();
  root.Write(c.name + "/" + c.name + ".dml", "\0"s + c.name + ".bmp");
  root.Write(c.name + "/" + c.name + ".bmp", MakeBmp(4, 4));
  std::string upper = c.shown;
  for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);

  const std::string terminal = c.terminal.empty() ? c.shown : c.terminal;
  const std::string upper_terminal = c.upper_terminal.empty() ? upper : c.upper_terminal;
  const std::string bitmap_terminal = c.bitmap_terminal.empty() ? c.bitmap_shown : c.bitmap_terminal;
  const auto tree_text = [](const std::string& folder, const std::string& model, const std::string& bitmap) {
    return "/" + folder + "/\n " + model + ".DML\tNo corresponding DTS file\n   Other Bmps\n     " + bitmap +
           ".bmp\n\n";
  };
  const auto file_text = [](const std::string& model, const std::string& bitmap) {
    return "Selected Files:\n " + model + ".dml\n   Other Bmps\n     " + bitmap +
           ".bmp\n\nCongratulations - a clean bill of health\n";
  };

  std::string text;
  const Outcome tree = RunWithReport({"--tree", "."}, text, false);
  EXPECT_EQ(tree.status, 1) << tree.err;
  EXPECT_EQ(text, tree_text(c.shown, upper, c.bitmap_shown));
  EXPECT_EQ(tree.out, tree_text(terminal, upper_terminal, bitmap_terminal));

  const Outcome file = RunWithReport({"--", c.name + "/" + c.name + ".dml"}, text, false);
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(text, file_text(c.shown, c.bitmap_shown));
  EXPECT_EQ(file.out, file_text(terminal, bitmap_terminal));
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddNameTest,
    ::testing::Values(
        OddName{"Spaces", "with  space ", "with  space ", "with  space "},
        OddName{"Quotes", "say \"hi\" 'x'", "say \"hi\" 'x'", "say \"hi\" 'x'"},
        OddName{"Newline", "new\nline", "new\nline", "new\nline", "new\\nline", "NEW\\nLINE", "new\\nline"},
        OddName{"Braces", "{a}b{", "{a}b{", "{a}b{"},
        OddName{"Backslashes", "back\\slash\\", "back\\slash\\", "back\\slash\\", "back\\\\slash\\\\",
                "BACK\\\\SLASH\\\\", "back\\\\slash\\\\"},
        OddName{"RtfWords", "\\par \\cf1 x\\'41\\u66?", "\\par \\cf1 x\\'41\\u66?", "\\par \\cf1 x\\'41\\u66?",
                "\\\\par \\\\cf1 x\\\\'41\\\\u66?", "\\\\PAR \\\\CF1 X\\\\'41\\\\U66?", "\\\\par \\\\cf1 x\\\\'41\\\\u66?"},
        OddName{"Controls", "t\tb\x01", "t\tb\x01", "t\tb\x01", "t\\tb\\x01", "T\\tB\\x01", "t\\tb\\x01"},
        OddName{"LeadingDash", "-5x", "-5x", "-5x"},
        OddName{"Latin1", "caf\xe9", "caf\xc3\xa9", "caf\xc3\xa9", "caf\\xe9", "CAF\\xe9"},
        OddName{"Utf8", "caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\x83\xc2\xa9"},
        OddName{"NotUtf8", "\xff\xfe x", "\xc3\xbf\xc3\xbe x", "\xc3\xbf\xc3\xbe x", "\\xff\\xfe x", "\\xff\\xfe X"},
        OddName{"Windows1252", "\x80\x9f", "\xe2\x82\xac\xc5\xb8", "\xe2\x82\xac\xc5\xb8", "\\x80\\x9f", "\\x80\\x9f"},
        OddName{"Emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xc3\xb0\xc5\xb8\xcb\x9c\xe2\x82\xac"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Name bytes inside the facts ----------------------------------------------

// A file beside a model whose name is a missing bitmap's with bytes after it:
// --explain and --json give it as a lead whose why quotes those bytes.
struct OddSuffix {
  const char* label;
  std::string suffix;    // after "x.bmp" in the file's name
  std::string terminal;  // how the suffix reads on a terminal
  std::string shown;     // how it reads in the JSON document
};

void PrintTo(const OddSuffix& suffix, std::ostream* out) { *out << suffix.label; }

class OddSuffixTest : public CheckerRun, public ::testing::WithParamInterface<OddSuffix> {};

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

TEST_P(OddSuffixTest, LeadReachesTerminalEscapedAndJsonAsText) {
  const OddSuffix& c = GetParam();
  root.Write("M.DML", "\0x.bmp"s);
  root.Write("x.bmp" + c.suffix, MakeBmp(4, 4));
  const std::string json_path = io.prefix() + "run.json";
  const Outcome outcome = Run({"--explain", "--json=" + json_path, "--folder", "."});
  EXPECT_EQ(outcome.status, 1) << outcome.err;

  // Not a byte of the name can move the cursor or retitle the terminal.
  EXPECT_TRUE(IsValidUtf8(outcome.out));
  for (const char ch : outcome.out) {
    EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 || ch == '\n' || ch == '\t') << static_cast<int>(ch);
  }
  EXPECT_NE(outcome.out.find("x.bmp" + c.terminal + ": the same name with \"" + c.terminal + "\" after it\n"),
            std::string::npos)
      << outcome.out;

  // The document parses (valid JSON, valid UTF-8); the why reads as text and
  // keeps its bytes.
  const std::string document = ReadWhole(json_path);
  ASSERT_TRUE(IsValidUtf8(document));
  const auto doc = nlohmann::json::parse(document);
  const auto& lead = doc["sections"][0]["models"][0]["bitmaps"][0]["suggestions"][0];
  const std::string why = "the same name with \"" + c.suffix + "\" after it";
  EXPECT_EQ(lead["why"], "the same name with \"" + c.shown + "\" after it");
  EXPECT_EQ(lead.contains("why_bytes_hex") ? FromHex(lead["why_bytes_hex"].get<std::string>())
                                         : lead["why"].get<std::string>(),
            why);
}

INSTANTIATE_TEST_SUITE_P(
    Suffixes, OddSuffixTest,
    ::testing::Values(OddSuffix{"NotUtf8", "\xff\xfe", "\\xff\\xfe", "\xc3\xbf\xc3\xbe"},
                      OddSuffix{"ClearScreen", "\x1b[2J\x07\r", "\\e[2J\\a\\r", "\x1b[2J\x07\r"},
                      OddSuffix{"WindowTitle", "\x1b]0;t\x07", "\\e]0;t\\a", "\x1b]0;t\x07"},
                      OddSuffix{"C1Control", "\xc2\x9b" "2J", "\\u009b2J", "\xc2\x9b" "2J"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
