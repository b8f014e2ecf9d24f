// The facts beside a run's records: the file each bitmap was decided by,
// the reason an invalid one fails, leads for a missing one, orphans. Each
// kind of fact is shown on one small tree walked by a real folder run.
#include "facts/fact_finder.h"
#include "facts/walked_bitmaps.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model_check/mod_utils.h"
#include "report/report_writer.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// Why a 24-bit BMP is not valid: both rules it breaks.
constexpr const char* kTailReason =
    "24 bits per pixel; needs 8 with a palette; also: pixel data at byte 54; a 256-colour palette puts it at 1,078";

// Keeps the facts of every bitmap line a run shows, by model and bitmap
// name, and each section's orphans by heading.
class FactsSink final : public ReportSink {
 public:
  void InitialiseReport() override {}
  void GenerateReport(const ReportSection& section) override {
    had_facts = had_facts || section.facts != nullptr;
    if (section.facts == nullptr) return;
    for (const ReportLine& line : section.lines) {
      const BitmapFacts* facts = FactsOfLine(section, line);
      if (facts != nullptr) bitmaps[line.model->strName + "/" + std::string(line.name)] = *facts;
      if (line.kind == LineKind::kBitmapName) not_examined.push_back(std::string(line.name));
    }
    orphans[std::string(section.heading)] = section.facts->orphans;
  }
  void FinaliseReport(const ReportLine*) override {}
  bool WantsFacts() const override { return wants; }

  bool wants = true;
  bool had_facts = false;
  std::map<std::string, BitmapFacts> bitmaps;
  std::vector<std::string> not_examined;
  std::map<std::string, std::vector<std::string>> orphans;
};

std::string Model(const std::vector<std::string>& names) {
  std::string bytes = "DML";
  for (const std::string& name : names) bytes += '\0' + name;
  return bytes;
}

// root/early/      early.bmp                      walked before models/
// root/models/     parent.bmp
// root/models/a/   the model, its DTS partner and its bitmap files
// root/models/b/   sib.bmp                        walked after a/
// root/models/0/   zero.bmp                       walked before a/
class FactFinderTest : public ::testing::Test {
 protected:
  FactFinderTest() {
    root = folder.prefix() + "root";
    folder.Write("root/early/early.bmp", MakeBmp(4, 4));
    folder.Write("root/models/parent.bmp", MakeBmp(4, 4));
    folder.Write("root/models/b/sib.bmp", MakeBmp(4, 4));
    folder.Write("root/models/0/zero.bmp", MakeBmp(4, 4));  // a sibling walked before a/
    folder.Write("root/models/a/MODL1ABC.DML",
                 Model({"tail.bmp", "ok.bmp", "wing.bmp", "parent.bmp", "sib.bmp", "early.bmp", "gone2.bmp",
                        "lost3.bmp", "zero.bmp", "dir.bmp", "copy.bmp", "fus.bmp"}));
    folder.Write("root/models/a/MODL8ABC.DTS", "");
    folder.Write("root/models/a/tail.bmp", Bmp24());
    folder.Write("root/models/a/OK.BMP", MakeBmp(4, 4));
    folder.Write("root/models/a/ok.Bmp", MakeBmp(4, 4));
    folder.Write("root/models/a/wing.png", "\x89PNG\r\n\x1a\n"s);
    folder.Write("root/models/a/wign.bmp", MakeBmp(4, 4));
    folder.MakeFolder("root/models/a/dir.bmp");
    folder.Write("root/models/a/copy.bmp.bak", MakeBmp(4, 4));
    folder.Write("root/models/a/spare.bmp", MakeBmp(4, 4));
    folder.Write("root/models/a/03DL1004.bmp", MakeBmp(4, 4));  // fus.bmp's mapped name
    lists = VolumeLists{",,GONE2.BMP,,other.bmp,,", ",,lost.bmp,,"};
  }

