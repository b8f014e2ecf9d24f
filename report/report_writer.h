// The report of one run: each folder record becomes the lines of its
// section, which every sink receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model_check/bitmap_facts.h"
#include "model_check/check_records.h"
#include "model_check/run_roles.h"
#include "report/report_lines.h"
#include "report/report_sink.h"
#include "report/run_summary.h"

// Where a section's record was checked.
struct SectionPlace {
  // A folder run: the folder, ending in "/". Empty for a file run.
  std::string folder;
  // A file run: each model's path as checked, in the record's order.
  const std::vector<std::string>* model_paths = nullptr;
  // A folder run: the name on disk of each of the record's models.
  const std::vector<std::string>* model_files = nullptr;
  // Which part of its folder the record is.
  RecordPart part;
  // The facts of the record, found beside it on the check side, when the
  // run's sinks show them; nullptr otherwise.
  const SectionFacts* facts = nullptr;
};

class ReportWriter {
 public:
  ReportWriter(ReportOptions options, StatusLine& status, std::vector<ReportSink*> sinks)
      : options_(options), status_(status), sinks_(std::move(sinks)) {}

  // Whether some sink shows facts beside the lines: only then are they
  // found for the records.
  bool WantsFacts() const;

  // A new report in every sink.
  void InitialiseReport();
  // The section of one folder record, or the next part of it, with its facts
  // when `place` brings them; the record is released afterwards.
  void GenerateReport(clsFolderStatus aFolder, const SectionPlace& place = {});
  // The section of a folder that could not be read.
  void ReportUnreadableFolder(std::string_view heading, std::string_view folder_path = {});
  // A folder a folder run listed, after its own section: it is counted.
  void FolderWalked();
  // The closing line, then the end of the report in every sink; the status
  // line is emptied.
  void FinaliseReport();
  // A run called off: every sink drops the report, which gets no end.
  void AbandonReport();

  // True while no section had problems.
  bool blnAllClean = true;
  // Whether any section was written: a run without one closes with "No
  // DE3D Model Files found".
  bool AnySection() const { return any_section_; }

  // The counts of the run so far.
  const RunSummary& summary() const { return summary_; }

 private:
  void Hand(const ReportSection& section);
  void StartSection();

  const ReportOptions options_;
  StatusLine& status_;
  std::vector<ReportSink*> sinks_;
  bool any_section_ = false;
  RunSummary summary_;
  ReportSection section_;  // reused, so a run allocates its lines once
  SectionProgress progress_;  // of the folder whose parts are being written
};
