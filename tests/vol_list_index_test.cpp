#include "model_check/vol_list_index.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model_check/list_segments.h"
#include "model_check/mod_utils.h"

namespace {

// --- The segments of a list text -----------------------------------------------

struct SegmentCase {
  const char* name;
  const char* list;
  // Each segment with the comma runs found around it.
  std::vector<std::string> segments;
  size_t longest_run;
};

class ListSegmentTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(ListSegmentTest, SegmentsStandBetweenDoubleCommas) {
  const SegmentCase& c = GetParam();
  const std::string_view list = c.list;
  std::vector<std::string> segments;
  const size_t longest = ForEachListSegment(list, [&](size_t start, size_t end, size_t before, size_t after) {
    segments.push_back(std::string(before, ',') + std::string(list.substr(start, end - start)) +
                       std::string(after, ','));
  });
  EXPECT_EQ(segments, c.segments);
  EXPECT_EQ(longest, c.longest_run);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListSegmentTest,
    ::testing::Values(SegmentCase{"Plain", ",,a.bmp,,b.bmp,,", {",,a.bmp,,", ",,b.bmp,,"}, 2},
                      SegmentCase{"NameWithComma", ",,a,b.bmp,,", {",,a,b.bmp,,"}, 2},
                      SegmentCase{"CommaNameAfterPlainOne", ",,a,,b,c.bmp,,", {",,a,,", ",,b,c.bmp,,"}, 2},
                      SegmentCase{"LongerRuns", ",,,a.bmp,,,,b.bmp,,", {",,,a.bmp,,,,", ",,,,b.bmp,,"}, 4},
                      SegmentCase{"NoMarkBeforeTheFirst", "a.bmp,,b.bmp,,", {",,b.bmp,,"}, 2},
                      SegmentCase{"NoMarkAfterTheLast", ",,a.bmp,,b.bmp,", {",,a.bmp,,"}, 2},
                      SegmentCase{"SingleCommasAreNoMarks", ",a.bmp,b.bmp,", {}, 0},
                      SegmentCase{"LinesAreNotSeparators", ",,a.bmp\n,,b.bmp,,", {",,a.bmp\n,,", ",,b.bmp,,"}, 2},
                      SegmentCase{"OnlyCommas", ",,,,", {}, 4},
                      SegmentCase{"Empty", "", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Listed names -----------------------------------------------------------------

struct VolCase {
  const char* name;
  const char* list;
  const char* bitmap;
  bool listed;
};

std::ostream& operator<<(std::ostream& os, const VolCase& c) { return os << c.name; }

// The plain rule and the index must give the answer the case gives.
void ExpectListed(const VolCase& c) {
  EXPECT_EQ(modUtils::InVolList(c.bitmap, c.list), c.listed) << "plain rule";
  VolListIndex index(c.list);
  EXPECT_EQ(index.Contains(c.bitmap), c.listed) << "index";
  EXPECT_EQ(index.Contains(c.bitmap), c.listed) << "index, asked again";
}

class VolListTest : public ::testing::TestWithParam<VolCase> {};

TEST_P(VolListTest, ListedWhenBetweenDoubleCommas) { ExpectListed(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, VolListTest,
    ::testing::Values(VolCase{"Listed", ",,a.bmp,,fus.bmp,,", "fus.bmp", true},
                      VolCase{"FirstOfList", ",,a.bmp,,fus.bmp,,", "a.bmp", true},
                      VolCase{"NeedsCommasAfter", ",,a.bmp,,fus.bmp,", "fus.bmp", false},
                      VolCase{"NeedsCommasBefore", "a.bmp,,fus.bmp,,", "a.bmp", false},
                      VolCase{"ExactCase", ",,FUS.BMP,,", "fus.bmp", false},
                      VolCase{"NoSubstringMatch", ",,xfus.bmp,,", "fus.bmp", false},
                      VolCase{"TripleComma", ",,,fus.bmp,,,", "fus.bmp", true},
                      VolCase{"NameWithComma", ",,a,b.bmp,,", "a,b.bmp", true},
                      VolCase{"NameStartingWithComma", ",,,b.bmp,,", ",b.bmp", true},
                      VolCase{"PartOfLongerEntry", ",,a,b.bmp,,", "b.bmp", false},
                      VolCase{"LinesAreNotSeparators", ",,a.bmp\n,,b.bmp,,", "a.bmp\n", true},
                      VolCase{"EmptyList", "", "a.bmp", false},
                      VolCase{"OnlyCommas", ",,,,", "a.bmp", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that hold "," or ",,", and lists with runs of three commas or more:
// the rule is a plain substring search, whatever the commas mean to a reader.
class VolListCommaTest : public ::testing::TestWithParam<VolCase> {};

TEST_P(VolListCommaTest, AnswersAsTheSubstringSearch) { ExpectListed(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, VolListCommaTest,
    ::testing::Values(
        // One comma inside a name.
        VolCase{"InnerCommaEntry", ",,x,,a,b,,y,,", "a,b", true},
        VolCase{"InnerCommaFirstPart", ",,x,,a,b,,y,,", "a", false},
        VolCase{"InnerCommaLastPart", ",,x,,a,b,,y,,", "b", false},
        VolCase{"InnerCommaNotListed", ",,a,,b,,", "a,b", false},
        // ",," inside a name: neighbouring entries read as one.
        VolCase{"TwoNeighbours", ",,x,,a,,b,,y,,", "a,,b", true},
        VolCase{"ThreeNeighbours", ",,a,,b,,c,,", "a,,b,,c", true},
        VolCase{"WholeList", ",,a,,b,,c,,", ",,a,,b,,c,,", false},
        VolCase{"WholeListInsideMore", ",,,,a,,b,,c,,,,", ",,a,,b,,c,,", true},
        VolCase{"NeighboursWrongOrder", ",,a,,b,,", "b,,a", false},
        VolCase{"NotNeighbours", ",,a,,c,,b,,", "a,,b", false},
        VolCase{"NeighboursWithoutClosingMark", ",,a,,b,", "a,,b", false},
        VolCase{"NeighboursWithoutOpeningMark", "a,,b,,", "a,,b", false},
        VolCase{"NeighbourWithInnerComma", ",,a,b,,c,,", "a,b,,c", true},
        VolCase{"PartOfNeighbourWithInnerComma", ",,a,b,,c,,", "b,,c", false},
        // Runs of three commas or more in the list.
        VolCase{"TripleRunBothSides", ",,,a,,,", "a", true},
        VolCase{"TripleRunBefore", ",,,a,,", ",a", true},
        VolCase{"TripleRunBeforeNeededTwice", ",,,a,,", ",,a", false},
        VolCase{"TripleRunAfter", ",,a,,,", "a,", true},
        VolCase{"TwoRunAfterIsNotThree", ",,a,,", "a,", false},
        VolCase{"TwoRunBeforeIsNotThree", ",,a,,", ",a", false},
        VolCase{"FiveRunHoldsLeadingPair", ",,,,,a,,", ",,a", true},
        VolCase{"FiveRunHoldsTrailingTriple", ",,a,,,,,", "a,,,", true},
        VolCase{"FiveRunNotSix", ",,a,,,,,", "a,,,,", false},
        VolCase{"TripleRunBetween", ",,a,,,b,,", "a,,,b", true},
        VolCase{"TripleRunBetweenIsNotPair", ",,a,,,b,,", "a,,b", false},
        VolCase{"TripleRunBetweenIsNotFour", ",,a,,,b,,", "a,,,,b", false},
        VolCase{"TripleRunBetweenGivesLeading", ",,a,,,b,,", ",b", true},
        VolCase{"TripleRunBetweenGivesTrailing", ",,a,,,b,,", "a,", true},
        VolCase{"LongRunHoldsEveryShorter", ",,a,,,,,,,b,,", ",,,,b", true},
        // Names of commas only, and the empty name: a run of commas as long
        // as ",," + name + ",,".
        VolCase{"EmptyNameNeedsFourCommas", ",,a,,,,b,,", "", true},
        VolCase{"EmptyNameNotInThree", ",,a,,,b,,", "", false},
        VolCase{"EmptyNameNotInOrdinaryList", ",,a,,b,,", "", false},
        VolCase{"OneCommaNeedsFive", ",,,,,", ",", true},
        VolCase{"OneCommaNotInFour", ",,,,", ",", false},
        VolCase{"ThreeCommasNeedSeven", "x,,,,,,,x", ",,,", true},
        VolCase{"ThreeCommasNotInSix", "x,,,,,,x", ",,,", false},
        VolCase{"CommasAroundNameOfCommas", ",,a,,,,,,", ",,", true},
        // Every segment of the name repeated in the list.
        VolCase{"RepeatedPair", ",,a,,b,,c,,a,,b,,", "a,,b", true},
        VolCase{"RepeatedPairOtherOrder", ",,a,,b,,b,,a,,", "b,,a", true},
        VolCase{"RepeatedButNeverNeighbours", ",,a,,c,,b,,c,,a,,", "a,,b", false},
        VolCase{"RepeatedSameTwice", ",,a,,b,,a,,", "a,,a", false},
        VolCase{"RepeatedSameTwiceListed", ",,b,,a,,a,,b,,", "a,,a", true},
        VolCase{"RepeatedLeadingRunElsewhere", ",,a,,b,,,a,,b,,", ",a,,b", true},
        VolCase{"RepeatedLeadingRunMissing", ",,a,,b,,a,,b,,", ",a,,b", false},
        VolCase{"RepeatedLeadingRunBeforeOther", ",,b,,,a,,a,,b,,", ",a,,b", false},
        VolCase{"RepeatedTrailingRunElsewhere", ",,a,,b,,a,,b,,,", "a,,b,", true},
        VolCase{"RepeatedTrailingRunMissing", ",,a,,b,,a,,,b,,", "a,,b,", false},
        VolCase{"RepeatedLongerTrailingRun", ",,a,,b,,,,a,,b,,", "a,,b,", true},
        VolCase{"RepeatedRunBetween", ",,a,,b,,a,,,b,,", "a,,,b", true},
        VolCase{"RepeatedRunBetweenTooLong", ",,a,,b,,a,,,,b,,", "a,,,b", false},
        VolCase{"RepeatedWithListStartRun", ",,,a,,b,,a,,", ",a,,b", true},
        VolCase{"RepeatedOneSegmentLeading", ",,a,,b,,,a,,", ",a", true},
        VolCase{"RepeatedOneSegmentLeadingMissing", ",,a,,b,,a,,", ",a", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A list of commas only: the run is the whole text.
TEST(VolListIndex, LongRunOfCommasHoldsShorterNamesOfCommas) {
  const std::string list(1000, ',');
  VolListIndex index(list);
  EXPECT_TRUE(index.Contains(std::string(996, ',')));
  EXPECT_FALSE(index.Contains(std::string(997, ',')));
  EXPECT_FALSE(index.Contains(std::string(10, ',') + "a"));
}

// Random lists over a tiny alphabet hit the comma corner cases the tables
// may miss; the index must agree with the plain rule on every name.
TEST(VolListIndex, AgreesWithPlainRuleOnRandomLists) {
  std::mt19937 random(7);
  const std::string alphabet = ",,,ab.";
  for (int round = 0; round < 300; ++round) {
    std::string list;
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) list += alphabet[random() % alphabet.size()];
    VolListIndex index(list);
    for (int probe = 0; probe < 30; ++probe) {
      std::string name;
      const int name_length = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < name_length; ++i) name += alphabet[random() % alphabet.size()];
      ASSERT_EQ(index.Contains(name), modUtils::InVolList(name, list)) << "list '" << list << "' name '" << name << "'";
    }
  }
}

// Lists of few entries repeated many times, joined by runs of one to four
// commas, and names cut out of them: every segment of such a name repeats,
// so these reach the suffix array, with runs before, between and after.
TEST(VolListIndex, AgreesWithPlainRuleOnListsOfRepeatedEntries) {
  std::mt19937 random(11);
  const std::vector<std::string> entries = {"a", "b", "a,b", "ab"};
  for (int round = 0; round < 200; ++round) {
    std::string list;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      list.append(1 + random() % 4, ',');
      list += entries[random() % entries.size()];
    }
    list.append(random() % 5, ',');
    VolListIndex index(list);
    for (int probe = 0; probe < 60; ++probe) {
      const size_t from = random() % list.size();
      const std::string name = list.substr(from, random() % 16);
      ASSERT_EQ(index.Contains(name), modUtils::InVolList(name, list)) << "list '" << list << "' name '" << name << "'";
    }
  }
}

// A hostile list (one short entry repeated, or commas only) must not cost
// more than the index's bound of 12 bytes a list byte, the suffix array
// included.
TEST(VolListIndex, HeldBytesStayBoundedOnHostileLists) {
  std::string repeated;
  for (int i = 0; i < 100000; ++i) repeated += ",,a";
  repeated += ",,";
  VolListIndex repeated_index(repeated);
  EXPECT_TRUE(repeated_index.Contains("a,,a,,a"));
  EXPECT_FALSE(repeated_index.Contains(",,,a,,a"));
  EXPECT_LE(repeated_index.HeldBytes(), 12 * repeated.size());

  const std::string commas(300000, ',');
  VolListIndex commas_index(commas);
  EXPECT_TRUE(commas_index.Contains(",,,"));
  EXPECT_FALSE(commas_index.Contains(",,a"));
  EXPECT_LE(commas_index.HeldBytes(), 12 * commas.size());
}

}  // namespace
