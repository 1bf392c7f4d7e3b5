// setupkit's payload commands over the writer and the kit's reader: pack --files' report, list,
// extract --files, and the payload part of inspect (pack --files itself: installer.h).
#ifndef SETUPKIT_PAYLOAD_COMMANDS_H
#define SETUPKIT_PAYLOAD_COMMANDS_H

#include <string>
#include <vector>

#include "tools/package/outcome.h"
#include "tools/payload/payload_writer.h"

namespace setupkit {

// One line for pack's summary.
std::string PayloadReportText(const PayloadReport& report);

// The payload as inspect shows it.
struct PayloadSummary {
  bool present = false;
  std::string problem;  // a payload that does not open: why
  uint32_t files = 0, directories = 0, blocks = 0;
  uint64_t size = 0, compressedSize = 0, decoderMemory = 0;
  PayloadFields fields;
  // The wizard's pictures, width and height (0 by 0 when there is none).
  std::pair<int32_t, int32_t> wizardImage{0, 0}, headerImage{0, 0};
  // An uninstaller's data region is an install record instead (setupkit/install_record.h).
  struct Record {
    bool present = false;
    std::string problem;  // a record that cannot be read whole: why
    std::string product, version, publisher, id, scope, arch, folder;
    size_t files = 0;
    // What the install did beside the files: the Path entries, file types ".ext=ProgId" and
    // URL protocols it added, and the components chosen ("a,b"; empty when there were none).
    std::vector<std::string> paths, associations, protocols;
    std::string components;
    // The author's texts the uninstaller speaks with, as the record's texts= line keeps them
    // (docs/payload.md); empty when there were none.
    std::string texts;
  } record;
};
// The payload, or the install record, in the package at packagePath.
PayloadSummary SummarizePayload(const std::string& packagePath);
std::string PayloadSummaryText(const PayloadSummary& summary);
// Adds the keys "payload" and "install_record" (each null or the summary) to inspect's JSON.
std::string WithPayloadJson(const std::string& inspectJson, const PayloadSummary& summary);

// setupkit list: the entries as text or JSON.
Outcome ListPayload(const std::string& packagePath, bool json, std::string* output);

// setupkit extract --files: every entry into folder, checked as the kit checks them.
Outcome ExtractPayloadFiles(const std::string& packagePath, const std::string& folder,
                            unsigned threads);

}  // namespace setupkit

#endif
