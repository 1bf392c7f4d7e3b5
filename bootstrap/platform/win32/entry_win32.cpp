// The program's own start-up: forms the command tail by the bootstrap's rule (the toolchain's
// start-up uses another), enters WinMain and ends through the C library's exit.
#include <stdlib.h>
#include <windows.h>

#include "bootstrap/core/command_tail.h"
#include "bootstrap/run/run.h"

static int IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte); }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandTail, int) {
  return RunBootstrap((ModuleHandle)instance, commandTail);
}

extern "C" void SetupStartup() {
  const char* tail = FindCommandTail(GetCommandLineA(), IsAnsiLeadByte);
  STARTUPINFOA startup;
  startup.dwFlags = 0;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  exit(WinMain(GetModuleHandleA(0), 0, (LPSTR)tail, show));
}
