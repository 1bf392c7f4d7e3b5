#include "tests/support/fake_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "bootstrap/platform/platform.h"
#include "tests/support/test_files.h"

namespace {

FakeSystem system_;
std::map<FILE*, std::string> streams_;
char dummyModule;
char dummyEntry;
char dummyResult;

void Log(const std::string& entry) { system_.calls.push_back(entry); }

unsigned CopyResult(const std::string& value, char* buffer, unsigned size) {
  if (value.size() + 1 > size) return static_cast<unsigned>(value.size() + 1);
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  return static_cast<unsigned>(value.size());
}

}  // namespace

FakeSystem& Fake() { return system_; }

void ResetFake(const std::string& sandbox) {
  system_ = FakeSystem();
  system_.sandbox = sandbox;
}

std::string HostPath(const std::string& windowsPath) {
  std::string flat = windowsPath;
  for (char& c : flat) {
    if (c == '\\' || c == '/') c = '#';
    if (c == ':') c = '@';
  }
  return system_.sandbox + "/" + flat;
}

std::vector<std::string> CallsNamed(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : system_.calls)
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  return found;
}

// The core's one allocation, made to fail on request (linked with --wrap=calloc).
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  if (system_.callocFails) {
    system_.callocFails = false;
    return nullptr;
  }
  return __real_calloc(count, size);
}

unsigned PlatformGetModuleFileName(ModuleHandle, char* buffer, unsigned size) {
  Log("GetModuleFileName");
  if (system_.moduleQueryCut) {
    buffer[0] = 0;
    return 0;
  }
  unsigned length = CopyResult(system_.modulePath, buffer, size);
  if (length >= size) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}

// The short forms: all or nothing, the buffer emptied when there is none.
static unsigned CopyShortForm(const std::string& value, char* buffer, unsigned size) {
  if (value.empty() || value.size() + 1 > size) {
    buffer[0] = 0;
    return 0;
  }
  return CopyResult(value, buffer, size);
}

unsigned PlatformGetShortModuleFileName(ModuleHandle, char* buffer, unsigned size) {
  Log("GetShortModuleFileName");
  return CopyShortForm(system_.shortModulePath, buffer, size);
}

unsigned PlatformGetShortTempPath(char* buffer, unsigned size) {
  Log("GetShortTempPath");
  return CopyShortForm(system_.shortTempPath, buffer, size);
}

unsigned PlatformGetTempPath(char* buffer, unsigned size) {
  Log("GetTempPath");
  unsigned length = CopyResult(system_.tempPath, buffer, size);
  return system_.tempPathResult ? system_.tempPathResult : length;
}

unsigned PlatformGetWindowsDirectory(char* buffer, unsigned size) {
  Log("GetWindowsDirectory");
  return CopyResult(system_.windowsDirectory, buffer, size);
}

void PlatformGetTempFileName(const char* directory, const char* prefix, char* buffer) {
  Log(std::string("GetTempFileName ") + directory + " " + prefix);
  CopyResult(system_.tempFileName, buffer, 260);
  if (FILE* created = std::fopen(HostPath(system_.tempFileName).c_str(), "wb"))
    std::fclose(created);
}

// '?' is the ANSI code page's stand-in for a character it lacks; no Windows file name holds it.
static bool Unopenable(const char* path) {
  return system_.unopenable.count(path) || std::strchr(path, '?');
}

static FILE* OpenStream(const char* path, const char* mode) {
  bool writing = std::strchr(mode, 'w') != nullptr;
  FILE* stream = nullptr;
  if (writing && system_.writesFail.count(path)) {
    // The file is made, but nothing written reaches it: a stream open for reading refuses
    // every write, as a full disk does, on glibc and msvcrt alike.
    if (FILE* created = std::fopen(HostPath(path).c_str(), "wb")) std::fclose(created);
    stream = std::fopen(HostPath(path).c_str(), "rb");
  } else {
    stream = std::fopen(HostPath(path).c_str(), mode);
  }
  if (stream) {
    ++system_.openStreams;
    streams_[stream] = path;
  }
  return stream;
}

