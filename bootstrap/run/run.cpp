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
  } else {
    ShowError(MESSAGE_NO_ENTRY_POINT);
  }
  PlatformFreeLibrary(engine);
}

int RunBootstrap(ModuleHandle instance, const char* commandTail) {
  ProgramInstance = instance;
  CommandTail = commandTail;
  LastMessage[0] = 0;
  if (!ExtractEngine()) {
    ShowError(MESSAGE_EXTRACTION_FAILED);
    return 0;
  }
  RunEngine();
  DeleteEngineFile();
  return 0;
}
