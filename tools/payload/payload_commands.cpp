// The payload commands: thin over the writer and the kit's reader, so that setupkit sees a
// payload exactly as an engine does.
#include "tools/payload/payload_commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "setupkit/install_record.h"
#include "setupkit/payload.h"
#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"
#include "tools/host/output_file.h"
#include "tools/package/package_reader.h"
#include "tools/payload/product_fields.h"

namespace setupkit {

namespace {

// A deleter lets unique_ptr own the reader's C handle, so each early return closes it. unique_ptr
// never runs its deleter on null, so an open that yields no handle needs no special case.
struct PayloadCloser {
  void operator()(SetupKitPayload* payload) const { SetupKitClosePayload(payload); }
};
using OpenedPayload = std::unique_ptr<SetupKitPayload, PayloadCloser>;

// The reader's statuses as the tool's: a file without a payload is bad usage, the rest failed work.
Outcome FromReader(const SetupKitPayloadError& error) {
  return Outcome::Failure(error.Status == SetupKitPayloadNone ? kExitUsage : kExitFailed,
                          error.Message);
}

// On failure *payload is left as it was and only the outcome tells what happened, so callers test
// ok() before they use the handle.
Outcome Open(const std::string& path, OpenedPayload* payload) {
  SetupKitPayload* opened = nullptr;
  SetupKitPayloadError error;
  if (SetupKitOpenPayloadFile(path.c_str(), &opened, &error) != SetupKitPayloadOk)
    return FromReader(error);
  payload->reset(opened);
  return Outcome::Success();
}

// Two lowercase digits per byte, the high half first, so leading zeros stay: the byte 10 gives
// "0a" and a 32-byte digest always gives 64 characters.
std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// FILETIME ticks as an ISO 8601 UTC time.
std::string TimeText(uint64_t ticks) {
  // Ticks are 100 ns counted from 1601, so dividing by 10,000,000 gives whole seconds, any
  // fraction dropped, and the subtraction moves the origin to 1970. Times before 1970 come out
  // negative, which is why the arithmetic from here on is signed: 0 ticks becomes second
  // -11644473600, day -134774, and prints as 1601-01-01T00:00:00Z.
  int64_t seconds = static_cast<int64_t>(ticks / 10000000u) - 11644473600;
  // Rounds down, where plain division would round toward zero, so that rest stays within 0 to
  // 86399 for times before 1970 too. Second -1 gives day (-1 - 86399) / 86400 = -1 and rest 86399,
  // which is 23:59:59 of the day before.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  // Days to a civil date (Howard Hinnant's algorithm).
  days += 719468;
  // Days now count from 1 March of year 0, and an era is the 400 years, 146097 days, after which
  // the calendar repeats. The adjustment for negative days again rounds down, to keep dayOfEra
  // from going negative. 1 January 1970 is day 719468: era 4, dayOfEra 135080.
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days passed so far before dividing by 365: one per four years, less one per
  // century, plus the one of the 400th year. Day 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted from March as 0 to February as 11, which puts the leap day at the very end
  // of the year, where it shifts no other month. Day of year 306 gives mp 10, then day 1 and month
  // 1.
  int64_t mp = (5 * dayOfYear + 2) / 153;
  int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year: 369 + 4 * 400 + 1 = 1970.
  int64_t year = yearOfEra + era * 400 + (month <= 2);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

// The compressed size as a share of the original, so smaller is better: 50 of 200 bytes gives
// "25.0%". An empty payload shows 100.0% instead of dividing by zero.
std::string Ratio(uint64_t compressed, uint64_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                size ? 100.0 * static_cast<double>(compressed) / static_cast<double>(size) : 100.0);
  return text;
}

}  // namespace

std::string PayloadReportText(const PayloadReport& r) {
  std::ostringstream out;
  out << "payload: " << r.files << " files, " << r.directories << " folders, " << r.totalSize
      << " bytes in " << r.compressedSize << " (" << Ratio(r.compressedSize, r.totalSize) << "), "
      << r.blocks << " blocks of " << (r.blockSize >> 10) << " KiB on " << r.threads
      << " threads; decoding needs " << (r.decoderMemory >> 10) << " KiB per thread\n";
  return out.str();
}

// The install record through the kit's one reader of it.
static PayloadSummary::Record SummarizeRecord(const std::string& packagePath) {
  // Starts as "no record", and is returned that way both when the package does not open and when
  // it holds no record, so callers cannot tell these two apart.
  PayloadSummary::Record summary;
  SetupKitPackage package;
  if (!SetupKitOpenPackage(packagePath.c_str(), &package)) return summary;
  SetupKitInstallRecord record;
  // An uninstaller made at pack time keeps its record in the file beside it.
  std::vector<uint8_t> beside;
  std::string unread;
  // Keeps the part of the path before the file's name, so the record is looked for in the
  // package's own folder and not in the current one.
  const std::string besidePath =
      packagePath.substr(0, NameStart(packagePath)) + SETUPKIT_RECORD_FILE;
  // Only asked which form the record has: the one reader below fills the record.
  SetupKitRecordStatus form = SetupKitReadInstallRecord(&package, &record);
  // The second read fills the same variable, so what the first one allocated has to be released
  // here or it would leak.
  if (form == SetupKitRecordRead) SetupKitFreeInstallRecord(&record);
  // The file is touched only when the package says its record lies beside it. For every other form
  // unread stays empty, and the choice of message for a damaged record relies on that.
  bool besideRead = form == SetupKitRecordBeside &&
                    ReadWholeFile(besidePath, &beside, &unread, SETUPKIT_INSTALL_RECORD_LIMIT);
  // Runs whatever the first read found, and this status alone decides the result. A null text
  // tells the reader that nothing beside the package could be supplied.
  SetupKitRecordStatus status = SetupKitReadRecordBeside(
      &package, besideRead ? reinterpret_cast<const char*>(beside.data()) : nullptr, beside.size(),
      &record);
  // Closed before the status is looked at, so none of the returns below leaves the package open.
  SetupKitClosePackage(&package);
  if (status == SetupKitNoRecord) return summary;
  summary.present = true;
  if (status == SetupKitRecordDamaged) {
    // When the file beside could not be read and a reason was left, that reason is shown, as it
    // says more than the general text. Otherwise the content itself was at fault.
    summary.problem = besideRead || unread.empty()
                          ? "it begins as an install record, but a line is malformed or missing, "
                            "or the record beside it is another's"
                          : unread;
    return summary;
  }
  // Everything is copied into the summary's own strings and vectors, because the record is freed
  // before the function returns.
  summary.product = record.Product;
  summary.version = record.Version;
  summary.publisher = record.Publisher;
  summary.id = record.Id;
  summary.scope = record.Scope;
  summary.arch = record.Arch;
  summary.folder = record.Folder;
  summary.files = record.FileCount;
  summary.paths.assign(record.Paths, record.Paths + record.PathCount);
  summary.associations.assign(record.Associations, record.Associations + record.AssociationCount);
  summary.protocols.assign(record.Protocols, record.Protocols + record.ProtocolCount);
  // These two pointers may be null, and giving a null pointer to std::string is undefined
  // behaviour, so the summary's empty string is kept instead.
  if (record.Components) summary.components = record.Components;
  if (record.Texts) summary.texts = record.Texts;
  SetupKitFreeInstallRecord(&record);
  return summary;
}

// Gives an empty string when there is no record, so PayloadSummaryText can append the result
// without a test of its own.
static std::string RecordText(const PayloadSummary::Record& r) {
  if (!r.present) return "";
  if (!r.problem.empty()) return "install record:      damaged: " + r.problem + "\n";
  std::ostringstream out;
  out << "install record:      " << r.product << " " << r.version << " (id " << r.id << ")\n";
  if (!r.publisher.empty()) out << "publisher:           " << r.publisher << "\n";
  out << "scope, arch:         " << r.scope << ", " << r.arch << "\n"
      << "installed folder:    " << r.folder << "\n"
      << "installed files:     " << r.files << "\n";
  for (const std::string& path : r.paths) out << "added to Path:       " << path << "\n";
  for (const std::string& type : r.associations) out << "opens files:         " << type << "\n";
  for (const std::string& protocol : r.protocols)
    out << "opens URLs:          " << protocol << "\n";
  if (!r.components.empty()) out << "components:          " << r.components << "\n";
  if (!r.texts.empty()) out << "author's texts:      " << r.texts << "\n";
  return out.str();
}

// Unlike the text form, empty fields are kept, so a readable record always has the same keys. Each
// inner list is a pair that begins with a string, which is what makes the JSON library build an
// object and not an array.
static nlohmann::json RecordJson(const PayloadSummary::Record& r) {
  if (!r.present) return nullptr;
  if (!r.problem.empty()) return {{"problem", r.problem}};
  return {{"product", r.product},     {"version", r.version},
          {"publisher", r.publisher}, {"id", r.id},
          {"scope", r.scope},         {"arch", r.arch},
          {"folder", r.folder},       {"files", r.files},
          {"paths", r.paths},         {"associations", r.associations},
          {"protocols", r.protocols}, {"components", r.components},
          {"texts", r.texts}};
}

// Tries the payload first and looks for an install record only when the reader finds no payload,
// so at most one of the two is present. A file that cannot be read gives neither, and a payload
// that fails to open for another reason counts as present, with a problem.
PayloadSummary SummarizePayload(const std::string& packagePath) {
  PayloadSummary summary;
  SetupKitPayload* opened = nullptr;
  SetupKitPayloadError error;
  SetupKitPayloadStatus status = SetupKitOpenPayloadFile(packagePath.c_str(), &opened, &error);
  // Takes the handle over before the status is tested, so every return below closes it if there is
  // one.
  OpenedPayload payload(opened);
  if (status == SetupKitPayloadNone) summary.record = SummarizeRecord(packagePath);
  if (status == SetupKitPayloadNone || status == SetupKitPayloadCannotRead) return summary;
  summary.present = true;
  if (status != SetupKitPayloadOk) {
    summary.problem = error.Message;
    return summary;
  }
  // The information is used only while the payload is open: the assignments below copy it, since
  // the handle closes on return and the summary outlives it.
  const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload.get());
  summary.files = info->FileCount;
  summary.directories = info->DirectoryCount;
  summary.blocks = info->BlockCount;
  summary.size = info->TotalSize;
  summary.compressedSize = info->CompressedSize;
  // Asked for one thread, to match the "per thread" wording of the text form.
  summary.decoderMemory = SetupKitPayloadDecoderMemory(payload.get(), 1);
  PayloadFields& f = summary.fields;
  f.product = info->Product;
  f.version = info->ProductVersion;
  f.publisher = info->Publisher;
  f.id = info->Id;
  f.scope = info->Scope;
  f.arch = info->Arch;
  f.run = info->Run;
  f.license = info->License;
  f.readme = info->Readme;
  f.texts = info->Texts;
  f.shortcuts.assign(info->Shortcuts, info->Shortcuts + info->ShortcutCount);
  f.paths.assign(info->Paths, info->Paths + info->PathCount);
  f.associations.assign(info->Associations, info->Associations + info->AssociationCount);
  f.protocols.assign(info->Protocols, info->Protocols + info->ProtocolCount);
  f.desktopShortcuts.assign(info->DesktopShortcuts,
                            info->DesktopShortcuts + info->DesktopShortcutCount);
  f.components.assign(info->Components, info->Components + info->ComponentCount);
  summary.wizardImage = {info->WizardImage.Width, info->WizardImage.Height};
  summary.headerImage = {info->HeaderImage.Width, info->HeaderImage.Height};
  return summary;
}

