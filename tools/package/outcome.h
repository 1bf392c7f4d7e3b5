// What a call of the tool's library gives back: the status the tool exits with, and the error.
#ifndef SETUPKIT_OUTCOME_H
#define SETUPKIT_OUTCOME_H

#include <string>

namespace setupkit {

// The tool's exit statuses.
enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,  // the work failed: unreadable input, write error, damaged package, refusal
  kExitUsage = 2,   // bad usage, or a file that holds no package
};

struct Outcome {
  int status = kExitOk;
  std::string error;  // names the file and the reason when status is not kExitOk
  bool ok() const { return status == kExitOk; }
  static Outcome Success() { return Outcome(); }
  static Outcome Failure(int status, const std::string& error) { return Outcome{status, error}; }
};

}  // namespace setupkit

#endif
