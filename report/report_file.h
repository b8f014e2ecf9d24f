// A report written into its file as the run goes, so that saving never
// harms (platform/durable_file.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/durable_file.h"
#include "report/held_output.h"
#include "report/report_sink.h"

// A report streamed into a DurableFile as it is written. The first bytes are
// held until they pass `hold_limit`, so that a small report opens its target
// only on Commit, as a one-shot save does (a pipe is not waited on during the
// run, and a run that ends without a Commit leaves even a device untouched);
// a larger one is written on as it comes and never held whole.
class ReportFileOutput final : public ReportOutput {
 public:
  // How much of a report is held before its file is opened.
  static constexpr size_t kHoldLimit = size_t{4} << 20;

  explicit ReportFileOutput(std::string path, size_t hold_limit = kHoldLimit,
                            DurableSteps& steps = DurableSteps::System())
      : target_(std::move(path), steps), held_(target_, hold_limit) {}

  // False once opening or writing has failed; Commit gives the reason.
  bool Write(std::string_view bytes) override { return held_.Write(bytes); }
  // Writes what is held and makes sure it is stored, short of putting it in
  // place (DurableFile::Finish).
  bool Finish(std::string& error);
  // Puts the whole report in place; false, with the reason in `error`, when
  // it could not be.
  bool Commit(std::string& error);

 private:
  // The report file, opened when the first bytes reach it.
  class Target final : public ReportOutput {
   public:
    Target(std::string path, DurableSteps& steps) : path_(std::move(path)), file_(steps) {}
    bool Write(std::string_view bytes) override;
    // Opens the file unless that was tried; false when it could not be.
    bool Open();
    bool Finish(std::string& error);
    bool Commit(std::string& error);

   private:
    std::string path_;
    DurableFile file_;
    bool opened_ = false;
    std::string error_;  // why opening failed
  };

  Target target_;
  HeldOutput held_;
};
