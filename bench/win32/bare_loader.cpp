// The least a bootstrap can do with an engine that is not compressed, as the yardstick of
// setup.exe's run: copy the DLL into the temporary folder, load it, call "Setup", unload it
// and delete the copy.
//
//   bare_loader ENGINE [COMMAND_TAIL]
//
// Exit status 0 when Setup was called, 1 otherwise (ReportFailure names the step). Linked with
// one of two reports: report_box.cpp (an error box, so the loader loads USER32 as setup.exe
// does) or report_stderr.cpp (KERNEL32 and msvcrt alone).
#include <windows.h>

#include <string.h>

#include "bench/win32/report.h"

typedef int(WINAPI* SetupEntry)(const char*, const char*);

int main(int argc, char** argv) {
  if (argc < 2) {
    ReportFailure("usage: bare_loader ENGINE [COMMAND_TAIL]");
    return 1;
  }
  char self[MAX_PATH];
  char copy[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, copy);
  if (!GetModuleFileNameA(nullptr, self, MAX_PATH) || length == 0 ||
      length + strlen("_bare.dll") >= MAX_PATH) {
    ReportFailure("bare_loader: cannot form the paths");
    return 1;
  }
  strcat(copy, "_bare.dll");
  if (!CopyFileA(argv[1], copy, FALSE)) {
    ReportFailure("bare_loader: cannot copy the engine");
    return 1;
  }
  int status = 1;
  HMODULE engine = LoadLibraryA(copy);
  if (engine) {
    SetupEntry setup = (SetupEntry)(void*)GetProcAddress(engine, "Setup");
    if (setup) {
      setup(self, argc > 2 ? argv[2] : "");
      status = 0;
    }
    FreeLibrary(engine);
  }
  DeleteFileA(copy);
  if (status) ReportFailure("bare_loader: cannot load or enter the engine");
  return status;
}