  // A tree run from root/ with a finder, the sink keeping what it shows.
  void Run(int16_t mapped_defaults = 0, bool with_finder = true, bool leads = true) {
    surface.mapped_defaults = mapped_defaults;
    PosixFileSystem fs;
    CheckContext context(lists, fs, surface, surface);
    FactFinder finder(context, leads);
    ReportWriter report(surface, surface, {&sink});
    ProcessFolder(root, true, context, report, with_finder ? &finder : nullptr);
    lead_index_bytes = finder.LeadIndexBytes();
  }

  const BitmapFacts& Facts(const std::string& bitmap) {
    const auto found = sink.bitmaps.find("MODL1ABC.DML/" + bitmap);
    EXPECT_NE(found, sink.bitmaps.end()) << bitmap;
    static const BitmapFacts kNone;
    return found == sink.bitmaps.end() ? kNone : found->second;
  }

  TempFolder folder;
  std::string root;
  VolumeLists lists;
  FakeSurface surface;
  FactsSink sink;
  size_t lead_index_bytes = 0;
};

TEST_F(FactFinderTest, InvalidBitmapTellsWhyAndWhichFile) {
  Run();
  EXPECT_EQ(Facts("tail.bmp").file, root + "/models/a/tail.bmp");
  EXPECT_EQ(Facts("tail.bmp").reason, kTailReason);
  EXPECT_TRUE(Facts("tail.bmp").leads.empty());
}

TEST_F(FactFinderTest, FileFoundUnderOtherCaseNamesTheOneUsedAndTheOthers) {
  Run();
  // No exact name: the first in byte order is used.
  EXPECT_EQ(Facts("ok.bmp").file, root + "/models/a/OK.BMP");
  EXPECT_EQ(Facts("ok.bmp").other_case_files, std::vector<std::string>{root + "/models/a/ok.Bmp"});
  EXPECT_TRUE(Facts("ok.bmp").reason.empty());
}

