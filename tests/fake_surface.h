// The roles a run is handed, recorded for tests, benchmarks and fuzz
// targets: the status line, the report options and the report view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_check/run_roles.h"
#include "report/report_document.h"
#include "report/report_writer.h"
#include "report/rtf_reader.h"

class FakeSurface final : public StatusLine, public ReportOptions, public ReportView {
 public:
  void SetStatus(std::string_view text) override {
    status = text;
    if (keep_status_history) status_history.emplace_back(text);
  }
  void ClearStatus() override { status.clear(); }
  int16_t AllBmpsValue() const override { return all_bmps; }
  int16_t MappedDefaultsValue() const override { return mapped_defaults; }
  std::string FileListPath() const override { return file_list_path; }
  void ClearReport() override {
    report_rtf.clear();
    ++report_clears;
  }
  void SetReportRtf(std::string rtf) override { report_rtf = std::move(rtf); }
  // The text the report box would show.
  std::string ReportText() const { return ReadRtf(report_rtf).PlainText(); }

  int16_t all_bmps = 1;
  int16_t mapped_defaults = 0;
  std::string file_list_path;
  std::string status;
  bool keep_status_history = true;
  std::vector<std::string> status_history;
  std::string report_rtf;
  int report_clears = 0;
};

// A run's whole report path for tests: the roles, the RTF document and the
// writer that feeds it.
struct FakeRun {
  FakeSurface surface;
  ReportDocument document{surface};
  ReportWriter report{surface, surface, {&document}};
};
