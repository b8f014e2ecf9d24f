// The lead search under hostile input: huge lists, lists whose names share
// long starts, folders of many bitmaps. Each holds a counted cost (index
// bytes, rows of the distance table made by the near-miss look-ups), never
// a time, on fixtures small enough for the sanitizer builds.
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facts/fact_finder.h"
#include "facts/near_miss.h"
#include "report/report_writer.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"

namespace {

std::string Model(const std::vector<std::string>& names) {
  std::string bytes = "DML";
  for (const std::string& name : names) bytes += '\0' + name;
  return bytes;
}

std::string Numbered(const char* format, int n) {
  char name[64];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// The leads of every missing bitmap a run shows, by bitmap name.
class LeadsSink final : public ReportSink {
 public:
  void InitialiseReport() override {}
  void GenerateReport(const ReportSection& section) override {
    if (section.facts == nullptr) return;
    for (const ReportLine& line : section.lines) {
      if (const BitmapFacts* facts = FactsOfLine(section, line)) leads[std::string(line.name)] = facts->leads;
    }
  }
  void FinaliseReport(const ReportLine*) override {}
  bool WantsFacts() const override { return true; }

  std::map<std::string, std::vector<BitmapLead>> leads;
};

// A folder run of `folder` with leads, and what the lead search cost.
struct LeadRun {
  LeadsSink sink;
  size_t steps = 0;
  size_t cut_short = 0;
  size_t index_bytes = 0;
};

void RunWithLeads(const std::string& folder, const VolumeLists& lists, LeadRun& run) {
  PassThroughFileSystem fs;
  FakeSurface surface;
  CheckContext context(lists, fs, surface, surface);
  FactFinder finder(context);
  ReportWriter report(surface, surface, {&run.sink});
  ProcessFolder(folder, false, context, report, &finder);
  run.steps = finder.NearMissSteps();
  run.cut_short = finder.NearMissesCutShort();
  run.index_bytes = finder.LeadIndexBytes();
}

// A list of many short names: the near-miss index of the lists takes 8
// bytes a name (it used to take each name under 37 strings of its start, 8
// bytes each: 2.3 GB for a 7,000,000-name list).
TEST(HostileLeads, ListIndexTakesEightBytesAName) {
  constexpr int kNames = 20000;
  std::mt19937 random(6);
  std::string list = ",,";
  for (int i = 0; i < kNames; ++i) {
    for (int c = 0; c < 8; ++c) list += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    list += ".bmp,,";
  }
  // One listed name, with one byte changed, is the missing bitmap.
  std::string missing = list.substr(2 + 14 * 777, 12);
  missing[3] = missing[3] == 'q' ? 'r' : 'q';
  TempFolder folder;
  folder.Write("m/MODEL.DML", Model({missing}));
  LeadRun run;
  RunWithLeads(folder.prefix() + "m", VolumeLists{list, ",,"}, run);

  EXPECT_LE(run.index_bytes, size_t{8} * kNames + (size_t{64} << 10));
  const auto& leads = run.sink.leads[missing];
  ASSERT_FALSE(leads.empty());
  EXPECT_EQ(leads[0].path, list.substr(2 + 14 * 777, 12));
  EXPECT_EQ(leads[0].edits, 1);
}

// Past its budget the index takes no more names: a look-up finds near
// misses among the names it holds, and none of the names left out.
TEST(HostileLeads, ListIndexStopsAtItsBudget) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += Numbered("n%05d.bmp,,", i);
  NearMissIndex index(1000 * sizeof(uint64_t));
  index.AddText(text, 0);
  size_t added = 0;
  for (int i = 0; i < 5000; ++i) added += index.Add(std::string_view(text).substr(i * 12, 10), 0) ? 1 : 0;
  index.Build();
  EXPECT_EQ(added, 1000u);
  EXPECT_TRUE(index.full());
  EXPECT_LE(index.MemoryBytes(), 1000 * sizeof(uint64_t) + 64);
  const auto held = index.Find("n00500.bnp", 1);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].name, "n00500.bmp");
  EXPECT_TRUE(index.Find("n04500.bnp", 1).empty());
}

