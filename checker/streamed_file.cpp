/*
 * Write gathers bytes into chunks of kChunk and hands each full chunk to a writer thread through a
 * mutex-guarded queue. The queue holds at most kChunksAhead chunks, and the caller blocks in Hand
 * while the queue is full. Finish hands the last chunk with closing_ set, waits for the thread,
 * then lets file_ finish and name any failure. When the thread could not start, every call writes
 * to file_ directly. Stop, run by the destructor, drops queued chunks and ends the thread without
 * a commit.
 */
#include "checker/streamed_file.h"

#include <atomic>

StreamedFile::~StreamedFile() { Stop(); }

void StreamedFile::Stop() {
  if (!writer_.Started()) return;
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  wake_writer_.notify_one();
  writer_.Wait();
}

bool StreamedFile::Open(std::string& error) {
  if (!file_.Open(path_, error)) return false;
  if (writer_.Start([this](const std::atomic<bool>& /*called_off*/) { Run(); })) {
    chunk_.reserve(kChunk);
  } else {
    // No thread to be had (a limit on processes, say): the caller writes.
    writes_here_ = true;
  }
  return true;
}

void StreamedFile::Run() {
  for (;;) {
    std::string chunk;
    {
      std::unique_lock lock(mutex_);
      wake_writer_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      // The queue is empty here only when closing_ is set, so chunks queued before Finish are all
      // written first; only Stop clears them unwritten.
      if (queue_.empty()) return;
      chunk = std::move(queue_.front());
      queue_.pop_front();
    }
    // A slot has just been freed, so a caller blocked in Hand on a full queue can go on.
    wake_caller_.notify_one();
    if (!file_.Write(chunk)) {
      const std::lock_guard lock(mutex_);
      failed_ = true;
    }
  }
}

void StreamedFile::Hand(bool last) {
  std::unique_lock lock(mutex_);
  wake_caller_.wait(lock, [this] { return queue_.size() < kChunksAhead; });
  if (!chunk_.empty()) {
    queue_.push_back(std::move(chunk_));
    chunk_ = std::string();
    if (!last) chunk_.reserve(kChunk);
  }
  if (last) closing_ = true;
  lock.unlock();
  wake_writer_.notify_one();
}

bool StreamedFile::Write(std::string_view bytes) {
  if (writes_here_) return file_.Write(bytes);
  if (!writer_.Started()) return false;
  {
    const std::lock_guard lock(mutex_);
    if (failed_) return false;
  }
  chunk_.append(bytes);
  if (chunk_.size() >= kChunk) Hand(false);
  return true;
}

bool StreamedFile::Finish(std::string& error) {
  if (writes_here_) {
    finished_ = file_.Finish(error);
    return finished_;
  }
  if (!writer_.Started()) {
    error = "not open";
    return false;
  }
  Hand(true);
  writer_.Wait();
  // A failed write is remembered by the file, which names it here.
  finished_ = file_.Finish(error);
  return finished_;
}

bool StreamedFile::Commit(std::string& error) {
  if (!finished_ && !Finish(error)) return false;
  return file_.Commit(error);
}
