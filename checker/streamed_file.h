// A report file written as the report streams, through DurableFile (saving
// that never harms: the target changes only on Commit), its writes run on a
// thread of their own a few chunks behind, so the run goes on while the
// system copies and stores the bytes. Memory holds a few chunks at most.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/worker.h"
#include "report/report_file.h"
#include "report/report_sink.h"

class StreamedFile final : public ReportOutput {
 public:
  explicit StreamedFile(std::string path) : path_(std::move(path)) {}
  // Without a Commit, the target is left as it was.
  ~StreamedFile() override;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  // Prepares the target; false with the system's reason in `error`.
  bool Open(std::string& error);
  // Collects bytes; a full chunk goes to the writing thread, which the
  // caller waits for only when it is several chunks behind.
  bool Write(std::string_view bytes) override;
  // Writes what is left and makes sure it is stored, short of putting the
  // file in place; false, with the reason in `error`, when it could not be.
  bool Finish(std::string& error);
  // Puts the whole file in place (finishing it first if need be); false,
  // with the reason in `error`, when it could not be.
  bool Commit(std::string& error);

 private:
  static constexpr size_t kChunk = size_t{1} << 20;
  static constexpr size_t kChunksAhead = 4;

  void Run();
  void Hand(bool last);
  void Stop();

  std::string path_;
  DurableFile file_;  // the writing thread's alone between Open and Commit
  std::string chunk_;

  std::mutex mutex_;
  std::condition_variable wake_writer_;
  std::condition_variable wake_caller_;
  std::deque<std::string> queue_;
  bool closing_ = false;
  bool failed_ = false;  // a write failed; Finish gives the reason
  bool finished_ = false;
  bool writes_here_ = false;  // the thread could not start: writes are the caller's
  Worker writer_;
};
