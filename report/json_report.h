// The whole run as one JSON document, streamed a section at a time: every
// record whatever the report options, the facts beside them, the counts.
// The form is docs/brindleck-report-v1.schema.json; its field names are
// fixed for version 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model_check/run_roles.h"
#include "report/finding_codes.h"
#include "report/report_lines.h"
#include "report/report_sink.h"

inline constexpr int kJsonReportVersion = 1;

// Appends `text` (UTF-8) as a JSON string, quotes included: quote,
// backslash and control characters escaped, everything else as it is.
void AppendJsonString(std::string& out, std::string_view text);

// Appends "key": "text" for a name read as the report reads it (a bitmap
// name as Windows-1252, a file name as UTF-8, any byte that is not UTF-8 as
// Windows-1252), and, when that text is not the name's own bytes,
// "key_bytes_hex": the bytes in hex, so that no name is lost.
void AppendJsonName(std::string& out, std::string_view key, std::string_view name, NameKind kind);

// What the document says of the run beyond its records: the tool, what was
// checked, the gate, and the model paths given that could not be read.
struct JsonRunInfo {
  std::string tool_version;
  std::string_view mode = "files";  // "files", "folder" or "tree"
  std::string folder;               // "folder" and "tree": the folder given
  std::vector<std::string> files;   // "files": the paths given
  FindingGate gate;
};

class JsonReport final : public ReportSink {
 public:
  // The options are read when the run begins, for the "options" object.
  JsonReport(ReportOutput& output, ReportOptions options, JsonRunInfo info = {})
      : output_(output), options_(options), info_(std::move(info)) {}

  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void SummariseReport(const RunSummary& summary) override;
  void FinaliseReport(const ReportLine* closing_line) override;
  bool WantsFacts() const override { return true; }

 private:
  void AppendModel(const ReportSection& section, size_t index);
  void AppendFindings(std::string& out, const LineFindings& findings) const;

  ReportOutput& output_;
  const ReportOptions options_;
  const JsonRunInfo info_;
  std::string buffer_;
  std::vector<std::string> fragments_;  // each of a section's facts as written
  bool first_section_ = true;
  // Of the section whose parts are being written.
  bool section_ok_ = true;
  size_t models_written_ = 0;
  RunSummary summary_;
  // The model files that could not be read: their paths and why.
  std::vector<std::pair<std::string, std::string>> unreadable_;
};
