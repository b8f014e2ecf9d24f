// The report of one run: each folder record becomes the lines of its
// section, which every sink receives.
#pragma once

#include <string_view>
#include <vector>

#include "model_check/check_records.h"
#include "model_check/run_roles.h"
#include "report/report_lines.h"
#include "report/report_sink.h"
#include "report/run_summary.h"

class ReportWriter {
 public:
  ReportWriter(const ReportOptions& options, StatusLine& status, std::vector<ReportSink*> sinks)
      : options_(options), status_(status), sinks_(std::move(sinks)) {}

  // A new report in every sink.
  void InitialiseReport();
  // The section of one folder record, written as the options stand now; the
  // record is released afterwards.
  void GenerateReport(clsFolderStatus aFolder);
  // The section of a folder that could not be read.
  void ReportUnreadableFolder(std::string_view heading);
  // The closing line, then the end of the report in every sink; the status
  // line is emptied.
  void FinaliseReport();
  // A run called off: every sink drops the report, which gets no end.
  void AbandonReport();

  // True while no section had problems.
  bool blnAllClean = true;

  // The counts of the run so far.
  const RunSummary& summary() const { return summary_; }

 private:
  void Hand(const ReportSection& section);

  const ReportOptions& options_;
  StatusLine& status_;
  std::vector<ReportSink*> sinks_;
  bool any_section_ = false;
  RunSummary summary_;
  ReportSection section_;  // reused, so a run allocates its lines once
};
