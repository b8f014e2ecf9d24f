// Output held back while it is small: a run that fails early shows nothing
// of its report, and a large one keeps no more than the limit in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/report_sink.h"

// Holds what is written while it is small, then passes everything on as it
// comes.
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
