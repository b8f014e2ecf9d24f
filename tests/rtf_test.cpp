/*
 * Tests the RTF escaping functions and the RTF reader that serves as their oracle. Escaping cases
 * compare exact output strings, and reading cases compare the runs, plain text and colour table of
 * hand-written RTF. Round-trip cases write names through a report and compare the text that comes
 * back. Malformed cases and a random token soup check that the reader reads any input and gives
 * valid UTF-8. The helpers turn an RtfText into comparable forms; Flat rebuilds the flat form from
 * runs so ReadRtfFlat can be held against ReadRtf.
 */
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "report/rtf_escape.h"
#include "tests/rtf_reader/rtf_reader.h"
#include "tests/test_support.h"

namespace {

using Runs = std::vector<std::pair<int, std::string>>;

// Gives (colour, text) pairs so a whole reading can be compared against one brace-initialised
// list.
Runs RunsOf(const RtfText& text) {
  Runs runs;
  for (const RtfRun& run : text.runs) runs.emplace_back(run.colour_index, run.text);
  return runs;
}

// Reads the RTF and joins every run's text, dropping the colours.
std::string PlainTextOf(std::string_view rtf) { return ReadRtf(rtf).PlainText(); }

// The flat form of a text read as runs.
struct FlatForm {
  std::vector<RtfColour> colours;
  std::string text;
  std::vector<RtfColourStart> colour_starts;
  // The defaulted comparison compares colours, text and colour_starts in that order, so RtfColour
  // and RtfColourStart need their own ==.
  bool operator==(const FlatForm&) const = default;
};

// Each run adds a start at the byte offset where its text begins in the joined text. For example,
// runs "ab" in colour 2 and "c" in colour 1 give starts {0,2} and {2,1}. This matches ReadRtfFlat
// only because adjacent runs from ReadRtf differ in colour.
FlatForm Flat(const RtfText& text) {
  FlatForm flat{text.colours, text.PlainText(), {}};
  size_t offset = 0;
  for (const RtfRun& run : text.runs) {
    flat.colour_starts.push_back({offset, run.colour_index});
    offset += run.text.size();
  }
  return flat;
}

// RtfFlatText and FlatForm are different types, so this compares them member by member.
bool operator==(const RtfFlatText& flat, const FlatForm& form) {
  return flat.colours == form.colours && flat.text == form.text && flat.colour_starts == form.colour_starts;
}

// U+FFFD in UTF-8.
const std::string kReplacement = "\xef\xbf\xbd";

// One case: the name is shown through SCOPED_TRACE when its expectation fails.
struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// --- Escaping -------------------------------------------------------------

TEST(RtfEscapeTest, BitmapNameEscapesBytes) {
  // Bitmap names are escaped byte by byte: reserved characters get a backslash, and every byte
  // outside printable ASCII becomes \'hh, so UTF-8 stays as separate hex bytes.
  const TextCase cases[] = {
      {"plain", "fus.bmp", "fus.bmp"},
      {"printable ASCII", "a b~!@#$%^&*()_+-=[]|;:'\",.<>?/`", "a b~!@#$%^&*()_+-=[]|;:'\",.<>?/`"},
      {"reserved", R"(a\b{c}.bmp)", R"(a\\b\{c\}.bmp)"},
      {"control bytes", "a\nb\tc\x01\x7f", R"(a\'0ab\'09c\'01\'7f)"},
      {"NUL", std::string("a\0b", 3), R"(a\'00b)"},
      {"high bytes", "\xe9\x80\xff", R"(\'e9\'80\'ff)"},
      {"UTF-8 stays bytes", "\xc3\xa9", R"(\'c3\'a9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RtfEscapeBitmapName(c.input), c.expected);
  }
}

TEST(RtfEscapeTest, FileNameEscapesCharacters) {
  const TextCase cases[] = {
      {"plain", "ABCD1XYZ.DML", "ABCD1XYZ.DML"},
      {"spaces and punctuation", "Old Models (2)/x-y_z.dml", "Old Models (2)/x-y_z.dml"},
      {"reserved", R"(a{b}\c)", R"(a\{b\}\\c)"},
      {"two bytes", "caf\xc3\xa9", R"(caf\u233?)"},
      {"C1 control as a character", "\xc2\x85", R"(\u133?)"},
      {"three bytes", "\xe2\x82\xac", R"(\u8364?)"},
      {"unit above 0x7FFF", "\xe8\x80\x80", R"(\u-32768?)"},
      {"replacement character", "\xef\xbf\xbd", R"(\u-3?)"},
      {"above U+FFFF", "\xf0\x9f\x98\x80", R"(\u-10179?\u-8704?)"},
      {"highest", "\xf4\x8f\xbf\xbf", R"(\u-9217?\u-8193?)"},
      {"control characters", "a\x01\n\x7f", R"(a\'01\'0a\'7f)"},
      {"lone continuation", "\x80", R"(\'80)"},
      {"overlong two", "\xc0\xaf", R"(\'c0\'af)"},
      {"overlong three", "\xe0\x80\xaf", R"(\'e0\'80\'af)"},
      {"surrogate", "\xed\xa0\x80", R"(\'ed\'a0\'80)"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"(\'f4\'90\'80\'80)"},
      {"lead F5", "\xf5\x80\x80\x80", R"(\'f5\'80\'80\'80)"},
      {"cut at the end", "a\xe2\x82", R"(a\'e2\'82)"},
      {"cut before ASCII", "\xe2\x82" "z", R"(\'e2\'82z)"},
      {"cut before a valid one", "\xe2\x82\xe2\x82\xac", R"(\'e2\'82\u8364?)"},
      {"invalid then valid", "\xff\xc3\xa9", R"(\'ff\u233?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RtfEscapeFileName(c.input), c.expected);
  }
}

// --- Reading --------------------------------------------------------------

TEST(RtfReaderTest, ReportHeaderGivesTheColourTableAndNoText) {
  // The expected list pins the header's colour table; empty runs mean the header shows no text.
  const RtfText text = ReadRtf(std::string(kReportHeader) + "}");
  EXPECT_EQ(text.colours, (std::vector<RtfColour>{{0, 0, 0}, {255, 0, 0}, {255, 128, 0}, {43, 213, 68}, {0, 0, 255}}));
  EXPECT_TRUE(text.runs.empty());
}

TEST(RtfReaderTest, ColourTableEntriesEndAtSemicolons) {
  // The ";" straight after \colortbl adds an all-zero entry, \red300 is clamped to 255 and
  // \green-5 to 0. \red7 never meets a ";", so only three entries are added. The "x" is text again
  // because the table destination ended with its group.
  const RtfText text = ReadRtf(R"({\rtf1{\colortbl;\red10\green20\blue30;\red300\green-5\blue255;\red7}x})");
  EXPECT_EQ(text.colours, (std::vector<RtfColour>{{0, 0, 0}, {10, 20, 30}, {255, 0, 255}}));
  EXPECT_EQ(text.PlainText(), "x");
}

TEST(RtfReaderTest, ReportReadsAsColouredLines) {
  // One model with four bitmaps of different statuses; the expected runs tie each status to a
  // colour index.
  FakeSurface surface;
  RtfDocument document(surface);
  ReportWriter report(surface, surface, {&document});
  report.InitialiseReport();
  clsFolderStatus folder;
  folder.strName = "Models/";
  folder.blnOK = false;
  clsModelStatus model;
  model.strName = "B.DML";
  model.intStatus = modelNoDTS;
  for (const auto& [name, status] : {std::pair{"a.bmp", bmpInRBVol}, std::pair{"b.bmp", bmpInPatchVol},
                                     std::pair{"c.bmp", bmpInvalid}, std::pair{"d.bmp", bmpPhoenix}}) {
    clsBMPStatus bitmap;
    bitmap.strName = name;
    bitmap.intStatus = status;
    model.colStandardBitmaps.push_back(bitmap);
  }
  folder.colModels.push_back(model);
  report.GenerateReport(folder);
  report.FinaliseReport();

  // The space after a colour word only ends the word.
  EXPECT_EQ(RunsOf(ReadRtf(surface.report_rtf)), (Runs{
                                                     {0, "Models/\n"},
                                                     {1, " B.DML\tNo corresponding DTS file\n"},
                                                     {0, "   Other Bmps\n"},
                                                     {3, "     a.bmp\tIn RB.vol\n"},
                                                     {4, "     b.bmp\tIn 3dpatch.vol\n"},
                                                     {2, "     c.bmp\tInvalid BMP Type\n"},
                                                     {0, "     d.bmp\tPhoenix Bitmap\n\n"},
                                                 }));
  // The surface's own report text must agree with the reader's plain text of the same RTF.
  EXPECT_EQ(surface.ReportText(), PlainTextOf(surface.report_rtf));
}

TEST(RtfReaderTest, GroupsControlSymbolsAndPlain) {
  // \cf2 covers a\\b\{c\}. The inner group's \cf1 gives d, and closing it restores 2 for e. \plain
  // resets to 0, and \~ becomes U+00A0, two bytes in UTF-8.
  EXPECT_EQ(RunsOf(ReadRtf(R"({\cf2 a\\b\{c\}{\cf1 d}e\plain f\tab g\line h\~i})")),
            (Runs{{2, "a\\b{c}"}, {1, "d"}, {2, "e"}, {0, "f\tg\nh\xc2\xa0i"}}));
}

TEST(RtfReaderTest, SkipsDestinationsThatHoldNoText) {
  EXPECT_EQ(PlainTextOf(R"({\rtf1{\fonttbl{\f0 Arial;}}{\*\generator Gen;}{\info{\title T}})"
                        R"({\stylesheet{\s0 Normal;}}A{\*\unknown{B}C}D})"),
            "AD");
}

TEST(RtfReaderTest, SourceLineBreaksAreNotText) {
  // Raw CR and LF vanish, while a backslash before a line break acts as \par.
  EXPECT_EQ(PlainTextOf("{a\r\nb\r\n\\par\nc\\\nd}"), "ab\nc\nd");
}

TEST(RtfReaderTest, DecodesUnicodeEscapes) {
  const TextCase cases[] = {
      {"positive", R"({\u233?})", "\xc3\xa9"},
      {"negative", R"({\u-1793?})", "\xef\xa3\xbf"},
      {"surrogate pair", R"({\u-10179?\u-8704?})", "\xf0\x9f\x98\x80"},
      {"lone high", R"({\u-10179?x})", kReplacement + "x"},
      {"lone low", R"({\u-8704?x})", kReplacement + "x"},
      {"high, high, low", R"({\u-10179?\u-10179?\u-8704?})", kReplacement + "\xf0\x9f\x98\x80"},
      {"pair split by a group", R"({\u-10179?}{\u-8704?})", kReplacement + kReplacement},
      {"high at the end", R"({\u-10179?)", kReplacement},
      {"delimiting space", R"({\u233 ?x})", "\xc3\xa9x"},
      {"out of range", R"({\u70000?\u-70000?x})", kReplacement + kReplacement + "x"},
      {"no number", R"({\u x})", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlainTextOf(c.input), c.expected);
  }
}

TEST(RtfReaderTest, DecodesHexEscapesAsWindows1252) {
  // 0x80 to 0x9F go through the Windows-1252 table. The defined slots here give three-byte
  // characters; the undefined ones map to the same code point, two bytes each.
  const TextCase cases[] = {
      {"ASCII", R"(\'41\'0a)", "A\n"},
      {"Latin-1", R"(\'e9\'ff\'a0)", "\xc3\xa9\xc3\xbf\xc2\xa0"},
      {"upper-case digits", R"(\'E9)", "\xc3\xa9"},
      {"Windows-1252", R"(\'80\'85\'9f)", "\xe2\x82\xac\xe2\x80\xa6\xc5\xb8"},
      {"undefined slots", R"(\'81\'8d\'8f\'90\'9d)", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"raw high byte", "\xe9", "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlainTextOf(c.input), c.expected);
  }
}

TEST(RtfReaderTest, SkipsTheCharactersThatStandInForUnicode) {
  const TextCase cases[] = {
      {"one by default", R"({\u233?x})", "\xc3\xa9x"},
      {"two hex escapes", R"({\uc2\u233\'e9\'e9x})", "\xc3\xa9x"},
      {"none", R"({\uc0\u233 x})", "\xc3\xa9x"},
      {"count belongs to the group", R"({{\uc2 a}\u233?x})", "a\xc3\xa9x"},
      {"a brace ends the skipping", R"({\uc3\u233?{b}c})", "\xc3\xa9" "bc"},
      {"a control word counts as one", R"({\u233\par x})", "\xc3\xa9x"},
      {"line breaks do not count", "{\\u233\r\n?x}", "\xc3\xa9x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlainTextOf(c.input), c.expected);
  }
}

// --- Escaping and reading agree ----------------------------------------------

TEST(RtfRoundTripTest, FileNamesReadBackAsWritten) {
  // File names are escaped as Unicode, so each must read back byte for byte.
  const char* names[] = {
      "ABCD1XYZ.DML", "a{b}.dml",        R"(back\slash)",        "2024",        "caf\xc3\xa9",
      "\xe6\x97\xa5\xe6\x9c\xac.dml",    "\xf0\x9f\x98\x80.dml", "tab\there",   "del\x7f",
      "\xe2\x82\xac" "uro",              "mix \\{}\xf0\x9f\x98\x80\xc3\xa9?",
  };
  // Each name is written twice: as the folder line with "/" and as the model line.
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    FakeSurface surface;
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    report.InitialiseReport();
    clsModelStatus model;
    model.strName = name;
    model.intStatus = modelNoDTS;
    clsFolderStatus folder;
    folder.strName = name + "/";
    folder.blnOK = false;
    folder.colModels.push_back(model);
    report.GenerateReport(folder);
    report.FinaliseReport();
    EXPECT_EQ(surface.ReportText(), name + "/\n " + name + "\tNo corresponding DTS file\n\n");
  }
}

TEST(RtfRoundTripTest, BitmapNamesReadBackAsWindows1252) {
  // Bitmap bytes read back through Windows-1252. So the UTF-8 input C3 A9 comes back as two
  // characters, four bytes.
  const TextCase cases[] = {
      {"plain", "wing.bmp", "wing.bmp"},
      {"reserved", R"(x}y\z{.bmp)", R"(x}y\z{.bmp)"},
      {"line break", "new\nline.bmp", "new\nline.bmp"},
      {"Latin-1", "\xe9t\xe9.bmp", "\xc3\xa9t\xc3\xa9.bmp"},
      {"Windows-1252", "\x80\x9f.bmp", "\xe2\x82\xac\xc5\xb8.bmp"},
      {"undefined slots", "\x81\x8d.bmp", "\xc2\x81\xc2\x8d.bmp"},
      {"controls and 0xFF", "\x01\x7f\xff", "\x01\x7f\xc3\xbf"},
      {"UTF-8 bytes", "\xc3\xa9", "\xc3\x83\xc2\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSurface surface;
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    report.InitialiseReport();
    clsBMPStatus bitmap;
    bitmap.strName = c.input;
    bitmap.intStatus = bmpMissing;
    clsModelStatus model;
    model.strName = "M.DML";
    model.intStatus = modelBadBitmaps;
    model.colStandardBitmaps.push_back(bitmap);
    clsFolderStatus folder;
    folder.strName = "Selected Files:";
    folder.blnOK = false;
    folder.colModels.push_back(model);
    report.GenerateReport(folder);
    report.FinaliseReport();
    EXPECT_EQ(surface.ReportText(), "Selected Files:\n M.DML\n   Other Bmps\n     " + c.expected + "\tMissing\n\n");
  }
}

// --- Malformed input --------------------------------------------------------

TEST(RtfReaderTest, MalformedInputReadsAsFarAsItMakesSense) {
  const TextCase cases[] = {
      {"empty", "", ""},
      {"unclosed", R"({\rtf1 abc)", "abc"},
      {"extra closing braces", "}}a}{b", "ab"},
      {"backslash at the end", "{a\\", "a"},
      {"hex escape cut short", "{a\\'4", "a4"},
      {"hex escape at the end", "{a\\'", "a"},
      {"hex escape without digits", R"({\'zz})", "zz"},
      {"unicode without number", "{\\u", ""},
      {"unicode with a bare minus", "{\\u-", "-"},
      {"huge unicode number", R"({\u99999999999999999999?x})", kReplacement + "x"},
      {"huge skip count", R"({\uc99999999999 \u233 abc}x)", "\xc3\xa9x"},
      {"huge binary length", R"({\bin99999999999 abc}x)", ""},
      {"binary data skipped", R"({\bin3 {\}x})", "x"},
      {"negative binary length", R"({\bin-5 x})", "x"},
      {"unterminated colour table", R"({\colortbl\red5)", ""},
      {"skipped group unclosed", R"({\*\x{{{a)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlainTextOf(c.input), c.expected);
  }
}

TEST(RtfReaderTest, TheFlatFormHoldsTheRunsTextAndWhereEachColourBegins) {
  // "/a/\n" is 4 bytes, so colour 1 starts at 4. Of the two spaces after \cf1, one is the
  // delimiter. " M.DML\tMissing\n" takes 15 bytes, so x sits at 19, still colour 1. \cf3 then
  // starts at 20.
  const std::string rtf = std::string(kReportHeader) + R"(\cf0/a/\par\cf1  M.DML\tab Missing\par\cf1 x\cf3 caf\'e9\par})";
  const RtfFlatText flat = ReadRtfFlat(rtf);
  EXPECT_EQ(flat.text, "/a/\n M.DML\tMissing\nxcaf\xc3\xa9\n");
  EXPECT_EQ(flat.colour_starts, (std::vector<RtfColourStart>{{0, 0}, {4, 1}, {20, 3}}));
  EXPECT_EQ(flat.colours.size(), 5u);
  EXPECT_TRUE(flat == Flat(ReadRtf(rtf)));
}

TEST(RtfReaderTest, HugeColourNumberIsClamped) {
  // The digits saturate at 0x7FFFFFFF as they are read, and \cf-3 is clamped to 0.
  EXPECT_EQ(RunsOf(ReadRtf(R"({\cf99999999999999999999 x\cf-3 y})")), (Runs{{0x7FFFFFFF, "x"}, {0, "y"}}));
}

TEST(RtfReaderTest, DeepNestingNeitherOverflowsNorLosesTheOuterColour) {
  // Groups beyond the depth limit share the innermost state, so \cf2 lands there. After every
  // brace closes, b is back in colour 1.
  const size_t depth = 1'000'000;
  const std::string rtf = R"({\cf1 )" + std::string(depth, '{') + R"(\cf2 a)" + std::string(depth, '}') + "b}";
  EXPECT_EQ(RunsOf(ReadRtf(rtf)), (Runs{{2, "a"}, {1, "b"}}));
}

// Checks UTF-8 independently of the reader's encoder. It rejects stray continuation bytes, cut
// sequences, overlong forms, surrogates and anything above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    char32_t code_point = lead;
    if (lead >= 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    // The smallest code point for each length: C0 AF decodes to 0x2F, below 0x80, so it is
    // rejected.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

TEST(RtfReaderTest, AnyTokenSoupGivesValidUtf8InDistinctRuns) {
  // The tokens cut escapes, numbers and destinations at random points.
  const char* tokens[] = {"{",     "}",     "\\",     "\\'",   "\\'e",  "9",   "a",       "-",
                          "?",     ";",     " ",      "\r\n",  "\xff", "\x80", "\\u",     "\\uc",
                          "\\u-1", "\\cf",  "\\par ", "\\*",   "\\bin", "\\colortbl", "\\red", "\\plain"};
  std::mt19937 random(20240601);
  std::uniform_int_distribution<size_t> pick_token(0, std::size(tokens) - 1);
  std::uniform_int_distribution<int> pick_length(0, 64);
  // A fixed seed makes failures reproduce, and SCOPED_TRACE prints the failing input.
  for (int round = 0; round < 3000; ++round) {
    std::string rtf;
    for (int n = pick_length(random); n > 0; --n) rtf += tokens[pick_token(random)];
    SCOPED_TRACE(rtf);
    const RtfText text = ReadRtf(rtf);
    ASSERT_TRUE(IsValidUtf8(text.PlainText()));
    // The flat reading must equal the runs reading flattened.
    ASSERT_TRUE(ReadRtfFlat(rtf) == Flat(text));
    // Runs are never empty, and adjacent runs never share a colour.
    for (size_t i = 0; i < text.runs.size(); ++i) {
      ASSERT_FALSE(text.runs[i].text.empty());
      if (i > 0) {
        ASSERT_NE(text.runs[i].colour_index, text.runs[i - 1].colour_index);
      }
    }
  }
}

}  // namespace