FILE* PlatformOpenFile(const char* path, const char* mode) {
  Log(std::string("Open ") + path + " " + mode);
  return Unopenable(path) ? nullptr : OpenStream(path, mode);
}

void PlatformRemoveEntry(const char* path) {
  Log(std::string("RemoveEntry ") + path);
  if (!system_.keptEntries.count(path)) std::remove(HostPath(path).c_str());
}

FILE* PlatformCreateNewFile(const char* path) {
  Log(std::string("CreateNew ") + path);
  if (Unopenable(path) || FileExists(HostPath(path))) return nullptr;
  if (system_.linkedWhenMade.count(path)) return nullptr;  // made, found linked, removed again
  return OpenStream(path, "wb");
}

// The core closes its streams with fclose; count them through a wrapper too.
extern "C" int __real_fclose(FILE* stream);
extern "C" int __wrap_fclose(FILE* stream) {
  auto found = streams_.find(stream);
  if (found != streams_.end()) {
    Log("Close " + found->second);
    --system_.openStreams;
    streams_.erase(found);
  }
  return __real_fclose(stream);
}

DeleteResult PlatformDeleteFile(const char* path) {
  Log(std::string("Delete ") + path);
  if (system_.deletesInUse != 0) {
    if (system_.deletesInUse > 0) --system_.deletesInUse;
    return kDeleteInUse;
  }
  if (system_.deleteFails) return kDeleteFailed;
  return std::remove(HostPath(path).c_str()) == 0 ? kDeleted : kDeleteFailed;
}

void PlatformSleep(unsigned milliseconds) { Log("Sleep " + std::to_string(milliseconds)); }

FileGuard PlatformOpenGuard(const char* path) {
  if (system_.beforeGuard) system_.beforeGuard(HostPath(path));
  Log(std::string("OpenGuard ") + path);
  if (system_.guardFails) return nullptr;
  return std::fopen(HostPath(path).c_str(), "rb");
}

unsigned PlatformReadGuard(FileGuard guard, unsigned char* buffer, unsigned size) {
  if (system_.guardEndless) {
    std::memset(buffer, 0, size);
    return size;
  }
  return static_cast<unsigned>(std::fread(buffer, 1, size, static_cast<FILE*>(guard)));
}

void PlatformCloseGuard(FileGuard guard) {
  Log("CloseGuard");
  std::fclose(static_cast<FILE*>(guard));
}

ModuleHandle PlatformLoadLibrary(const char* path) {
  Log(std::string("Load ") + path);
  FILE* file = std::fopen(HostPath(path).c_str(), "rb");
  system_.engineAtLoad.clear();
  if (file) {
    int c;
    while ((c = std::getc(file)) != EOF) system_.engineAtLoad.push_back(static_cast<char>(c));
    std::fclose(file);
  }
  if (system_.loadFails || !file) return nullptr;
  return &dummyModule;
}

long PlatformGetLastError() {
  Log("GetLastError");
  return system_.loadError;
}

EngineEntry PlatformGetProcAddress(ModuleHandle, const char* name) {
  Log(std::string("GetProcAddress ") + name);
  if (system_.reportsResult && std::strcmp(name, "SetupKitResult") == 0) return &dummyResult;
  return system_.hasSetup && std::strcmp(name, "Setup") == 0 ? &dummyEntry : nullptr;
}

void PlatformCallEngine(EngineEntry, const char* packagePath, const char* commandTail) {
  Log(std::string("Call ") + packagePath + "|" + commandTail);
}

int PlatformCallResult(EngineEntry) {
  Log("Result");
  return system_.reportedResult;
}

void PlatformFreeLibrary(ModuleHandle) { Log("FreeLibrary"); }

void PlatformFormatLoadFailure(char* buffer, const char* format, const char* path, long code) {
  Log("Format");
  std::snprintf(buffer, 1024, format, path, code);
}

void PlatformShowErrorBox(const char* text, const char* caption) {
  Log(std::string("Box ") + text + "|" + caption);
  system_.boxes.push_back(text);
}
