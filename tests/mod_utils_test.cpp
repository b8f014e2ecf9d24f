/*
 * Tests the modUtils name helpers that the model check builds on: pulling bitmap names out of a
 * model's bytes, forming a bitmap's default mapped name and a model's DTS name, cutting at a zero
 * byte, changing ASCII case, ordering names and recognising model file names. Table-driven helpers
 * run as value-parameterised suites, and each row carries a label that gtest uses as its case
 * name. Byte strings use the s suffix so that embedded zero bytes stay in the text.
 */
#include "model_check/mod_utils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;

struct ExtractCase {
  const char* name;
  std::string text;  // already lower-cased, as the model check hands it over
  Names expected;
};

// Lets gtest print a failing row by its label rather than as raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ExtractCase& c) { return os << c.name; }

class ExtractBmpNamesTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractBmpNamesTest, FindsEveryNameInOrder) {
  // Each name ends with ".bmp" and starts after the last zero byte before it, or at the start of
  // the text. The search resumes right after the suffix, so "\0a.bmp.bmp\0" yields "a.bmp" and
  // then "a.bmp.bmp", both from the same start.
  EXPECT_EQ(modUtils::ExtractBmpNames(GetParam().text, ".bmp", '\0'), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractBmpNamesTest,
    ::testing::Values(
        ExtractCase{"AfterZeroByte", "xx\0fus.bmp\0"s, {"fus.bmp"}},
        ExtractCase{"AtStartOfText", "fus.bmp\0"s, {"fus.bmp"}},
        ExtractCase{"KeepsBytesBackToZero", "\0ab cd\x01wing.bmp"s, {"ab cd\x01wing.bmp"}},
        ExtractCase{"SearchGoesOnRightAfterSuffix", "\0a.bmp.bmp\0"s, {"a.bmp", "a.bmp.bmp"}},
        ExtractCase{"DuplicatesKept", "\0x.bmp\0x.bmp\0x.bmp"s, {"x.bmp", "x.bmp", "x.bmp"}},
        ExtractCase{"TwoNamesWithoutZeroBetween", "\0a.bmpb.bmp"s, {"a.bmp", "a.bmpb.bmp"}},
        ExtractCase{"NothingWithoutSuffix", "\0fus.bm\0p"s, {}},
        ExtractCase{"BareSuffix", "\0.bmp"s, {".bmp"}},
        ExtractCase{"Empty", ""s, {}},
        ExtractCase{"ZeroRightBeforeSuffix", "abc\0.bmp\0"s, {".bmp"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractBmpNames, ManyNamesWithoutDelimiterStayLinear) {
  // Each name reaches back to the start of the text; the scan must not.
  std::string text;
  // There are 20,000 copies of "a.bmp" with no zero byte, so name k runs from the start of the
  // text and is 5k bytes long.
  for (int i = 0; i < 20000; ++i) text += "a.bmp";
  const Names names = modUtils::ExtractBmpNames(text, ".bmp", '\0');
  ASSERT_EQ(names.size(), 20000u);
  // The third name covers the first three copies, 15 bytes.
  EXPECT_EQ(names[2], "a.bmpa.bmpa.bmp");
}

struct MappedCase {
  const char* name;
  const char* bitmap;
  const char* model;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const MappedCase& c) { return os << c.name; }

class MappedBmpNameTest : public ::testing::TestWithParam<MappedCase> {};

TEST_P(MappedBmpNameTest, FormsTheDefaultMappedName) {
  // The result is "03", the model name's third and fourth characters, then 1, the part's code and
  // 04, then ".bmp": fus.bmp with ABCD1XYZ.DML gives 03 CD 1 0 04. Codes d and e take 0 and 00 in
  // place of 1 and 04. A model name of fewer than five characters, or a bitmap name that is not
  // exactly a known part, gives an empty string.
  EXPECT_EQ(modUtils::MappedBmpName(GetParam().bitmap, GetParam().model), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappedBmpNameTest,
    ::testing::Values(MappedCase{"Fuselage", "fus.bmp", "ABCD1XYZ.DML", "03CD1004.bmp"},
                      MappedCase{"ElbAndElb1ShareCodeA", "elb.bmp", "ABCD1XYZ.DML", "03CD1a04.bmp"},
                      MappedCase{"Elb1", "elb1.bmp", "ABCD1XYZ.DML", "03CD1a04.bmp"},
                      MappedCase{"Elt2", "elt2.bmp", "ABCD1XYZ.DML", "03CD1c04.bmp"},
                      MappedCase{"CodeDGetsZeros", "uwb-1.bmp", "ABCD1XYZ.DML", "03CD0d00.bmp"},
                      MappedCase{"CodeEGetsZeros", "uwb-2.bmp", "ABCD1XYZ.DML", "03CD0e00.bmp"},
                      MappedCase{"Rudder", "rud.bmp", "ABCD1XYZ.DML", "03CD1704.bmp"},
                      MappedCase{"FiveCharacterName", "fus.bmp", "X.DML", "03DM1004.bmp"},
                      MappedCase{"KeepsCaseOfModelName", "fus.bmp", "abcd1xyz.dml", "03cd1004.bmp"},
                      MappedCase{"FourCharactersGiveNone", "fus.bmp", "X.DM", ""},
                      MappedCase{"NotAStandardPart", "wing.bmp", "ABCD1XYZ.DML", ""},
                      MappedCase{"ComparedExactly", "FUS.BMP", "ABCD1XYZ.DML", ""},
                      MappedCase{"LongerNameIsNotAPart", "xfus.bmp", "ABCD1XYZ.DML", ""},
                      // Characters, not bytes: "é" is the 3rd character here.
                      MappedCase{"Utf8Characters", "fus.bmp", "AB\xc3\xa9" "D.DML", "03\xc3\xa9" "D1004.bmp"},
                      MappedCase{"FiveUtf8CharactersAreEnough", "fus.bmp", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
                                 "03\xc3\xa9\xc3\xa9" "1004.bmp"},
                      MappedCase{"FourUtf8CharactersAreNot", "fus.bmp", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", ""},
                      MappedCase{"InvalidByteIsOneCharacter", "fus.bmp", "A\xff" "C\xc3.X", "03C\xc3" "1004.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

// Traced: LONGMODELNAME.DML keeps its first eight characters, LONGMODE, turns the fifth into 8 and
// adds .DTS, giving LONG8ODE.DTS. ABCDEF.DML likewise keeps ABCDEF.D. Characters are counted
// rather than bytes, so the two-byte É stays whole. The five- and eight-character names give no
// name.
TEST(DTSNameFor, FollowsTheNamingRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ABCDEFGH.DML", "ABCD8FGH.DTS"}, {"ABCD8FGH.DML", "ABCD8FGH.DTS"}, {"LONGMODELNAME.DML", "LONG8ODE.DTS"},
      {"ABCDEF.DML", "ABCD8F.D.DTS"},   {"A.DML", ""},                     {"ABCD.DML", ""},
      {"ABC\xc3\x89" "EFGH.DML", "ABC\xc3\x89" "8FGH.DTS"},
  };
  for (const auto& [dml, dts] : cases) {
    SCOPED_TRACE(dml);
    EXPECT_EQ(modUtils::DTSNameFor(dml), dts);
  }
}

// Everything from the first zero byte on is dropped. A literal without the s suffix holds no zero,
// so it comes back whole.
TEST(StripNull, CutsAtFirstNul) {
  EXPECT_EQ(modUtils::StripNull("ABC.DML\0junk"s), "ABC.DML");
  EXPECT_EQ(modUtils::StripNull("ABC.DML"), "ABC.DML");
  EXPECT_EQ(modUtils::StripNull("\0"s), "");
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(modUtils::AsciiLower("FUS.BMP \xc3\x89\xff"), "fus.bmp \xc3\x89\xff");
  EXPECT_EQ(modUtils::AsciiUpper("abcd1xyz.dml \xc3\xa9"), "ABCD1XYZ.DML \xc3\xa9");
}

// Upper-cased first, so case never separates names; bytes only break ties,
// compared unsigned; '_' sorts after the letters once they are upper-cased.
TEST(NameOrder, UpperCasedNameThenRawBytes) {
  // Traced: A.dml, a.DML and a.dml all read A.DML upper-cased. Then 'A' (0x41) before 'a' (0x61)
  // and 'D' before 'd' settle them. aa comes after them because '.' sorts before 'A'. Zz precedes
  // _x.dml because 'Z' is 0x5A and '_' is 0x5F. 0xE9, read unsigned, is last.
  Names names = {"b.dml", "_x.dml", "A.dml", "a.dml", "\xe9.dml", "B.dml", "a.DML", "Zz", "aa"};
  modUtils::SortByNameOrder(names);
  EXPECT_EQ(names, (Names{"A.dml", "a.DML", "a.dml", "aa", "B.dml", "b.dml", "Zz", "_x.dml", "\xe9.dml"}));
  // The two calls differ only in their second argument. When the first two strings equal the last
  // two, as in the second call, the answer is false, so the order is strict.
  EXPECT_TRUE(modUtils::NameOrderLess("A", "A", "A", "a"));
  EXPECT_FALSE(modUtils::NameOrderLess("A", "a", "A", "a"));
}

TEST(IsModelFileName, DmlInAnyCaseAtTheEnd) {
  // The test looks for a case-blind ".dml" at the very end: the bare ".dml" passes, while a
  // trailing space or an underscore in place of the dot fails.
  for (const char* name : {"x.dml", "X.DML", "x.Dml", ".dml", "a.b.dMl"}) {
    EXPECT_TRUE(modUtils::IsModelFileName(name)) << name;
  }
  for (const char* name : {"", "dml", "x.dmlx", "x.dm", "x_dml", "x.dml ", "x.dts"}) {
    EXPECT_FALSE(modUtils::IsModelFileName(name)) << name;
  }
}

}  // namespace
