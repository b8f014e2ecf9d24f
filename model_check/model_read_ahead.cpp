#include "model_check/model_read_ahead.h"

#include <algorithm>
#include <utility>

#include "model_check/model_scan.h"

ModelReadAhead::ModelReadAhead(FileSystem& fs, size_t depth, NameLimit* limit)
    : fs_(fs), depth_(depth > 1 ? depth : 2), limit_(limit), worker_([this] { Run(); }) {}

ModelReadAhead::~ModelReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  reader_wake_.notify_one();
  worker_.join();
}

void ModelReadAhead::Expect(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    for (const std::string& path : paths) slots_.push_back(Slot{path, std::nullopt});
    wake = reader_waiting_ && ReaderMayGo();
  }
  if (wake) reader_wake_.notify_one();
}

std::optional<std::vector<std::string>> ModelReadAhead::Take(const std::string& path) {
  std::unique_lock lock(mutex_);
  if (slots_.empty() || slots_.front().path != path) {
    // Not the order announced: nothing read ahead can be trusted to come next.
    slots_.clear();
    read_count_ = 0;
    ready_count_ = 0;
    reader_full_ = false;
    ++generation_;
    return std::nullopt;
  }
  if (!slots_.front().names) {
    taker_waiting_ = true;
    taker_wake_.wait(lock, [this] { return TakerMayGo(); });
    taker_waiting_ = false;
  }
  std::vector<std::string> names = std::move(*slots_.front().names);
  slots_.pop_front();
  --read_count_;
  --ready_count_;
  const bool wake = reader_waiting_ && ReaderMayGo();
  lock.unlock();
  if (wake) reader_wake_.notify_one();
  return names;
}

bool ModelReadAhead::TakerMayGo() const {
  const size_t batch = std::min({kTakeBatch, depth_ / 2, slots_.size()});
  return ready_count_ >= batch && slots_.front().names.has_value();
}

bool ModelReadAhead::ReaderMayGo() const {
  if (read_count_ >= slots_.size()) return false;
  return reader_full_ ? read_count_ <= depth_ / 2 : read_count_ < depth_;
}

void ModelReadAhead::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    reader_waiting_ = true;
    reader_wake_.wait(lock, [this] { return stopping_ || ReaderMayGo(); });
    reader_waiting_ = false;
    if (stopping_) return;
    reader_full_ = false;
    // The slot being read stays at read_count_ - 1: the check only takes
    // slots in front of it, and new ones join behind.
    const std::string path = slots_[read_count_].path;
    const uint64_t generation = generation_;
    ++read_count_;
    if (read_count_ >= depth_) reader_full_ = true;
    lock.unlock();
    std::vector<std::string> names = ScanModelFile(path, fs_, limit_);
    lock.lock();
    if (generation != generation_) continue;  // dropped while it was read
    slots_[read_count_ - 1].names = std::move(names);
    ++ready_count_;
    if (taker_waiting_ && TakerMayGo()) taker_wake_.notify_one();
  }
}
