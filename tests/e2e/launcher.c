/* Starts one program with an exact command line, waits for it and prints its exit code.
 *
 * The values come from environment variables, so that tabs, quotes and trailing blanks reach
 * CreateProcessW unchanged (a command line formed from arguments would be re-quoted). They are
 * taken in their wide form, so that paths with characters of any alphabet arrive whole:
 *   LAUNCH_APP      application name; empty or unset: taken from the command line
 *   LAUNCH_CMDLINE  the child's command line, character for character
 *   LAUNCH_CWD      the child's current directory; unset: the launcher's
 *   LAUNCH_ENV_X    sets X for the child (LAUNCH_ENV_TMP=A:\ gives the child TMP=A:\)
 * Prints "pid=N" before the wait and "exit_code=N" after it, and exits with the child's code;
 * when the child cannot be started it prints "error=..." and exits with 255. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#define OVERRIDE_PREFIX L"LAUNCH_ENV_"

/* The variable's value in a new heap block, or null when it is unset. */
static wchar_t* CopyVariable(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, NULL, 0);
  if (size == 0) return NULL;
  wchar_t* value = (wchar_t*)malloc(size * sizeof(wchar_t));
  if (!value) return NULL;
  if (GetEnvironmentVariableW(name, value, size) >= size) value[0] = 0;
  return value;
}

/* Applies every LAUNCH_ENV_X=value to the launcher's own environment, which the child inherits.
 * The names are collected first: the block must not change while it is walked. */
static void ApplyOverrides(void) {
  wchar_t* block = GetEnvironmentStringsW();
  size_t prefixLength = wcslen(OVERRIDE_PREFIX);
  size_t blockLength = 0;
  while (block[blockLength]) blockLength += wcslen(block + blockLength) + 1;
  wchar_t* copy = (wchar_t*)malloc((blockLength + 1) * sizeof(wchar_t));
  if (!copy) return;
  memcpy(copy, block, (blockLength + 1) * sizeof(wchar_t));
  FreeEnvironmentStringsW(block);

  for (wchar_t* entry = copy; *entry; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, OVERRIDE_PREFIX, prefixLength) != 0) continue;
    wchar_t* equals = wcschr(entry + prefixLength, L'=');
    if (!equals || equals == entry + prefixLength) continue;
    *equals = 0;
    SetEnvironmentVariableW(entry + prefixLength, equals + 1);
    *equals = L'=';
  }
  free(copy);
}

int main(void) {
  wchar_t* application = CopyVariable(L"LAUNCH_APP");
  wchar_t* commandLine = CopyVariable(L"LAUNCH_CMDLINE");
  wchar_t* directory = CopyVariable(L"LAUNCH_CWD");
  if (!commandLine) {
    printf("error=LAUNCH_CMDLINE is not set\n");
    return 255;
  }
  if (application && !application[0]) application = NULL;
  ApplyOverrides();

  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(application, commandLine, NULL, NULL, FALSE, 0, NULL, directory, &startup,
                      &process)) {
    printf("error=CreateProcessW failed (%lu)\n", (unsigned long)GetLastError());
    return 255;
  }
  printf("pid=%lu\n", (unsigned long)process.dwProcessId);
  fflush(stdout);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  printf("exit_code=%lu\n", (unsigned long)code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)code;
}
