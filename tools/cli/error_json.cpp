#include "tools/cli/error_json.h"

#include <nlohmann/json.hpp>

namespace setupkit {

std::string ErrorJson(const Outcome& outcome) {
  nlohmann::json j;
  j["error"] = outcome.error;
  j["status"] = outcome.status;
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace setupkit
