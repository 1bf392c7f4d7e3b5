#include "tools/host/block_pipeline.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace setupkit {

BlockPipeline::BlockPipeline(std::vector<Stage> stages)
    : stages_(std::move(stages)),
      storage_(kBlocks * kBlockSize),
      queues_(stages_.size()),
      busy_(stages_.size(), 0) {
  for (size_t k = 0; k < kBlocks; ++k) free_.push_back(storage_.data() + k * kBlockSize);
  try {
    for (size_t k = 0; k < stages_.size(); ++k) workers_.emplace_back([this, k] { Work(k); });
  } catch (const std::system_error&) {
    // Not every stage has a thread: the ones started stop, and Submit does all the work.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }
}

BlockPipeline::~BlockPipeline() {
  if (workers_.empty()) return;
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned char* BlockPipeline::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty(); });
  unsigned char* block = free_.back();
  free_.pop_back();
  return block;
}

void BlockPipeline::Submit(unsigned char* block, size_t count) {
  submitted_ += count;
  if (workers_.empty() || count == 0 || stages_.empty()) {
    if (count != 0)
      for (const Stage& stage : stages_) stage(block, count);
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(block);
    changed_.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_[0].push_back(Item{block, count});
  }
  changed_.notify_all();
}

void BlockPipeline::Add(const void* bytes, size_t count) {
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    size_t piece = std::min(count, kBlockSize);
    unsigned char* block = Acquire();
    std::memcpy(block, from, piece);
    Submit(block, piece);
    from += piece;
    count -= piece;
  }
}

bool BlockPipeline::Idle() const {
  for (size_t k = 0; k < stages_.size(); ++k)
    if (busy_[k] || !queues_[k].empty()) return false;
  return true;
}

void BlockPipeline::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return Idle(); });
}

void BlockPipeline::Work(size_t stage) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || !queues_[stage].empty(); });
    if (queues_[stage].empty()) return;  // stopped, with nothing left to take
    Item item = queues_[stage].front();
    queues_[stage].pop_front();
    busy_[stage] = 1;
    lock.unlock();
    stages_[stage](item.block, item.count);
    lock.lock();
    busy_[stage] = 0;
    if (stage + 1 < stages_.size())
      queues_[stage + 1].push_back(item);
    else
      free_.push_back(item.block);
    changed_.notify_all();
  }
}

}  // namespace setupkit
