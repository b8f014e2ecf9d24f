// A report file written as the report streams: into a new file beside the
// target, renamed over it once whole, so memory does not grow with the
// report and a failed run leaves any older file as it was. A target that is
// a device or a pipe holds no file to replace and is written directly.
//
// The writes themselves run on a thread of their own, a few chunks behind,
// so the run goes on while the system copies and stores the bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "report/report_sink.h"

class StreamedFile final : public ReportOutput {
 public:
  explicit StreamedFile(std::string path) : path_(std::move(path)) {}
  // Removes the new file when it was never committed.
  ~StreamedFile() override;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  // Creates the new file; false with the system's reason in `error`.
  bool Open(std::string& error);
  // Collects bytes; a full chunk goes to the writing thread, which the
  // caller waits for only when it is several chunks behind.
  bool Write(std::string_view bytes) override;
  // Writes what is left, flushes the file to the disk and puts it in the
  // target's place (an existing file's permissions kept); false with the
  // reason in `error`.
  bool Commit(std::string& error);

 private:
  static constexpr size_t kChunk = size_t{1} << 20;
  static constexpr size_t kChunksAhead = 4;

  void Run();
  void Hand(bool last);
  void Discard();

  std::string path_;
  std::string temp_path_;  // empty when the target is written directly
  int fd_ = -1;
  int mode_ = -1;  // the replaced file's permissions, or -1 for a new file
  std::string chunk_;

  std::mutex mutex_;
  std::condition_variable wake_writer_;
  std::condition_variable wake_caller_;
  std::deque<std::string> queue_;
  bool closing_ = false;
  int error_ = 0;  // the first write's errno, once one failed
  std::thread writer_;
};
