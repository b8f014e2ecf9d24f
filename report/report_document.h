// The report as one RTF document, collected as fragments and handed whole to
// the report box at the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/report_sink.h"
#include "report/rtf_report.h"

// txtReport: where the finished document goes.
class ReportView {
 public:
  virtual ~ReportView() = default;
  // Emptied when a run begins.
  virtual void ClearReport() = 0;
  // Its whole content replaced by an RTF document.
  virtual void SetReportRtf(std::string rtf) = 0;
};

class ReportDocument final : public ReportSink {
 public:
  explicit ReportDocument(ReportView& view) : view_(view) {}

  // Opens a new document and empties the report box.
  void InitialiseReport() override;
  // Appends one fragment, empty or not.
  void AddReportPart(std::string part);
  // Appends a section's lines; each bitmap's lines end a fragment, and the
  // rest of the section is one more fragment, even when empty.
  void GenerateReport(const ReportSection& section) override;
  // Adds the closing line, joins the document, closes it with "}" and hands
  // it to the report box.
  void FinaliseReport(const ReportLine* closing_line) override;
  // Drops the fragments; the report box stays empty.
  void AbandonReport() override;

  std::vector<std::string> strReportParts;
  int32_t lngPartCount = 0;

 private:
  ReportView& view_;
};
