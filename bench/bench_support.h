// What the benchmarks share: the roles a run is handed, and
// check records of a given report size.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "report/shown_report.h"
#include "model_check/check_records.h"
#include "tests/fake_surface.h"

// The roles a benchmark hands a run: both report options ticked, the status
// shown but not kept.
inline void ForBenchmarks(FakeSurface& surface) {
  surface.mapped_defaults = 1;
  surface.keep_status_history = false;
}

// Folder records whose report has at least `lines` lines (within one
// model's worth): 50 models a folder, each with two mapped and ten other
// bitmaps of every status, now and then a name that needs an escape.
std::vector<clsFolderStatus> MakeRecords(int64_t lines);

// The RTF document those records give.
std::string MakeReport(int64_t lines);
// The same report as the window's sink keeps it.
ShownReport MakeShownReport(int64_t lines);

// The number of report lines in a document ("\par" words).
size_t CountLines(std::string_view rtf);
