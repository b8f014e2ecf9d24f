// A stream the checker's report is written to as it goes.
#pragma once

#include <cstdio>
#include <string_view>

#include "model_check/run_roles.h"
#include "report/report_sink.h"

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
