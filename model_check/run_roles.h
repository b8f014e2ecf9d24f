// What a run asks of whoever started it, as small roles: a status line, the
// report options read at the moment of use, and whether to go on. The window, the headless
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

// The settings a run reads each time it needs them.
class ReportOptions {
 public:
  virtual ~ReportOptions() = default;
  // optAllBmps ("Report All Model Info") and optMappedDefaults ("Report
  // Default Mapped Bmps"): 0 unticked, 1 ticked.
  virtual int16_t AllBmpsValue() const = 0;
  virtual int16_t MappedDefaultsValue() const = 0;
  // filDML.Path: the folder whose length is cut from section headings.
  virtual std::string FileListPath() const = 0;
};

// Whether the run has been called off. Asked before each model and each
// folder; once it answers true the run stops there and shows no report.
class RunCancel {
 public:
  virtual ~RunCancel() = default;
  virtual bool CancelRequested() = 0;
};
