// The bootstrap run, from the entry values to the return of 0.
#ifndef SETUP_RUN_RUN_H
#define SETUP_RUN_RUN_H

#include "bootstrap/platform/platform.h"
#include "bootstrap/run/globals.h"

// The whole run: save the entry values, empty LastMessage, extract the engine, load it, call
// its "Setup" with PackagePath and the command tail, unload it, delete its file. Failures are
// reported in this order: an extraction failure, then "Setup.exe is damaged. (1)" (nothing
// loaded or deleted); a failed load as "Cannot load <path> (<code>)\r\n" (the file deleted);
// no "Setup" export as "Setup.exe is damaged. (2)" (unloaded after the report, then deleted).
// A delete that fails because the file is still in use is tried again for about a second, then
// given up silently. No closing box is shown. Returns 0; built with SETUP_EXIT_WITH_RESULT (the
// stubs), the code the engine reported through its "SetupKitResult" export (0 when it has none)
// and 1603 when the engine was never called.
int RunBootstrap(ModuleHandle instance, const char* commandTail);

#endif