// Ends early for an absent or damaged payload, whose counts and fields are still at their defaults
// and would read as real zeros.
std::string PayloadSummaryText(const PayloadSummary& s) {
  std::ostringstream out;
  if (!s.present) return "payload:             none\n" + RecordText(s.record);
  if (!s.problem.empty()) return "payload:             damaged: " + s.problem + "\n";
  out << "payload:             " << s.files << " files, " << s.directories << " folders\n"
      << "payload size:        " << s.size << " bytes, " << s.compressedSize << " compressed ("
      << Ratio(s.compressedSize, s.size) << ")\n"
      << "payload blocks:      " << s.blocks << ", decoder memory " << s.decoderMemory
      << " bytes per thread\n";
  const PayloadFields& f = s.fields;
  // The product's name stands for the whole group: without it none of the fields below is printed,
  // even if one of them is set.
  if (!f.product.empty()) {
    out << "product:             " << f.product << " " << f.version << "\n";
    if (!f.publisher.empty()) out << "publisher:           " << f.publisher << "\n";
    out << "id:                  " << f.id << "\n"
        << "scope, arch:         " << f.scope << ", " << f.arch << "\n";
    for (const std::string& shortcut : f.shortcuts)
      out << "shortcut:            " << shortcut << "\n";
    if (!f.run.empty()) out << "run:                 " << f.run << "\n";
    if (!f.readme.empty()) out << "readme:              " << f.readme << "\n";
    // The licence and the author's texts can run to many lines, so only their length appears here;
    // WithPayloadJson gives them in full.
    if (!f.license.empty()) out << "license:             " << f.license.size() << " bytes\n";
    if (!f.texts.empty()) out << "texts:               " << f.texts.size() << " bytes\n";
    // Pairs each label with a pointer to its list, so the lists are not copied and an empty one
    // prints nothing. A new list field needs a row here and a key in WithPayloadJson.
    const std::pair<const char*, const std::vector<std::string>*> tasks[] = {
        {"desktop shortcut:    ", &f.desktopShortcuts},
        {"path:                ", &f.paths},
        {"associate:           ", &f.associations},
        {"protocol:            ", &f.protocols},
        {"component:           ", &f.components}};
    for (const auto& [label, list] : tasks)
      for (const std::string& text : *list) out << label << text << "\n";
    // A width of 0 marks a picture that is not there, the same test as in ImageJson.
    for (const auto& [label, size] : {std::pair{"wizard image:        ", s.wizardImage},
                                      std::pair{"header image:        ", s.headerImage}})
      if (size.first) out << label << size.first << " x " << size.second << " pixels\n";
  }
  return out.str();
}

