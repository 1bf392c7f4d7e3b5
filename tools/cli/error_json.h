// A failure as scripts get it with --json.
#ifndef SETUPKIT_ERROR_JSON_H
#define SETUPKIT_ERROR_JSON_H

#include <string>

#include "tools/package/outcome.h"

namespace setupkit {

// A failure as the JSON object scripts get with --json: {"error": ..., "status": ...}.
std::string ErrorJson(const Outcome& outcome);

}  // namespace setupkit

#endif
