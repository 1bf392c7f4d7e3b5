#include "tools/host/progress.h"

#include <cstdio>
#include <utility>

#include "tools/host/host_platform.h"

namespace setupkit {
namespace {

constexpr uint64_t kStep = uint64_t{16} << 20;  // redraw at most once per 16 MiB

}  // namespace

Progress::Progress(std::string what, uint64_t total, bool wanted)
    : what_(std::move(what)), total_(total), terminal_(wanted && StandardErrorIsTerminal()) {
  if (total_ != 0 && total_ <= kProgressThreshold) terminal_ = false;
}

Progress::~Progress() {
  if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::Update(uint64_t done) {
  if (!terminal_ || done < lastShown_ + kStep) return;
  if (total_ == 0 && done <= kProgressThreshold) return;
  lastShown_ = done;
  shown_ = true;
  if (total_ != 0) {
    std::fprintf(stderr, "\rsetupkit: %s: %3u%%", what_.c_str(),
                 static_cast<unsigned>(done * 100 / total_));
  } else {
    std::fprintf(stderr, "\rsetupkit: %s: %llu MiB", what_.c_str(),
                 static_cast<unsigned long long>(done >> 20));
  }
  std::fflush(stderr);
}

}  // namespace setupkit