// A list whose names all share their first 12 bytes: a look-up costs the
// names near the one looked up, not every name sharing its start (it used
// to compare each missing name with every listed one: 37 s for 200 names
// against a 1,000,000-name list). About the same cost as for the same names
// without their shared start.
TEST(HostileLeads, ListLookUpsCostTheSameWhateverStartTheNamesShare) {
  constexpr int kNames = 20000;
  constexpr int kMissing = 40;
  size_t steps[2] = {};
  for (const char* format : {"%07d.bmp", "texture_%07d.bmp"}) {
    std::string list = ",,";
    for (int i = 1; i <= kNames; ++i) list += Numbered(format, i) + ",,";
    std::vector<std::string> missing;
    for (int i = 0; i < kMissing; ++i) missing.push_back(Numbered(format, 1000001 + 37 * i));
    TempFolder folder;
    folder.Write("m/MODEL.DML", Model(missing));
    LeadRun run;
    RunWithLeads(folder.prefix() + "m", VolumeLists{list, ",,"}, run);
    SCOPED_TRACE(format);
    EXPECT_EQ(run.cut_short, 0u);
    // Each missing name has its three leads, the first a listed name one
    // edit away (1000038 from 0000038).
    ASSERT_EQ(run.sink.leads.size(), size_t{kMissing});
    for (const auto& [name, leads] : run.sink.leads) {
      ASSERT_EQ(leads.size(), 3u) << name;
      EXPECT_EQ(leads[0].kind, LeadKind::kNearMissListed) << name;
      EXPECT_EQ(leads[0].edits, 1) << name;
    }
    // A scan would make a row for each byte of every listed name.
    EXPECT_LT(run.steps, size_t{kMissing} * kNames) << "rows made for " << kMissing << " look-ups";
    steps[format[0] == 't' ? 1 : 0] = run.steps;
  }
  EXPECT_LE(steps[1], steps[0] + steps[0] / 2);
}

// A folder of many bitmaps and a model naming many missing ones: each
// missing name costs the folder's names near it, not a pass over the
// folder (it used to: 26 s for 5,000 names in a folder of 50,000). The
// same cost for a folder four times as large.
TEST(HostileLeads, FolderIsSearchedNotScannedForEachMissingName) {
  constexpr int kMissing = 200;
  size_t steps[2] = {};
  for (const int files : {1000, 4000}) {
    TempFolder folder;
    for (int i = 0; i < files; ++i) folder.Write(Numbered("f/bmp%05d.bmp", i), "");
    std::vector<std::string> missing;
    for (int i = 0; i < kMissing; ++i) missing.push_back(Numbered("bmp%05d.bmp", 50000 + i));
    folder.Write("f/MODEL.DML", Model(missing));
    LeadRun run;
    RunWithLeads(folder.prefix() + "f", VolumeLists{",,", ",,"}, run);
    SCOPED_TRACE(files);
    EXPECT_EQ(run.cut_short, 0u);
    // bmp50000.bmp is one edit from bmp00000.bmp, bmp10000.bmp, ...
    const auto& leads = run.sink.leads["bmp50000.bmp"];
    ASSERT_EQ(leads.size(), 3u);
    EXPECT_EQ(leads[0].kind, LeadKind::kNearMissFile);
    EXPECT_EQ(leads[0].edits, 1);
    steps[files == 1000 ? 0 : 1] = run.steps;
    // A scan would make a row for each byte of every file's name.
    EXPECT_LT(run.steps, size_t{kMissing} * files) << "rows made for " << kMissing << " look-ups";
  }
  // Four times the files, under twice the rows: more of them are near.
  EXPECT_LE(steps[1], 2 * steps[0]);
}

// One name listed a quarter of a million times: a look-up of every near
// miss stops at its budget of rows, with the names it found.
TEST(HostileLeads, ALookUpStopsAtItsBudget) {
  constexpr size_t kCopies = NearMissIndex::kLookUpSteps + 1000;
  std::string text;
  for (size_t i = 0; i < kCopies; ++i) text += "same.bmp,,";
  NearMissIndex index;
  index.AddText(text, 0);
  for (size_t i = 0; i < kCopies; ++i) index.Add(std::string_view(text).substr(i * 10, 8), 0);
  index.Build();
  const auto all = index.Find("SAME.BMP", 2);
  EXPECT_EQ(index.cut_short(), 1u);
  EXPECT_LE(index.steps(), NearMissIndex::kLookUpSteps);
  ASSERT_FALSE(all.empty());
  EXPECT_LT(all.size(), kCopies);
  EXPECT_EQ(all[0].name, "same.bmp");
  // The closest few, as leads ask for them, at once.
  const size_t steps = index.steps();
  const auto few = index.Find("SAME.BMP", 2, 4);
  EXPECT_EQ(few.size(), 4u);
  EXPECT_LE(index.steps() - steps, 100u);
}

}  // namespace
