/* Elevation: whether this run has administrator rights, and the run started again elevated
 * when an install for all users is chosen in one that has not. The package is the stub file
 * setup.exe started from; the second run gets the same command tail with the scope's switch
 * and /RELAUNCHED, which keeps it from starting a third. */
/* windows.h (through install.h) before the headers that need its types. */
#include "engines/install/install.h"

#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

/* Bytes of the tail handed on: the longest tail setup.exe passes, and the switches added. */
#define RELAUNCH_TAIL_CAPACITY 8192

int IsElevated(const Engine* e) {
  HANDLE token;
  TOKEN_ELEVATION elevation;
  DWORD size = 0;
  int elevated = 0;
  /* The tests' hook: under Wine every process is elevated, so SETUP_INSTALL_UNELEVATED makes a
   * first run see itself without the rights; the run it starts again sees the truth. All it can
   * lead to is a consent prompt. */
  if (!e->Switches.Relaunched && GetEnvironmentVariableW(L"SETUP_INSTALL_UNELEVATED", 0, 0) > 0)
    return 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
    elevated = elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

/* The second run writes the result line of both into the same log, and takes the id's install
 * lock: this run gives up both before it starts it. */
static void HandOver(Engine* e) {
  if (e->Log != INVALID_HANDLE_VALUE) CloseHandle(e->Log);
  e->Log = INVALID_HANDLE_VALUE;
  if (e->Lock) ReleaseInstallLock(e->Lock);
  e->Lock = 0;
}

void RunAgainForScope(Engine* e, InstallScope scope) {
  char* tail = (char*)malloc(RELAUNCH_TAIL_CAPACITY);
  WCHAR* parameters = 0;
  WCHAR* program = WideFromAnsi(e->PackagePath);
  WCHAR* directory = (WCHAR*)calloc(MAX_PATH + 1, sizeof(WCHAR));
  SHELLEXECUTEINFOW run;
  DWORD code = RESULT_FAILED, error;
  if (!tail || !program || !directory ||
      !RelaunchTail(e->CommandTail, scope, tail, RELAUNCH_TAIL_CAPACITY) ||
      (parameters = WideFromAnsi(tail)) == 0) {
    Fail(e,
         "cannot start setup again for all users: the command line is too long or memory "
         "ran out");
    goto done;
  }
  if (!GetCurrentDirectoryW(MAX_PATH + 1, directory)) directory[0] = 0;
  LogLine(e, "starting setup again with administrator rights: %s", tail);
  memset(&run, 0, sizeof run);
  run.cbSize = sizeof run;
  run.fMask =
      SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | (e->Switches.Silent ? SEE_MASK_FLAG_NO_UI : 0);
  run.hwnd = e->Window;
  run.lpVerb = scope == ScopeMachine && !IsElevated(e) ? L"runas" : 0;
  run.lpFile = program;
  run.lpParameters = parameters;
  run.lpDirectory = directory[0] ? directory : 0;
  run.nShow = SW_SHOWNORMAL;
  HandOver(e);
  if (!ShellExecuteExW(&run) || !run.hProcess) {
    error = GetLastError();
    ReopenLog(e);
    if (error == ERROR_CANCELLED) {
      LogLine(e, "the consent prompt was declined");
      e->Result = RESULT_CANCELLED;
    } else {
      Fail(e,
           "cannot start setup with administrator rights (error %lu); run it as an "
           "administrator",
           (unsigned long)error);
    }
    goto done;
  }
  WaitForSingleObject(run.hProcess, INFINITE);
  if (!GetExitCodeProcess(run.hProcess, &code)) code = RESULT_FAILED;
  CloseHandle(run.hProcess);
  e->HandedOff = 1;
  e->Result = (int)code;
done:
  free(tail);
  free(parameters);
  free(program);
  free(directory);
}
