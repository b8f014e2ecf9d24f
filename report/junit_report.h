// The run as a JUnit XML document, which CI dashboards read as test results:
// one test suite per folder section, one test case per model, one failure
// per finding that fails the run (with its code and message), every other
// finding as a property of its case, never failing; findings of ignored
// codes are left out. Names show in their visible form, then XML-escaped,
// so no byte of a name can break the document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/ci_findings.h"
#include "report/finding_codes.h"
#include "report/report_sink.h"

// XML's escaping of text and attribute values. `text` is UTF-8 without
// control characters (a name's visible form); a character XML cannot carry
// at all becomes a visible escape ("\uFFFE").
std::string XmlEscape(std::string_view text);

class JunitReport final : public ReportSink {
 public:
  JunitReport(ReportOutput& output, FindingGate gate) : output_(output), gate_(gate) {}

  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* closing_line) override;
  void AbandonReport() override { cases_.clear(); }
  // Which file a bitmap was found as.
  bool WantsFacts() const override { return true; }


 private:
  // `escaped_suite`: the suite's name, XML-escaped once for all its cases.
  void AddCase(std::string_view escaped_suite, std::string_view name, std::string_view file,
               const std::vector<CiFinding>& findings);

  ReportOutput& output_;
  const FindingGate gate_;
  // The open suite's cases and counts (of cases, and of failures as
  // elements): its counts lead it, so a folder's cases are held until its
  // last part.
  std::string cases_;
  int64_t tests_ = 0;
  int64_t failures_ = 0;
};
