// What the benchmarks share: a window surface that keeps the report, and
// check records of a given report size.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "check_records.h"
#include "window_surface.h"

// Both report options ticked; the document is kept, the rest ignored.
class BenchSurface final : public WindowSurface {
 public:
  void SetStatus(std::string_view) override {}
  void ClearStatus() override {}
  void ClearReport() override { rtf.clear(); }
  void SetReportRtf(std::string document) override { rtf = std::move(document); }
  std::string ReportText() const override { return {}; }
  const std::string& ReportRtf() const override { return rtf; }
  int16_t AllBmpsValue() const override { return 1; }
  int16_t MappedDefaultsValue() const override { return 1; }
  std::string FileListPath() const override { return {}; }
  void ShowMessage(std::string_view, bool) override {}

  std::string rtf;
};

// Folder records whose report has at least `lines` lines (within one
// model's worth): 50 models a folder, each with two mapped and ten other
// bitmaps of every status, now and then a name that needs an escape.
std::vector<clsFolderStatus> MakeRecords(int64_t lines);

// The RTF document those records give.
std::string MakeReport(int64_t lines);

// The number of report lines in a document ("\par" words).
size_t CountLines(std::string_view rtf);
