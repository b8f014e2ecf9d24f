// Reading model files ahead of the check, on a thread of its own, while the
// check's own thread resolves the bitmaps of the models already read and
// writes the report. Only the names travel between the threads; everything
// else of a run stays on the thread that runs it, so the report is the same
// with or without a read-ahead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model_check/model_scan.h"
#include "platform/worker.h"

class FileSystem;

class ModelReadAhead {
 public:
  // `fs` is used from the read-ahead's thread as well, so it must allow
  // that (PosixFileSystem keeps no state). At most `depth` files are read
  // before the check takes them.
  // `limit`, when given, is passed to every scan.
  // Where its thread cannot start nothing is read ahead: Take answers
  // nullopt and the check reads each file itself, to the same report.
  explicit ModelReadAhead(FileSystem& fs, size_t depth = 128, NameLimit* limit = nullptr);
  ~ModelReadAhead();
  ModelReadAhead(const ModelReadAhead&) = delete;
  ModelReadAhead& operator=(const ModelReadAhead&) = delete;

  // The model files the check takes next, in the order it takes them.
  void Expect(const std::vector<std::string>& paths);

  // What ScanModel gives for `path`, when it is the next expected file;
  // nullopt when it is not, and the files still expected are dropped.
  std::optional<ScannedModel> Take(const std::string& path);

 private:
  struct Slot {
    std::string path;
    std::optional<ScannedModel> names;
  };

  void Run();

  // The two threads meet once per batch of files rather than once per file:
  // when both share one processor, every wake is a switch, and every lock
  // the other holds a wait. The reader takes up to kReadBatch files at once
  // and hands their names over together; the check takes every file ready at
  // once into a queue of its own. Once the reader is `depth_` files ahead it
  // waits until the check has taken half of them; a check that finds the
  // next file not yet read waits until a few are. The names read and not
  // yet taken are held to about kBytesAhead, so that models dense with
  // names are not held by the dozen; a check waiting for the next file
  // takes it at once when the reader has stopped for that reason.
  bool ReaderMayGo() const;
  bool TakerMayGo() const;
  // Drops everything expected, here and on the reader's side.
  void DropAll();
  static constexpr size_t kTakeBatch = 16;
  static constexpr size_t kReadBatch = 16;
  static constexpr size_t kBytesAhead = size_t{8} << 20;

  FileSystem& fs_;
  const size_t depth_;
  NameLimit* const limit_;
  std::deque<Slot> taken_;    // the check's own: ready names, taken ahead of slots_
  std::mutex mutex_;
  std::condition_variable reader_wake_;
  std::condition_variable taker_wake_;
  std::deque<Slot> slots_;    // in the order they are taken
  size_t read_count_ = 0;     // the first slots, whose names are ready or being read
  size_t ready_count_ = 0;    // the first slots, whose names are ready
  uint64_t generation_ = 0;   // counts the drops, so a late result is thrown away
  bool reader_full_ = false;  // the reader reached `depth_` and waits for room
  bool reader_waiting_ = false;
  bool taker_waiting_ = false;
  bool stopping_ = false;
  // The bytes of the names read and not yet taken, in slots_ and taken_.
  std::atomic<size_t> bytes_ahead_ = 0;
  Worker worker_;  // last: starts once everything above is set; none when it could not
};
