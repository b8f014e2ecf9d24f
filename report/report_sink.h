// Where the lines of a report go. A run feeds every sink the same lines, in
// order; no sink reads another's output.
#pragma once

#include <string>
#include <string_view>

#include "report/report_lines.h"
#include "report/run_summary.h"

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // A run begins.
  virtual void InitialiseReport() = 0;
  // The lines of one folder's section, possibly none.
  virtual void GenerateReport(const ReportSection& section) = 0;
  // The counts of the whole run, just before it ends.
  virtual void SummariseReport(const RunSummary& /*summary*/) {}
  // The run ends, with its closing line if it has one.
  virtual void FinaliseReport(const ReportLine* closing_line) = 0;
  // The run was called off before its end: nothing more comes, and what the
  // sink holds of it is dropped. A sink that has written out parts leaves
  // them to its owner.
  virtual void AbandonReport() {}

  // Whether the sink shows facts beside the lines (reasons, leads,
  // orphans): the run gathers them only when some sink does.
  virtual bool WantsFacts() const { return false; }
};

// Where a streamed report's bytes go: a file being saved, standard output.
class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
  // False once a write has failed; later writes do nothing.
  virtual bool Write(std::string_view bytes) = 0;
};

// A report held in memory.
class StringOutput final : public ReportOutput {
 public:
  bool Write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};
