// Report options fixed for a whole run, as a program without a window takes
// them from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model_check/run_roles.h"

class RunSettings final : public ReportOptions {
 public:
  RunSettings(int16_t all_bmps, int16_t mapped_defaults, std::string file_list_path)
      : all_bmps_(all_bmps), mapped_defaults_(mapped_defaults), file_list_path_(std::move(file_list_path)) {}

  int16_t AllBmpsValue() const override { return all_bmps_; }
  int16_t MappedDefaultsValue() const override { return mapped_defaults_; }
  std::string FileListPath() const override { return file_list_path_; }

 private:
  int16_t all_bmps_;
  int16_t mapped_defaults_;
  std::string file_list_path_;
};
