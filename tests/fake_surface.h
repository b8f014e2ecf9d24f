// The roles a run is handed, recorded for tests, benchmarks and fuzz
// targets: the status line and the report view, with the report options a
// run is started with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_check/run_roles.h"
#include "report/report_writer.h"
#include "report/rtf_report.h"
#include "tests/rtf_reader/rtf_reader.h"

// Where a whole RTF document goes at the end of a run.
class ReportView {
 public:
  virtual ~ReportView() = default;
  // Emptied when a run begins, and when it is called off.
  virtual void ClearReport() = 0;
  // Its whole content replaced by an RTF document.
  virtual void SetReportRtf(std::string rtf) = 0;
};

class FakeSurface final : public StatusLine, public ReportView {
 public:
  void SetStatus(std::string_view text) override {
    status = text;
    if (keep_status_history) status_history.emplace_back(text);
  }
  void ClearStatus() override { status.clear(); }
  // The report options as a run takes them when it starts.
  ReportOptions options() const { return {.all_bmps = all_bmps != 0, .mapped_defaults = mapped_defaults != 0}; }
  operator ReportOptions() const { return options(); }  // NOLINT: a surface gives its options
  void ClearReport() override {
    report_rtf.clear();
    ++report_clears;
  }
  void SetReportRtf(std::string rtf) override { report_rtf = std::move(rtf); }
  // The text the report box would show.
  std::string ReportText() const { return ReadRtf(report_rtf).PlainText(); }

  int16_t all_bmps = 1;
  int16_t mapped_defaults = 0;
  std::string status;
  bool keep_status_history = true;
  std::vector<std::string> status_history;
  std::string report_rtf;
  int report_clears = 0;
};

// The RTF report of a run, as `brindleck-check -o` writes it, handed whole
// to a view at its end: the view is emptied as a run begins and when it is
// called off.
class RtfDocument final : public ReportSink {
 public:
  explicit RtfDocument(ReportView& view) : view_(view) {}
  void InitialiseReport() override {
    written_.text.clear();
    view_.ClearReport();
    stream_.InitialiseReport();
  }
  void GenerateReport(const ReportSection& section) override { stream_.GenerateReport(section); }
  void FinaliseReport(const ReportLine* closing_line) override {
    stream_.FinaliseReport(closing_line);
    view_.SetReportRtf(written_.text);
  }
  void AbandonReport() override {
    written_.text.clear();
    view_.ClearReport();
  }
  // What the run has written so far, the document's header included.
  const std::string& written() const { return written_.text; }

 private:
  ReportView& view_;
  StringOutput written_;
  RtfStream stream_{written_};
};

// A run's whole report path for tests: the roles, the RTF document and the
// writer that feeds it, made with the options the surface has when it is
// first asked for.
struct FakeRun {
  FakeSurface surface;
  RtfDocument document{surface};
  ReportWriter& report() {
    if (!writer_) writer_.emplace(surface.options(), surface, std::vector<ReportSink*>{&document});
    return *writer_;
  }

 private:
  std::optional<ReportWriter> writer_;
};
