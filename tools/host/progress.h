// Progress of long work on stderr, shown only when stderr is a terminal and the work is long
// (more than kProgressThreshold bytes): scripts and logs get nothing.
#ifndef SETUPKIT_PROGRESS_H
#define SETUPKIT_PROGRESS_H

#include <cstdint>
#include <string>

namespace setupkit {

constexpr uint64_t kProgressThreshold = uint64_t{64} << 20;

class Progress {
 public:
  // what: e.g. "packing out.exe". total: the bytes the work will take, or 0 when unknown (the
  // line then shows the bytes done once they pass the threshold). wanted: false for callers
  // that never show progress (the library's own tests).
  Progress(std::string what, uint64_t total, bool wanted);
  ~Progress();  // clears the line again
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(uint64_t done);

 private:
  std::string what_;
  uint64_t total_;
  bool terminal_;
  bool shown_ = false;
  uint64_t lastShown_ = 0;
};

}  // namespace setupkit

#endif
