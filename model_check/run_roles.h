// What a run asks of whoever started it, as small roles: a status line and
// whether to go on; and the report options it was started with. The window, the headless
// checker and the tests each provide them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// lblStatus: the line that shows what a run is doing.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Sets the text; it shows while the run holds the thread.
  virtual void SetStatus(std::string_view text) = 0;
  // Emptied at the end of a run.
  virtual void ClearStatus() = 0;
};

// The two report options of a run, read once when it starts and fixed for
// all of it: optAllBmps ("Report All Model Info") and optMappedDefaults
// ("Report Default Mapped Bmps").
struct ReportOptions {
  bool all_bmps = true;
  bool mapped_defaults = false;
  bool operator==(const ReportOptions&) const = default;
};

// Whether the run has been called off. Asked before each model and each
// folder; once it answers true the run stops there and shows no report.
class RunCancel {
 public:
  virtual ~RunCancel() = default;
  virtual bool CancelRequested() = 0;
};
