// The counts of a run, taken from its records as they are reported.
#pragma once

#include <cstdint>
#include <string>

#include "model_check/check_records.h"

struct BitmapCounts {
  int64_t ok = 0;  // a valid BMP beside the model
  int64_t invalid = 0;
  int64_t in_rb_vol = 0;
  int64_t in_3dpatch_vol = 0;
  int64_t missing = 0;
  int64_t phoenix = 0;
  // Mapped bitmaps that were not examined ("Report Default Mapped Bmps"
  // unticked) are in none of the counts above.
  int64_t not_examined = 0;
};

struct RunSummary {
  int64_t sections = 0;            // folder records (or the one file run's)
  int64_t folders = 0;             // folders a folder run walked, unreadable ones included
  int64_t unreadable_folders = 0;  // folders that could not be read
  int64_t models = 0;              // model files checked
  int64_t unreadable_models = 0;   // model files that could not be read
  int64_t dts_files = 0;           // DTS files of the folders checked, paired or not
  int64_t unpaired_models = 0;     // models without their DTS file
  int64_t unpaired_dts = 0;        // DTS files without their model
  BitmapCounts bitmaps;

  // Adds the counts of one folder record; `mapped_examined` tells whether
  // its mapped bitmaps were examined, `paired` whether its models were
  // paired with DTS files (a folder run's are, a file run's are not).
  // A record that continues a folder's section (not its first part) adds
  // no section.
  void Add(const clsFolderStatus& folder, bool mapped_examined, bool paired = true, bool new_section = true);
};

// "12 models; bitmaps: 3 missing, 1 invalid; 2 unpaired files": what a
// person wants to know after a run, leaving out what is zero.
std::string SummaryLine(const RunSummary& summary);

// Every count as a few lines of text, each ending in a line break.
std::string SummaryText(const RunSummary& summary);
