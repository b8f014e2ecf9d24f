// The headless checker's window surface: the status line goes to a terminal
// on standard error, the options come from the command line, the report is
// kept as its RTF document.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "window_surface.h"

class TerminalSurface final : public WindowSurface {
 public:
  // `show_status`: whether standard error is a terminal to show it on.
  TerminalSurface(bool show_status, int16_t all_bmps, int16_t mapped_defaults, std::string file_list_path);
  ~TerminalSurface() override;

  void SetStatus(std::string_view text) override;
  void ClearStatus() override;
  void ClearReport() override { rtf_.clear(); }
  void SetReportRtf(std::string rtf) override { rtf_ = std::move(rtf); }
  std::string ReportText() const override;
  const std::string& ReportRtf() const override { return rtf_; }
  int16_t AllBmpsValue() const override { return all_bmps_; }
  int16_t MappedDefaultsValue() const override { return mapped_defaults_; }
  std::string FileListPath() const override { return file_list_path_; }
  void ShowMessage(std::string_view text, bool exclamation) override;

 private:
  bool show_status_;
  int16_t all_bmps_;
  int16_t mapped_defaults_;
  std::string file_list_path_;
  std::string rtf_;
  bool status_shown_ = false;
  std::chrono::steady_clock::time_point last_status_{};
};
