#include "bootstrap/run/run.h"

#include "bootstrap/run/extract_engine.h"
#include "bootstrap/run/locate.h"
#include "bootstrap/run/messages.h"
#include "bootstrap/run/placement.h"
#include "bootstrap/run/show_error.h"

ModuleHandle ProgramInstance;
const char* CommandTail;

// A scanner often still holds a freshly unloaded library for a moment: ten tries, 100 ms apart,
// about a second in all, before the file is left as it is.
enum { kDeleteTries = 10, kDeletePause = 100 };

// setup.exe exits with 0 on every path. The stubs that pack --files uses are built with
// SETUP_EXIT_WITH_RESULT and exit with the result the engine reports through the kit, which
// exports "SetupKitResult" only from an engine that reports; an engine without it gets 0. A run
// that never reaches the engine fails as an installer does.
#ifdef SETUP_EXIT_WITH_RESULT
enum { kRunFailed = 1603 };
static int ExitStatus;
#define RUN_EXIT_STATUS ExitStatus
#else
#define RUN_EXIT_STATUS 0
#endif

static void DeleteEngineFile() {
  for (int tries = 1; PlatformDeleteFile(EnginePath) == kDeleteInUse && tries < kDeleteTries;
       ++tries)
    PlatformSleep(kDeletePause);
}

// Loads the engine and hands over to it; the engine file stays for the caller to delete.
static void RunEngine() {
  ModuleHandle engine = PlatformLoadLibrary(EnginePath);
  if (!engine) {
    long code = PlatformGetLastError();
    ReleaseEngineGuard();
    char text[kLastMessageCapacity];
    PlatformFormatLoadFailure(text, MESSAGE_LOAD_FAILED_FORMAT, EnginePath, code);
    ShowError(text);
    return;
  }
  ReleaseEngineGuard();
  EngineEntry entry = PlatformGetProcAddress(engine, "Setup");
  if (entry) {
    PlatformCallEngine(entry, PackagePath, CommandTail);
#ifdef SETUP_EXIT_WITH_RESULT
    EngineEntry result = PlatformGetProcAddress(engine, "SetupKitResult");
    ExitStatus = result ? PlatformCallResult(result) : 0;
#endif
  } else {
    ShowError(MESSAGE_NO_ENTRY_POINT);
  }
  PlatformFreeLibrary(engine);
}

int RunBootstrap(ModuleHandle instance, const char* commandTail) {
  ProgramInstance = instance;
  CommandTail = commandTail;
  LastMessage[0] = 0;
#ifdef SETUP_EXIT_WITH_RESULT
  ExitStatus = kRunFailed;
#endif
  if (!ExtractEngine()) {
    ShowError(MESSAGE_EXTRACTION_FAILED);
    return RUN_EXIT_STATUS;
  }
  RunEngine();
  DeleteEngineFile();
  return RUN_EXIT_STATUS;
}
