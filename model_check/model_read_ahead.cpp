#include "model_check/model_read_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "model_check/model_scan.h"

namespace {

size_t NamesBytes(const std::vector<std::string>& names) {
  size_t bytes = names.capacity() * sizeof(std::string);
  for (const std::string& name : names) {
    if (name.capacity() > 15) bytes += name.capacity() + 1;
  }
  return bytes;
}

}  // namespace

ModelReadAhead::ModelReadAhead(FileSystem& fs, size_t depth, NameLimit* limit)
    : fs_(fs), depth_(depth > 1 ? depth : 2), limit_(limit) {
  // No thread to be had (a limit on processes, say): nothing is read ahead,
  // and the check reads each model itself.
  worker_.Start([this](const std::atomic<bool>& /*called_off*/) { Run(); });
}

ModelReadAhead::~ModelReadAhead() {
  if (!worker_.Started()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  reader_wake_.notify_one();
  worker_.Wait();
}

void ModelReadAhead::Expect(const std::vector<std::string>& paths) {
  if (paths.empty() || !worker_.Started()) return;
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    for (const std::string& path : paths) slots_.push_back(Slot{path, std::nullopt});
    wake = reader_waiting_ && ReaderMayGo();
  }
  if (wake) reader_wake_.notify_one();
}

void ModelReadAhead::DropAll() {
  taken_.clear();
  const std::lock_guard lock(mutex_);
  slots_.clear();
  read_count_ = 0;
  ready_count_ = 0;
  reader_full_ = false;
  bytes_ahead_ = 0;
  ++generation_;
}

std::optional<ScannedModel> ModelReadAhead::Take(const std::string& path) {
  if (taken_.empty()) {
    std::unique_lock lock(mutex_);
    if (slots_.empty() || slots_.front().path != path) {
      lock.unlock();
      // Not the order announced: nothing read ahead can be trusted to come next.
      DropAll();
      return std::nullopt;
    }
    if (!slots_.front().names) {
      taker_waiting_ = true;
      taker_wake_.wait(lock, [this] { return TakerMayGo(); });
      taker_waiting_ = false;
    }
    const auto ready_end = slots_.begin() + static_cast<std::ptrdiff_t>(ready_count_);
    taken_.insert(taken_.end(), std::make_move_iterator(slots_.begin()), std::make_move_iterator(ready_end));
    slots_.erase(slots_.begin(), ready_end);
    read_count_ -= ready_count_;
    ready_count_ = 0;
    const bool wake = reader_waiting_ && ReaderMayGo();
    lock.unlock();
    if (wake) reader_wake_.notify_one();
  }
  if (taken_.front().path != path) {
    DropAll();
    return std::nullopt;
  }
  ScannedModel scanned = std::move(*taken_.front().names);
  taken_.pop_front();
  const size_t bytes = NamesBytes(scanned.names);
  if (bytes_ahead_.fetch_sub(bytes) >= kBytesAhead && bytes_ahead_ < kBytesAhead) {
    // The reader may be waiting for room.
    std::unique_lock lock(mutex_);
    const bool wake = reader_waiting_ && ReaderMayGo();
    lock.unlock();
    if (wake) reader_wake_.notify_one();
  }
  return scanned;
}

bool ModelReadAhead::TakerMayGo() const {
  const size_t batch = std::min({kTakeBatch, depth_ / 2, slots_.size()});
  return (ready_count_ >= batch || bytes_ahead_ >= kBytesAhead) && slots_.front().names.has_value();
}

bool ModelReadAhead::ReaderMayGo() const {
  if (read_count_ >= slots_.size() || bytes_ahead_ >= kBytesAhead) return false;
  return reader_full_ ? read_count_ <= depth_ / 2 : read_count_ < depth_;
}

void ModelReadAhead::Run() {
  std::vector<std::string> paths;
  std::vector<ScannedModel> names;
  std::unique_lock lock(mutex_);
  for (;;) {
    reader_waiting_ = true;
    reader_wake_.wait(lock, [this] { return stopping_ || ReaderMayGo(); });
    reader_waiting_ = false;
    if (stopping_) return;
    reader_full_ = false;
    // The slots being read stay the last `count` of the first read_count_:
    // the check only takes slots in front of them, and new ones join behind.
    const size_t count = std::min({kReadBatch, slots_.size() - read_count_, depth_ - read_count_});
    paths.clear();
    for (size_t i = 0; i < count; ++i) paths.push_back(slots_[read_count_ + i].path);
    const uint64_t generation = generation_;
    read_count_ += count;
    if (read_count_ >= depth_) reader_full_ = true;
    lock.unlock();
    names.clear();
    size_t bytes = 0;
    for (const std::string& path : paths) {
      names.push_back(ScanModel(path, fs_, limit_));
      bytes += NamesBytes(names.back().names);
      // Names enough for now: the rest of the batch waits.
      if (bytes_ahead_ + bytes >= kBytesAhead) break;
    }
    lock.lock();
    if (generation != generation_) continue;  // dropped while they were read
    // The slots of the batch left unread go back to being unread; they are
    // the last of the first read_count_.
    const size_t done = names.size();
    read_count_ -= count - done;
    for (size_t i = 0; i < done; ++i) slots_[read_count_ - done + i].names = std::move(names[i]);
    ready_count_ += done;
    bytes_ahead_ += bytes;
    if (taker_waiting_ && TakerMayGo()) taker_wake_.notify_one();
  }
}
