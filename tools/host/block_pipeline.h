// Blocks of a byte stream passed through stages in order, each stage on a worker thread of its
// own, so that reading the next block, writing this one and taking in the one before happen at
// once. The caller fills a block from Acquire and hands it over with Submit; every stage sees
// every block, in the order submitted, and the block comes back to Acquire after the last stage.
// Memory: kBlocks blocks of kBlockSize bytes, whatever the amount passed through. When a worker
// cannot be started (a process limit), Submit runs every stage itself before it returns: the
// results are the same, only later.
#ifndef SETUPKIT_BLOCK_PIPELINE_H
#define SETUPKIT_BLOCK_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace setupkit {

class BlockPipeline {
 public:
  static constexpr size_t kBlockSize = size_t{1} << 20;  // one system call's worth
  static constexpr size_t kBlocks = 4;

  // A stage takes count bytes (1 to kBlockSize) at block; it must not throw, and it touches
  // nothing that the caller or another stage uses while the pipeline runs.
  using Stage = std::function<void(const unsigned char* block, size_t count)>;

  explicit BlockPipeline(std::vector<Stage> stages);
  // Waits until every stage has taken every block submitted.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // A block of kBlockSize bytes to fill; waits while every block is still in the stages.
  unsigned char* Acquire();
  // Hands over the first count bytes (at most kBlockSize) of block, which came from Acquire and
  // is not to be touched again until Acquire gives it back. A count of 0 gives the block back.
  void Submit(unsigned char* block, size_t count);
  // Passes count bytes of memory through the blocks (a copy), for parts not read from a file.
  void Add(const void* bytes, size_t count);
  // Returns once every stage has taken every block submitted; what the stages wrote may then
  // be read.
  void Drain();
  // Bytes submitted so far.
  uint64_t submitted() const { return submitted_; }

 private:
  struct Item {
    unsigned char* block;
    size_t count;
  };
  void Work(size_t stage);
  bool Idle() const;  // with mutex_ held

  std::vector<Stage> stages_;
  std::vector<unsigned char> storage_;
  std::vector<unsigned char*> free_;
  std::vector<std::deque<Item>> queues_;  // what each stage has still to take
  std::vector<char> busy_;                // each stage is taking a block
  bool stop_ = false;
  uint64_t submitted_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> workers_;  // one a stage, or none
};

}  // namespace setupkit

#endif
