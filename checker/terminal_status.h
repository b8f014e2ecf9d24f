// The checker's status line: it goes to a terminal on standard error,
// rewritten in place.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model_check/run_roles.h"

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
