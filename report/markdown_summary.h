// The run as a Markdown job summary: the count of each finding code, the
// first problems (errors and warnings) as a table, and how many more there
// are. Its size has a bound whatever the tree (a fixed number of rows, each
// cell cut to a fixed length), as a CI job summary has a size limit.
// Findings of ignored codes are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/finding_codes.h"
#include "report/report_sink.h"

// A table cell: `text` (a name's visible form) cut after `most_bytes` bytes
// at a character's end ("…" marks the cut), then every ASCII punctuation
// character backslash-escaped, so that no name can close the cell, start
// markup or a link.
std::string MarkdownCell(std::string_view text, size_t most_bytes);

class MarkdownSummary final : public ReportSink {
 public:
  static constexpr size_t kMostRows = 100;
  static constexpr size_t kMostCellBytes = 256;

  // `full_report`: where the whole report is, for the closing line; empty
  // for none.
  MarkdownSummary(ReportOutput& output, FindingGate gate, std::string full_report)
      : output_(output), gate_(gate), full_report_(std::move(full_report)) {}

  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* closing_line) override;
  void AbandonReport() override { rows_.clear(); }
  bool WantsFacts() const override { return true; }


 private:
  void Add(FindingCode code, std::string_view file, std::string_view message);

  ReportOutput& output_;
  const FindingGate gate_;
  const std::string full_report_;
  FindingCounts counts_ = {};
  std::string rows_;         // the table's rows so far
  size_t rows_kept_ = 0;
  int64_t rows_left_out_ = 0;
};
