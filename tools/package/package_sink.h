// The sink pack writes the package's bytes into, in order.
#ifndef SETUPKIT_PACKAGE_SINK_H
#define SETUPKIT_PACKAGE_SINK_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/block_pipeline.h"
#include "tools/host/host_platform.h"
#include "tools/host/output_file.h"
#include "tools/host/progress.h"
#include "tools/package/package_digest.h"

namespace setupkit {

// Takes the package's bytes in order: into the output (when there is one), the digest and the
// progress shown. The output and the digest take each block on workers of their own while the
// caller reads the next one.
class PackageSink {
 public:
  // The disk is asked to start on the output every this many bytes.
  static constexpr uint64_t kWriteBackStep = uint64_t{2} << 20;

  PackageSink(OutputFile* output, uint64_t checksumField, Progress* progress)
      : output_(output), digest_(checksumField), pipeline_(Stages()), progress_(progress) {}
  // A block of BlockPipeline::kBlockSize bytes to fill and give to PutBlock.
  unsigned char* Block() { return pipeline_.Acquire(); }
  bool PutBlock(unsigned char* block, size_t count, std::string* error) {
    pipeline_.Submit(block, count);
    return Went(error);
  }
  bool Put(const void* bytes, size_t count, std::string* error) {
    pipeline_.Add(bytes, count);
    return Went(error);
  }
  // False, with the first write's error, when the output has failed.
  bool Finish(std::string* error) {
    pipeline_.Drain();
    return Went(error);
  }
  // After Finish.
  const PackageDigest& digest() const { return digest_; }

 private:
  std::vector<BlockPipeline::Stage> Stages() {
    std::vector<BlockPipeline::Stage> stages;
    if (output_)
      stages.push_back([this](const unsigned char* block, size_t count) {
        if (!writeFailed_ && !output_->Write(block, count, &writeError_)) writeFailed_ = true;
      });
    stages.push_back(
        [this](const unsigned char* block, size_t count) { digest_.Add(block, count); });
    if (output_ && !output_->direct())
      // The disk starts on what has been written, so that the sync at the end finds little
      // left; on a thread of its own, as the system may make it wait. Bytes still in the
      // stream's buffer are left to that sync.
      stages.push_back([this](const unsigned char*, size_t count) {
        written_ += count;
        if (written_ - writtenBack_ < kWriteBackStep) return;
        StartWriteBack(output_->stream(), writtenBack_, written_ - writtenBack_);
        writtenBack_ = written_;
      });
    return stages;
  }
  bool Went(std::string* error) {
    if (progress_) progress_->Update(pipeline_.submitted());
    if (!writeFailed_) return true;
    pipeline_.Drain();
    *error = writeError_;
    return false;
  }

  OutputFile* output_;
  PackageDigest digest_;
  std::atomic<bool> writeFailed_{false};
  std::string writeError_;                  // read once the pipeline is drained
  uint64_t written_ = 0, writtenBack_ = 0;  // the last stage's alone
  BlockPipeline pipeline_;
  Progress* progress_;
};

}  // namespace setupkit

#endif