TEST_F(FactFinderTest, EachKindOfLeadForAMissingBitmap) {
  folder.Write("root/models/a/zer0.bmp", Bmp24());
  Run();
  const std::string a = root + "/models/a/";
  constexpr LeadForm kValid = LeadForm::kValid, kInvalid = LeadForm::kInvalid, kNone = LeadForm::kNotJudged;
  // Each lead that is a file is judged by the header rules; an entry that
  // is no file and a listed name are not.
  const struct {
    const char* bitmap;
    std::vector<std::tuple<std::string, std::string, LeadForm>> leads;  // path, why, form
  } cases[] = {
      // The same name with another extension before a name one edit away.
      {"wing.bmp",
       {{a + "wing.png", "the same name, as a .png file", kInvalid},
        {a + "wign.bmp", "a similar name in the model's folder (1 edit)", kValid}}},
      {"copy.bmp", {{a + "copy.bmp.bak", "the same name with \".bak\" after it", kValid}}},
      {"dir.bmp", {{a + "dir.bmp", "named so, but a folder, not a file", kNone}}},
      {"parent.bmp", {{root + "/models/parent.bmp", "the same name, in the parent folder", kValid}}},
      {"sib.bmp", {{root + "/models/b/sib.bmp", "the same name, in a sibling folder", kValid}}},
      {"zero.bmp",
       {{root + "/models/0/zero.bmp", "the same name, in a sibling folder", kValid},
        {a + "zer0.bmp", "a similar name in the model's folder (1 edit)", kInvalid}}},
      {"early.bmp", {{root + "/early/early.bmp", "the same name, in a folder checked earlier", kValid}}},
      {"gone2.bmp", {{"GONE2.BMP", "listed in RB.vol in other letter case; the lists tell case apart", kNone}}},
      {"lost3.bmp", {{"lost.bmp", "a similar name listed in 3dpatch.vol (1 edit)", kNone}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitmap);
    std::vector<std::tuple<std::string, std::string, LeadForm>> got;
    for (const BitmapLead& lead : Facts(c.bitmap).leads) got.emplace_back(lead.path, lead.why, lead.form);
    EXPECT_EQ(got, c.leads);
    EXPECT_TRUE(Facts(c.bitmap).file.empty());
  }
}

TEST_F(FactFinderTest, AtMostThreeLeadsClosestNameFirst) {
  folder.Write("root/models/a/sib.png", "\x89PNG\r\n\x1a\n"s);
  folder.Write("root/models/a/sib1.bmp", MakeBmp(4, 4));
  folder.Write("root/models/a/sob.bmp", MakeBmp(4, 4));
  folder.Write("root/models/a/sib12.bmp", MakeBmp(4, 4));
  Run();
  std::vector<std::string> got;
  for (const BitmapLead& lead : Facts("sib.bmp").leads) got.push_back(lead.path);
  EXPECT_EQ(got, (std::vector<std::string>{root + "/models/b/sib.bmp", root + "/models/a/sib.png",
                                           root + "/models/a/sib1.bmp"}));
}

TEST_F(FactFinderTest, MappedBitmapsHaveFactsOnlyWhenExamined) {
  Run(0);
  EXPECT_EQ(sink.bitmaps.count("MODL1ABC.DML/fus.bmp"), 0u);
  EXPECT_EQ(sink.not_examined, std::vector<std::string>{"fus.bmp"});
  sink = FactsSink();
  Run(1);
  EXPECT_EQ(Facts("fus.bmp").file, root + "/models/a/03DL1004.bmp");
}

TEST_F(FactFinderTest, OrphansAreTheBitmapFilesNoModelNames) {
  Run(0);
  // 03DL1004.bmp is named as fus.bmp's mapped name, examined or not.
  EXPECT_EQ(sink.orphans["/models/a/"], (std::vector<std::string>{"spare.bmp", "wign.bmp"}));
}

TEST_F(FactFinderTest, WithoutLeadsNoLeadIndexIsBuilt) {
  Run(0, true, false);
  EXPECT_TRUE(Facts("wing.bmp").leads.empty());
  EXPECT_EQ(Facts("tail.bmp").reason, kTailReason);
  EXPECT_EQ(sink.orphans["/models/a/"], (std::vector<std::string>{"spare.bmp", "wign.bmp"}));
  EXPECT_EQ(lead_index_bytes, 0u);
  Run(0, true, true);
  EXPECT_GT(lead_index_bytes, 0u);
}

TEST_F(FactFinderTest, NoFactsWithoutAFinderOrASinkThatShowsThem) {
  Run(0, false);
  EXPECT_FALSE(sink.had_facts);
  sink = FactsSink();
  sink.wants = false;
  Run(0, true);
  EXPECT_FALSE(sink.had_facts);
}

// The reason comes from the bytes the header tests read, even when the
// file has changed since.
TEST(FactFinder, ReasonIsToldFromTheBytesTheCheckRead) {
  TempFolder folder;
  const std::string path = folder.Write("m/tail.bmp", Bmp24());
  PosixFileSystem fs;
  FakeSurface surface;
  const VolumeLists lists;
  CheckContext context(lists, fs, surface, surface);
  FactFinder finder(context);
  const std::string model_folder = folder.prefix() + "m/";
  ASSERT_EQ(context.BitmapFileStatus(model_folder, "tail.bmp"), bmpInvalid);
  folder.Write("m/tail.bmp", MakeBmp(4, 4));

  clsFolderStatus record;
  clsModelStatus model;
  model.strName = "M.DML";
  model.colStandardBitmaps = {clsBMPStatus{bmpInvalid, "tail.bmp", ""}};
  record.colModels = {model};
  SectionFacts facts;
  finder.FindFacts(record, model_folder, nullptr, false, RecordPart(), facts);
  ASSERT_NE(FactsOf(facts, 0, false, 0), nullptr);
  EXPECT_EQ(FactsOf(facts, 0, false, 0)->reason, kTailReason);
}

TEST(FactFinder, FileRunsFindEachModelsFolder) {
  TempFolder folder;
  folder.Write("x/wing.png", "\x89PNG\r\n\x1a\n"s);
  const std::string model = folder.Write("x/M.DML", Model({"wing.bmp"}));
  FakeSurface surface;
  FactsSink sink;
  const VolumeLists lists;
  PosixFileSystem fs;
  CheckContext context(lists, fs, surface, surface);
  FactFinder finder(context);
  ReportWriter report(surface, surface, {&sink});
  ProcessFiles({model}, context, report, &finder);
  ASSERT_EQ(sink.bitmaps.count("M.DML/wing.bmp"), 1u);
  ASSERT_EQ(sink.bitmaps["M.DML/wing.bmp"].leads.size(), 1u);
  EXPECT_EQ(sink.bitmaps["M.DML/wing.bmp"].leads[0].path, folder.prefix() + "x/wing.png");
  // A file run checks no folder: it has no orphans to tell.
  EXPECT_TRUE(sink.orphans["Selected Files:"].empty());
}

// The real disk, counting the listings made beside the walk's own.
class ListingsCounted final : public PassThroughFileSystem {
 public:
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) override {
    ++listings;
    return PassThroughFileSystem::ListFolder(path);
  }

  size_t listings = 0;
};

