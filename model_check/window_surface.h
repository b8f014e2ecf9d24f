// The few pieces of the window that checks and reports touch. The window,
// the headless checker and the tests each provide one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;

  // lblStatus: set the text and repaint at once, so it shows while a run
  // holds the thread.
  virtual void SetStatus(std::string_view text) = 0;
  // lblStatus emptied at the end of a run.
  virtual void ClearStatus() = 0;

  // txtReport: emptied when a run begins.
  virtual void ClearReport() = 0;
  // txtReport: its whole content replaced by an RTF document.
  virtual void SetReportRtf(std::string rtf) = 0;
  // txtReport: the plain text it shows.
  virtual std::string ReportText() const = 0;
  // txtReport: the RTF document it was last given (empty when none).
  virtual const std::string& ReportRtf() const = 0;

  // optAllBmps ("Report All Model Info") and optMappedDefaults ("Report
  // Default Mapped Bmps"): 0 unticked, 1 ticked, read at the moment of use.
  virtual int16_t AllBmpsValue() const = 0;
  virtual int16_t MappedDefaultsValue() const = 0;

  // filDML.Path: the file list's folder.
  virtual std::string FileListPath() const = 0;

  // A message box titled "Brindleck" with an OK button.
  virtual void ShowMessage(std::string_view text, bool exclamation) = 0;
};
