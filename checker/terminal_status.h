// The checker's status line and outputs: the status goes to a terminal on
// standard error, rewritten in place; the reports go to standard output or a
// file.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "model_check/run_roles.h"
#include "report/report_sink.h"

class TerminalStatus final : public StatusLine {
 public:
  // `show`: whether standard error is a terminal to show it on.
  explicit TerminalStatus(bool show) : show_(show) {}
  ~TerminalStatus() override;
  TerminalStatus(const TerminalStatus&) = delete;
  TerminalStatus& operator=(const TerminalStatus&) = delete;

  void SetStatus(std::string_view text) override;
  void ClearStatus() override;

 private:
  bool show_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// A stream the report is written to as it goes.
class StreamOutput final : public ReportOutput {
 public:
  // `status`, when given, is cleared before each write: the stream shares
  // its terminal.
  StreamOutput(FILE* stream, StatusLine* status) : stream_(stream), status_(status) {}

  bool Write(std::string_view bytes) override;
  // Flushes what is buffered; false, with `error` set, when any write failed.
  bool Finish();
  int error() const { return error_; }

 private:
  FILE* stream_;
  StatusLine* status_;
  int error_ = 0;
};

// Holds what is written while it is small, then passes everything on as it
// comes: a run that fails early prints nothing of its report, and a large one
// keeps no more than the limit in memory.
class HeldOutput final : public ReportOutput {
 public:
  explicit HeldOutput(ReportOutput& output, size_t limit = size_t{8} << 20) : output_(output), limit_(limit) {}

  bool Write(std::string_view bytes) override;
  // Passes on what is held; later writes go straight through.
  bool Release();

 private:
  ReportOutput& output_;
  size_t limit_;
  bool released_ = false;
  std::string held_;
};
