// The least a bootstrap can do with an engine that is not compressed, as the yardstick of
// setup.exe's run: copy the DLL into the temporary folder, load it, call "Setup", unload it
// and delete the copy.
//
//   bare_loader ENGINE [COMMAND_TAIL]
//
// Exit status 0 when Setup was called, 1 otherwise (with the step that failed on stderr).
#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef int(WINAPI* SetupEntry)(const char*, const char*);

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bare_loader ENGINE [COMMAND_TAIL]\n");
    return 1;
  }
  char self[MAX_PATH];
  char copy[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, copy);
  if (!GetModuleFileNameA(nullptr, self, MAX_PATH) || length == 0 ||
      length + strlen("_bare.dll") >= MAX_PATH) {
    fprintf(stderr, "bare_loader: cannot form the paths\n");
    return 1;
  }
  strcat(copy, "_bare.dll");
  if (!CopyFileA(argv[1], copy, FALSE)) {
    fprintf(stderr, "bare_loader: cannot copy %s (%lu)\n", argv[1], GetLastError());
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
  if (status) fprintf(stderr, "bare_loader: cannot load or enter %s\n", copy);
  return status;
}
