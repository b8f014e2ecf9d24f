/*
 * Builds the RTF report as a list of text fragments: InitialiseReport starts the list with the
 * header, GenerateReport and FinaliseReport add fragments, and FinaliseReport joins them with the
 * end text and gives the whole document to the view. lngPartCount counts the fragments alongside
 * the list.
 */
#include "report/report_document.h"

#include <cstddef>
#include <utility>

void ReportDocument::InitialiseReport() {
  lngPartCount = 0;
  view_.ClearReport();
  // Replacing the list drops any fragments left from an earlier run.
  strReportParts.assign(1, std::string(kReportHeader));
  lngPartCount = 1;
}

void ReportDocument::AddReportPart(std::string part) {
  strReportParts.push_back(std::move(part));
  ++lngPartCount;
}

void ReportDocument::GenerateReport(const ReportSection& section) {
  std::string pending;
  for (const ReportLine& line : section.lines) {
    AppendRtfLine(pending, line);
    if (line.ends_fragment) {
      AddReportPart(std::move(pending));
      pending.clear();
    }
  }
  // The rest of the section goes out even when empty, so each section adds at least one fragment.
  AddReportPart(std::move(pending));
}

void ReportDocument::FinaliseReport(const ReportLine* closing_line) {
  if (closing_line != nullptr) {
    std::string line;
    AppendRtfLine(line, *closing_line);
    AddReportPart(std::move(line));
  }
  // The total size is summed first so that joining takes one allocation.
  size_t size = kReportEnd.size();
  for (const std::string& part : strReportParts) size += part.size();
  std::string document;
  document.reserve(size);
  for (const std::string& part : strReportParts) document += part;
  document += kReportEnd;
  view_.SetReportRtf(std::move(document));
}

void ReportDocument::AbandonReport() {
  strReportParts = {};
  lngPartCount = 0;
  view_.ClearReport();
}
