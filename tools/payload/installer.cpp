#include "tools/payload/installer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kit/payload/payload_format.h"
#include "setupkit/install_record.h"
#include "setupkit/payload.h"
#include "setupkit/texts.h"
#include "tools/host/file_error.h"
#include "tools/host/host_platform.h"
#include "tools/host/install_parts.h"
#include "tools/host/output_file.h"
#include "tools/package/package_reader.h"
#include "tools/package/signing.h"
#include "tools/package/stub_identity.h"
#include "tools/payload/payload_commands.h"
#include "tools/payload/product_fields.h"

namespace setupkit {

namespace {

// What the options leave out of an installer: the install engine, and the stub for the scope.
Outcome ChooseParts(const PackFilesOptions& options, PackFilesReport* report) {
  report->stubPath = options.pack.stubPath;
  report->enginePath = options.pack.enginePath;
  std::vector<std::string> folders;
  std::string error;
  if (report->enginePath.empty()) {
    const PayloadFields& f = options.payload.fields;
    if (f.product.empty() || f.version.empty())
      return Outcome::Failure(
          kExitUsage, "--files without --engine makes an installer: give --product and --version");
    folders = DefaultPartFolders();
    report->enginePath = FindPart(InstallEngineName(), "--engine", folders, &error);
    if (report->enginePath.empty()) return Outcome::Failure(kExitFailed, "--files: " + error);
    report->installer = true;
  }
  if (report->stubPath.empty()) {
    if (folders.empty()) folders = DefaultPartFolders();
    report->stubPath =
        FindPart(StubNameForScope(options.payload.fields.scope), "--stub", folders, &error);
    if (report->stubPath.empty()) return Outcome::Failure(kExitFailed, "--files: " + error);
  }
  return Outcome::Success();
}

// Reproducible builds: SOURCE_DATE_EPOCH, when set, is every entry's time.
Outcome FixedTime(TreeOptions* tree) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (tree->fixedTime || !epoch) return Outcome::Success();
  char* end = nullptr;
  long long seconds = std::strtoll(epoch, &end, 10);
  if (!*epoch || *end)
    return Outcome::Failure(
        kExitUsage, "SOURCE_DATE_EPOCH: \"" + std::string(epoch) + "\" is not a number of seconds");
  tree->fixedTime = seconds;
  return Outcome::Success();
}

// The tree under folder, and the fields judged against it (shortcuts name its files), before any
// work; *fields gets them as they will be written.
Outcome ReadFolder(const std::string& folder, const TreeOptions& tree, PayloadFields* fields,
                   std::vector<TreeEntry>* entries) {
  std::string error;
  if (!ReadTree(folder, tree, entries, &error)) return Outcome::Failure(kExitFailed, error);
  std::string problem = CheckProductFields(fields, *entries);
  if (!problem.empty()) return Outcome::Failure(kExitUsage, problem);
  return Outcome::Success();
}

// The files made on the way, beside the output, removed however PackFiles ends (an exception
// included); one renamed into place is dropped from the list first.
struct Temporaries {
  std::vector<std::string> paths;
  ~Temporaries() {
    for (const std::string& path : paths)
      if (!path.empty()) RemoveTemporary(path);
  }
  void Drop(const std::string& path) {
    for (std::string& held : paths)
      if (held == path) held.clear();
  }
};

// A new temporary file beside nextTo holding bytes, named in *path and held in temporaries.
Outcome WriteTemporary(const std::vector<uint8_t>& bytes, const std::string& nextTo,
                       const std::string& suffix, Temporaries* temporaries, std::string* path) {
  std::string error;
  FILE* out = CreateTemporaryBeside(nextTo, path, &error, suffix);
  if (!out) return Outcome::Failure(kExitFailed, FileError(DirectoryOf(nextTo), error));
  temporaries->paths.push_back(*path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0) written = false;
  if (!written)
    return Outcome::Failure(kExitFailed,
                            FileError(DirectoryOf(nextTo), "cannot write: " + ErrnoText(errno)));
  return Outcome::Success();
}

// An empty temporary file beside nextTo, for a package to be written over.
Outcome ReserveTemporary(const std::string& nextTo, const std::string& suffix,
                         Temporaries* temporaries, std::string* path) {
  return WriteTemporary({}, nextTo, suffix, temporaries, path);
}

// The parts of an installer made its author's: the stubs of the installer and the uninstaller
// with the icon and the version resource, and the engine signed.
struct InstallerParts {
  std::string installerStub, uninstallerStub, engine;
};

// A stub that cannot take them (one of the author's own, without a resource section) is packed
// as it is, with a warning, unless --icon or --copyright asked for them.
Outcome IdentifyStubs(const PackFilesOptions& options, const PayloadFields& fields,
                      const std::string& stubPath, Temporaries* temporaries, InstallerParts* parts,
                      std::vector<std::string>* warnings) {
  std::string error;
  if (const char* problem = SkpTextProblem(options.copyright.data(), options.copyright.size()))
    return Outcome::Failure(kExitUsage, "--copyright \"" + options.copyright + "\": " + problem);
  std::vector<uint8_t> stub;
  IconSource icon;
  icon.name = options.iconPath;
  if (!ReadWholeFile(stubPath, &stub, &error) ||
      (!options.iconPath.empty() && !ReadWholeFile(options.iconPath, &icon.bytes, &error)))
    return Outcome::Failure(kExitFailed, error);
  if (!options.iconPath.empty() && icon.bytes.empty())
    return Outcome::Failure(kExitUsage, options.iconPath + ": the icon file is empty");
  ProgramIdentity identity{fields.product, fields.publisher, fields.version, options.copyright};
  // The uninstaller's own stub only for a signed one: unsigned, the install writes it as a copy
  // of the installer's stub and engine.
  for (int uninstaller = 0; uninstaller < (options.sign.empty() ? 1 : 2); ++uninstaller) {
    identity.role = uninstaller ? "Uninstall" : "Setup";
    std::vector<uint8_t> identified;
    if (!IdentifyStub(stubPath, stub, icon, identity, &identified, &error)) {
      if (!options.iconPath.empty() || !options.copyright.empty())
        return Outcome::Failure(kExitUsage, error);
      if (warnings) warnings->push_back(error + " (packed without a version resource)");
      parts->installerStub = parts->uninstallerStub = stubPath;
      return Outcome::Success();
    }
    Outcome written = WriteTemporary(identified, options.pack.outputPath, ".exe", temporaries,
                                     uninstaller ? &parts->uninstallerStub : &parts->installerStub);
    if (!written.ok()) return written;
  }
  return Outcome::Success();
}

Outcome SignEngine(const PackFilesOptions& options, const std::string& enginePath,
                   Temporaries* temporaries, InstallerParts* parts) {
  parts->engine = enginePath;
  if (options.sign.empty()) return Outcome::Success();
  std::vector<uint8_t> engine;
  std::string error;
  if (!ReadWholeFile(enginePath, &engine, &error)) return Outcome::Failure(kExitFailed, error);
  Outcome copied =
      WriteTemporary(engine, options.pack.outputPath, ".dll", temporaries, &parts->engine);
  if (!copied.ok()) return copied;
  if (!SignFile(options.sign, parts->engine, "the engine DLL", &error))
    return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

// Packs a package of parts' engine behind stub with the data at dataPath into a new temporary
// file and, with a signing command, signs it; *path names it.
Outcome PackSigned(const PackFilesOptions& options, PackOptions pack, const std::string& what,
                   Temporaries* temporaries, std::string* path, PackReport* report,
                   std::vector<std::string>* warnings) {
  Outcome outcome = ReserveTemporary(options.pack.outputPath, ".exe", temporaries, path);
  if (!outcome.ok()) return outcome;
  pack.outputPath = *path;
  outcome = Pack(pack, report, warnings);
  if (!outcome.ok() || options.sign.empty()) return outcome;
  std::string error;
  if (!SignFile(options.sign, *path, what, &error) ||
      !CheckSignedPackage(*path, report->trailer, what, &error))
    return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

// The uninstaller the installer carries: the same engine behind the uninstaller's stub, with a
// data region that marks it an uninstaller of the id; its record is written beside it at
// install time, outside its signed bytes.
// Its own files are gone when it returns, so that an interruption never has more than six to
// remove (the host seam's limit).
Outcome MakeUninstaller(const PackFilesOptions& options, const PayloadFields& fields,
                        const InstallerParts& parts, std::vector<uint8_t>* uninstaller) {
  Temporaries own;
  Temporaries* temporaries = &own;
  size_t size = 0;
  char* mark = SetupKitFormatUninstallerMark(fields.id.c_str(), &size);
  if (!mark) return Outcome::Failure(kExitFailed, "out of memory");
  std::vector<uint8_t> markBytes(mark, mark + size);
  std::free(mark);
  std::string markPath, packagePath, error;
  Outcome outcome =
      WriteTemporary(markBytes, options.pack.outputPath, ".dat", temporaries, &markPath);
  if (!outcome.ok()) return outcome;
  PackOptions pack = options.pack;
  pack.stubPath = parts.uninstallerStub;
  pack.enginePath = parts.engine;
  pack.dataPath = markPath;
  pack.name.reset();
  pack.nameCodePage.reset();
  pack.showProgress = false;
  PackReport report;
  outcome =
      PackSigned(options, pack, "the uninstaller", temporaries, &packagePath, &report, nullptr);
  if (!outcome.ok()) return outcome;
  if (!ReadWholeFile(packagePath, uninstaller, &error)) return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

// Writes the payload of entries into a new temporary file beside nextTo, named in *payloadPath.
Outcome WriteFolderPayload(const std::string& folder, const std::vector<TreeEntry>& entries,
                           const PayloadOptions& options, const std::string& nextTo,
                           Temporaries* temporaries, std::string* payloadPath,
                           PayloadReport* report) {
  std::string error;
  FILE* out = CreateTemporaryBeside(nextTo, payloadPath, &error);
  if (!out) return Outcome::Failure(kExitFailed, FileError(DirectoryOf(nextTo), error));
  temporaries->paths.push_back(*payloadPath);
  bool written = WritePayload(entries, options, out, report, &error);
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = "cannot write the payload: " + ErrnoText(errno);
  }
  if (!written) return Outcome::Failure(kExitFailed, folder + ": " + error);
  return Outcome::Success();
}

// The licence's text from its file, a UTF-8 byte order mark dropped; a licence is a few pages.
Outcome ReadLicense(const std::string& path, PayloadFields* fields) {
  constexpr uint64_t kLicenseLimit = 1u << 20;
  std::vector<uint8_t> bytes;
  std::string error;
  if (path.empty()) return Outcome::Success();
  if (!ReadWholeFile(path, &bytes, &error, kLicenseLimit))
    return Outcome::Failure(kExitFailed, "--license: " + error);
  size_t skip =
      bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  fields->license.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
  if (fields->license.empty())
    return Outcome::Failure(kExitUsage, "--license " + path + ": the file is empty");
  return Outcome::Success();
}

// An author's texts file, checked whole as the engine reads it and stored in the form the
// payload carries: a fault names the file, the line and the fix, and nothing is written.
Outcome ReadTexts(const std::string& path, PayloadFields* fields) {
  std::vector<uint8_t> bytes;
  std::string error;
  char problem[SETUPKIT_PAYLOAD_MESSAGE_CAPACITY];
  if (path.empty()) return Outcome::Success();
  if (!ReadWholeFile(path, &bytes, &error, SETUPKIT_TEXTS_FILE_LIMIT))
    return Outcome::Failure(kExitFailed, "--texts: " + error);
  char* stored = SetupKitStoreTexts(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                    problem, sizeof problem);
  if (!stored) return Outcome::Failure(kExitUsage, "--texts " + path + ": " + problem);
  fields->texts = stored;
  std::free(stored);
  return Outcome::Success();
}

// A picture of the wizard's from its file, checked by the rule the engine reads it by; the
// error names the sizes the pages draw it at.
Outcome ReadPicture(const char* option, const std::string& path, std::string* field) {
  std::vector<uint8_t> bytes;
  std::string error;
  SkpImage parts;
  if (path.empty()) return Outcome::Success();
  if (!ReadWholeFile(path, &bytes, &error, SKP_IMAGE_LIMIT))
    return Outcome::Failure(kExitFailed, std::string(option) + ": " + error);
  if (const char* problem = SkpImageProblem(bytes.data(), bytes.size(), &parts))
    return Outcome::Failure(
        kExitUsage, std::string(option) + " " + path + ": " + problem +
                        "; save it as an uncompressed 24-bit BMP (" +
                        (std::string(option) == "--wizard-image" ? "164 by 300" : "55 by 55") +
                        " pixels at 96 DPI, larger for sharper pictures at higher DPI)");
  field->assign(bytes.begin(), bytes.end());
  return Outcome::Success();
}

// The signed installer at path put at the output: renamed over it, or copied to a device or
// standard output.
Outcome PutOutput(const std::string& path, const std::string& output, Temporaries* temporaries) {
  std::string error;
  PathKind kind = KindOf(output);
  if (!NamesStandardOutput(output) && (kind == PathKind::kMissing || kind == PathKind::kRegular)) {
    std::string target = OutputTarget(output, &error);
    if (target.empty()) return Outcome::Failure(kExitFailed, FileError(output, error));
    if (!ReplaceByTemporary(path, target, &error))
      return Outcome::Failure(kExitFailed, FileError(output, "cannot write: " + error));
    ForgetTemporary(path);
    temporaries->Drop(path);
    return Outcome::Success();
  }
  std::vector<uint8_t> bytes;
  OutputFile file;
  if (!ReadWholeFile(path, &bytes, &error) || !file.Open(output, &error) ||
      !file.Write(bytes.data(), bytes.size(), &error) || !file.Commit(&error))
    return Outcome::Failure(kExitFailed, error);
  return Outcome::Success();
}

std::string Quoted(const std::string& text) {
  return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

std::string DefaultFolder(const PayloadFields& f) {
  std::string machine = (f.arch == "x64" ? "%ProgramW6432%\\" : "%ProgramFiles%\\") + f.product;
  if (f.scope == "machine") return machine;
  const std::string user = "%LOCALAPPDATA%\\Programs\\" + f.product;
  return f.scope == "both" ? user + " or, for all users, " + machine : user;
}

std::string ScopeText(const std::string& scope) {
  if (scope == "machine") return ", for all users: asks for elevation";
  if (scope == "both")
    return ", the user chooses: for this user without elevation (/CURRENTUSER, the default) or "
           "for all users, elevated (/ALLUSERS)";
  return ", for this user: no elevation";
}

// Without an identity or a signature to give: the payload packed behind the parts as they are.
Outcome PackPlain(const PackFilesOptions& options, const std::vector<TreeEntry>& entries,
                  PackOptions pack, const PayloadOptions& payload, PackFilesReport* report,
                  std::vector<std::string>* warnings) {
  Temporaries temporaries;
  std::string payloadPath;
  Outcome outcome = WriteFolderPayload(options.folder, entries, payload, pack.outputPath,
                                       &temporaries, &payloadPath, &report->payload);
  if (!outcome.ok()) return outcome;
  pack.dataPath = payloadPath;
  return Pack(pack, &report->pack, warnings);
}

// An installer: its stub identified; signed, the engine signed and the uninstaller made and
// signed; then the payload and the installer, signed last and only then put at the output.
Outcome PackInstaller(const PackFilesOptions& options, const std::vector<TreeEntry>& entries,
                      PackOptions pack, PayloadOptions payload, PackFilesReport* report,
                      std::vector<std::string>* warnings) {
  Temporaries temporaries;
  InstallerParts parts;
  Outcome outcome =
      IdentifyStubs(options, report->fields, pack.stubPath, &temporaries, &parts, warnings);
  if (outcome.ok()) outcome = SignEngine(options, pack.enginePath, &temporaries, &parts);
  if (outcome.ok() && !options.sign.empty()) {
    outcome = MakeUninstaller(options, report->fields, parts, &payload.uninstaller);
    if (parts.uninstallerStub != parts.installerStub) {
      RemoveTemporary(parts.uninstallerStub);
      temporaries.Drop(parts.uninstallerStub);
    }
  }
  if (!outcome.ok()) return outcome;
  report->uninstallerSize = payload.uninstaller.size();
  std::string payloadPath, packagePath;
  outcome = WriteFolderPayload(options.folder, entries, payload, pack.outputPath, &temporaries,
                               &payloadPath, &report->payload);
  if (!outcome.ok()) return outcome;
  pack.stubPath = parts.installerStub;
  pack.enginePath = parts.engine;
  pack.dataPath = payloadPath;
  if (options.sign.empty()) return Pack(pack, &report->pack, warnings);
  outcome = PackSigned(options, pack, "the installer", &temporaries, &packagePath, &report->pack,
                       warnings);
  if (outcome.ok()) {
    std::string ignored;
    if (InputFile signedFile = OpenInput(packagePath, &ignored))
      RegularFileSize(signedFile.get(), &report->pack.fileSize);
    outcome = PutOutput(packagePath, pack.outputPath, &temporaries);
  }
  report->signedFiles = outcome.ok();
  return outcome;
}

}  // namespace

std::string StubNameForScope(const std::string& scope) {
  // Both scopes start unelevated, so that a choice for this user never prompts; a choice for
  // all users starts the installer again elevated.
  return scope == "machine" ? "setup-admin.exe" : "setup-user.exe";
}

Outcome PackFiles(const PackFilesOptions& options, PackFilesReport* report,
                  std::vector<std::string>* warnings) {
  *report = PackFilesReport();
  report->outputPath = options.pack.outputPath;
  Outcome outcome = ChooseParts(options, report);
  TreeOptions tree = options.tree;
  PayloadOptions payload = options.payload;
  if (outcome.ok()) outcome = FixedTime(&tree);
  if (outcome.ok()) outcome = ReadLicense(options.licensePath, &payload.fields);
  if (outcome.ok()) outcome = ReadTexts(options.textsPath, &payload.fields);
  if (outcome.ok())
    outcome = ReadPicture("--wizard-image", options.wizardImagePath, &payload.fields.wizardImage);
  if (outcome.ok())
    outcome = ReadPicture("--header-image", options.headerImagePath, &payload.fields.headerImage);
  if (!outcome.ok()) return outcome;
  if (!options.textsPath.empty() && !report->installer)
    return Outcome::Failure(kExitUsage,
                            "--texts holds the install engine's texts: leave out --engine, so "
                            "that pack takes the install engine");
  const bool authored =
      !options.iconPath.empty() || !options.copyright.empty() || !options.sign.empty();
  if (authored && !report->installer)
    return Outcome::Failure(kExitUsage,
                            "--icon, --copyright and --sign make an installer's own: leave out "
                            "--engine, so that pack takes the install engine");
  if (!options.sign.empty()) {
    std::string problem = SignCommandProblem(options.sign);
    if (!problem.empty()) return Outcome::Failure(kExitUsage, problem);
  }
  PackOptions pack = options.pack;
  pack.stubPath = report->stubPath;
  pack.enginePath = report->enginePath;
  std::vector<TreeEntry> entries;
  outcome = ReadFolder(options.folder, tree, &payload.fields, &entries);
  if (!outcome.ok()) return outcome;
  report->fields = payload.fields;
  if (!report->installer) return PackPlain(options, entries, pack, payload, report, warnings);
  return PackInstaller(options, entries, pack, payload, report, warnings);
}

std::string InstallerSummaryText(const PackFilesReport& report) {
  const PayloadFields& f = report.fields;
  std::ostringstream out;
  out << "installer:     " << f.product << " " << f.version;
  if (!f.publisher.empty()) out << " by " << f.publisher;
  out << "\nuninstall id:  " << f.id << "\n"
      << "scope:         " << f.scope << ScopeText(f.scope) << " ("
      << report.stubPath.substr(NameStart(report.stubPath)) << ")\n"
      << "installs into: " << DefaultFolder(f) << " (/D=path for another)\n";
  for (const std::string& shortcut : f.shortcuts)
    out << "shortcut:      " << shortcut << " (Start menu)\n";
  for (const std::string& shortcut : f.desktopShortcuts)
    out << "desktop:       " << shortcut << " (a choice; /NODESKTOP skips it)\n";
  if (!f.run.empty()) out << "offers to run: " << f.run << "\n";
  for (const std::string& path : f.paths)
    out << "adds to Path:  " << path
        << (f.scope == "machine" ? " (the machine's Path)\n"
            : f.scope == "both"  ? " (the Path of the scope chosen)\n"
                                 : " (the user's Path)\n");
  for (const std::string& association : f.associations)
    out << "opens files:   " << association << "\n";
  for (const std::string& protocol : f.protocols) out << "opens URLs:    " << protocol << "\n";
  for (const std::string& component : f.components)
    out << "component:     " << component << " (/COMPONENTS=id,... chooses)\n";
  for (const auto& [label, picture] : {std::pair{"wizard image:  ", &f.wizardImage},
                                       std::pair{"header image:  ", &f.headerImage}}) {
    SkpImage parts;
    if (!picture->empty() &&
        !SkpImageProblem(reinterpret_cast<const unsigned char*>(picture->data()), picture->size(),
                         &parts))
      out << label << parts.width << " x " << parts.height << " pixels\n";
  }
  const std::string program = report.outputPath.substr(NameStart(report.outputPath));
  if (report.signedFiles)
    out << "signed:        the engine, the uninstaller (" << report.uninstallerSize
        << " bytes, carried) and the installer\n";
  out << "size:          " << report.pack.fileSize << " bytes\n"
      << "silent:        " << Quoted(program) << " /S\n";
  return out.str();
}

}  // namespace setupkit