// Sibling folders, each with a model missing a bitmap and a subfolder with
// another: the walk goes down into each and back up, and the siblings are
// listed for leads once in the run, not again after every step back up.
TEST(FactFinder, SiblingFoldersAreListedOncePerRun) {
  constexpr int kSiblings = 60;
  TempFolder folder;
  for (int i = 0; i < kSiblings; ++i) {
    const std::string sibling = "root/s" + std::to_string(100 + i) + "/";
    folder.Write(sibling + "MODL1ABC.DML", Model({"gone.bmp"}));
    folder.Write(sibling + "sub/MODL1ABC.DML", Model({"gone.bmp"}));
  }
  ListingsCounted fs;
  FakeSurface surface;
  const VolumeLists lists{",,", ",,"};
  CheckContext context(lists, fs, surface, surface);
  FactFinder finder(context);
  FactsSink sink;
  ReportWriter report(surface, surface, {&sink});
  ProcessFolder(folder.prefix() + "root", true, context, report, &finder);
  ASSERT_EQ(sink.bitmaps.size(), 1u);  // kept by model and name, which every model shares
  // Each of the tree's folders listed at most twice: by the walk, and once
  // for leads.
  EXPECT_LE(fs.listings, size_t{2 * (2 * kSiblings + 1)});
}

// A listed name that holds a comma is never a near miss.
TEST(FactFinder, ListedNamesWithoutCommasAreIndexed) {
  const VolumeLists lists{",,a.bmp,,x,y.bmp,,", ",,,b.bmp,,,"};
  NearMissIndex index;
  IndexListedNames(lists, index);
  const auto a = index.Find("a.bmp", 0);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].source, 0);
  const auto b = index.Find("b.bmp", 0);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].source, 1);
  EXPECT_TRUE(index.Find("x,y.bmp", 0).empty());
}

TEST(WalkedBitmaps, FindsEveryFolderOfANameWithCaseIgnored) {
  WalkedBitmaps walked;
  // Enough names to make the table grow more than once.
  for (int f = 0; f < 40; ++f) {
    FolderListing listing;
    for (int n = 0; n < 100; ++n) {
      const std::string name = "t" + std::to_string(n) + (f % 2 == 0 ? ".bmp" : ".BMP");
      listing.entries.push_back({name, modUtils::AsciiUpper(name)});
    }
    listing.entries.push_back({"model.dml", "MODEL.DML"});
    walked.AddFolder("f" + std::to_string(f) + "/", listing);
  }
  const auto found = walked.Find("T7.bmp");
  ASSERT_EQ(found.size(), 40u);
  EXPECT_EQ(found.front().folder, "f39/");  // latest first
  EXPECT_EQ(found.front().name, "t7.BMP");
  EXPECT_TRUE(walked.Find("model.dml").empty());
  EXPECT_TRUE(walked.Find("t100.bmp").empty());
}

}  // namespace