// A picture's size, or null for none.
static nlohmann::json ImageJson(const std::pair<int32_t, int32_t>& size) {
  if (!size.first) return nullptr;
  return {{"width", size.first}, {"height", size.second}};
}

std::string WithPayloadJson(const std::string& inspectJson, const PayloadSummary& s) {
  using nlohmann::json;
  // The input must be a valid JSON object: parse throws on malformed text, and the key assignments
  // below throw on an array or a plain value.
  json j = json::parse(inspectJson);
  j["install_record"] = RecordJson(s.record);
  if (!s.present) {
    j["payload"] = nullptr;
  } else if (!s.problem.empty()) {
    j["payload"] = {{"problem", s.problem}};
  } else {
    j["payload"] = {{"files", s.files},
                    {"directories", s.directories},
                    {"size", s.size},
                    {"compressed_size", s.compressedSize},
                    {"blocks", s.blocks},
                    {"decoder_memory", s.decoderMemory},
                    {"fields",
                     {{"product", s.fields.product},
                      {"version", s.fields.version},
                      {"publisher", s.fields.publisher},
                      {"id", s.fields.id},
                      {"scope", s.fields.scope},
                      {"arch", s.fields.arch},
                      {"shortcuts", s.fields.shortcuts},
                      {"run", s.fields.run},
                      {"readme", s.fields.readme},
                      {"license", s.fields.license},
                      {"texts", s.fields.texts},
                      {"desktop_shortcuts", s.fields.desktopShortcuts},
                      {"paths", s.fields.paths},
                      {"associations", s.fields.associations},
                      {"protocols", s.fields.protocols},
                      {"components", s.fields.components},
                      {"wizard_image", ImageJson(s.wizardImage)},
                      {"header_image", ImageJson(s.headerImage)}}}};
  }
  // The default handler throws on text that is not valid UTF-8, and names taken from a package may
  // hold such bytes. Here they become replacement characters, so one bad name does not lose the
  // whole report.
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// *output is written only once every entry has been listed, so it keeps its old value when the
// payload does not open.
Outcome ListPayload(const std::string& packagePath, bool json, std::string* output) {
  OpenedPayload payload;
  Outcome outcome = Open(packagePath, &payload);
  if (!outcome.ok()) return outcome;
  const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload.get());
  // Made an array explicitly, since a default JSON value is null: a payload without entries then
  // prints as [] and not as null.
  nlohmann::json entries = nlohmann::json::array();
  std::ostringstream text;
  for (uint32_t i = 0; i < info->EntryCount; ++i) {
    const SetupKitPayloadEntry* e = SetupKitPayloadGetEntry(payload.get(), i);
    bool folder = e->Attributes & SETUPKIT_ATTRIBUTE_DIRECTORY;
    std::string digest = folder ? std::string() : Hex(e->Sha256, 32);
    if (json) {
      // The comparisons with 0 turn the masked bits into true or false; without them the JSON
      // would show the bits as numbers.
      entries.push_back({{"path", e->Path},
                         {"type", folder ? "directory" : "file"},
                         {"size", e->Size},
                         {"time", TimeText(e->ModifiedTime)},
                         {"read_only", (e->Attributes & SETUPKIT_ATTRIBUTE_READONLY) != 0},
                         {"hidden", (e->Attributes & SETUPKIT_ATTRIBUTE_HIDDEN) != 0},
                         {"sha256", folder ? nlohmann::json(nullptr) : nlohmann::json(digest)}});
    } else {
      // The largest 64-bit size has 20 digits, which fit with the terminating zero. Sizes are
      // padded to 12 columns, and a longer one is not cut but pushes its line to the right.
      char size[24];
      std::snprintf(size, sizeof size, "%12llu", static_cast<unsigned long long>(e->Size));
      // A folder gets 12 blanks for its size and 64 dashes for its digest, the widths of a file's
      // columns, so the paths line up. The slash after the path marks it as a folder.
      text << (folder ? std::string(12, ' ') : std::string(size)) << "  "
           << TimeText(e->ModifiedTime) << "  " << (folder ? std::string(64, '-') : digest) << "  "
           << e->Path << (folder ? "/" : "") << "\n";
    }
  }
  *output = json ? entries.dump(2) + "\n" : text.str();
  return Outcome::Success();
}

Outcome ExtractPayloadFiles(const std::string& packagePath, const std::string& folder,
                            unsigned threads) {
  OpenedPayload payload;
  Outcome outcome = Open(packagePath, &payload);
  if (!outcome.ok()) return outcome;
  SetupKitExtractOptions options;
  // Must come before the thread count is set, as it fills the whole structure with defaults and
  // would overwrite the caller's value.
  SetupKitInitExtractOptions(&options);
  options.Threads = threads;
  SetupKitPayloadError error;
  // By now the file is known to hold a payload, so any failure is failed work and never bad usage,
  // which only Open can report.
  if (SetupKitExtractPayload(payload.get(), folder.c_str(), &options, &error) != SetupKitPayloadOk)
    return Outcome::Failure(kExitFailed, error.Message);
  return Outcome::Success();
}

}  // namespace setupkit
