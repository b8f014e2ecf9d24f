// The findings as GitHub Actions workflow commands, one line each
// ("::error file=MODEL,title=CODE::message"): errors first, then warnings,
// then notices, each in the report's order (so grouped by model), at most
// a number per severity, then one notice telling how many more there are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/finding_codes.h"
#include "report/report_sink.h"

// GitHub's escaping of a workflow command's message: "%", CR and LF.
std::string GithubMessageEscape(std::string_view text);
// And of a property's value: those and ":" and ",".
std::string GithubPropertyEscape(std::string_view text);

class GithubAnnotations final : public ReportSink {
 public:
  // GitHub shows at most 10 annotations of each severity of a step.
  static constexpr int64_t kDefaultMostPerSeverity = 10;

  // `most`: annotations per severity, notices one fewer, to leave room for
  // the closing one. `working_folder` (no trailing "/"): model paths below
  // it are given relative to it. `full_report`: where the whole report is,
  // for the closing notice ("report.json"); empty for none.
  GithubAnnotations(ReportOutput& output, FindingGate gate, int64_t most, std::string working_folder,
                    std::string full_report)
      : output_(output), gate_(gate), most_(most), working_folder_(std::move(working_folder)),
        full_report_(std::move(full_report)) {}

  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* closing_line) override;
  bool WantsFacts() const override { return true; }


 private:
  void Add(Severity severity, FindingCode code, std::string_view file, std::string message);

  ReportOutput& output_;
  const FindingGate gate_;
  const int64_t most_;
  const std::string working_folder_;
  const std::string full_report_;
  // The lines kept of each severity, by Severity, and how many were left out.
  std::array<std::vector<std::string>, 3> kept_;
  std::array<int64_t, 3> left_out_ = {};
};
