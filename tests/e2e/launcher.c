/* Starts one program with an exact command line, waits for it and prints its exit code.
 *
 * The values come from environment variables, so that tabs, quotes and trailing blanks reach
 * CreateProcessA unchanged (a command line formed from arguments would be re-quoted):
 *   LAUNCH_APP      application name; empty or unset: taken from the command line
 *   LAUNCH_CMDLINE  the child's command line, byte for byte
 *   LAUNCH_CWD      the child's current directory; unset: the launcher's
 *   LAUNCH_ENV_X    sets X for the child (LAUNCH_ENV_TMP=A:\ gives the child TMP=A:\)
 * Prints "pid=N" before the wait and "exit_code=N" after it, and exits with the child's code;
 * when the child cannot be started it prints "error=..." and exits with 255. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define OVERRIDE_PREFIX "LAUNCH_ENV_"

/* The variable's value in a new heap block, or null when it is unset. */
static char* CopyVariable(const char* name) {
  DWORD size = GetEnvironmentVariableA(name, NULL, 0);
  if (size == 0) return NULL;
  char* value = (char*)malloc(size);
  if (!value) return NULL;
  if (GetEnvironmentVariableA(name, value, size) >= size) value[0] = 0;
  return value;
}

/* Applies every LAUNCH_ENV_X=value to the launcher's own environment, which the child inherits.
 * The names are collected first: the block must not change while it is walked. */
static void ApplyOverrides(void) {
  char* block = GetEnvironmentStringsA();
  size_t prefixLength = strlen(OVERRIDE_PREFIX);
  size_t blockLength = 0;
  while (block[blockLength]) blockLength += strlen(block + blockLength) + 1;
  char* copy = (char*)malloc(blockLength + 1);
  if (!copy) return;
  memcpy(copy, block, blockLength + 1);
  FreeEnvironmentStringsA(block);

  for (char* entry = copy; *entry; entry += strlen(entry) + 1) {
    if (_strnicmp(entry, OVERRIDE_PREFIX, prefixLength) != 0) continue;
    char* equals = strchr(entry + prefixLength, '=');
    if (!equals || equals == entry + prefixLength) continue;
    *equals = 0;
    SetEnvironmentVariableA(entry + prefixLength, equals + 1);
    *equals = '=';
  }
  free(copy);
}

int main(void) {
  char* application = CopyVariable("LAUNCH_APP");
  char* commandLine = CopyVariable("LAUNCH_CMDLINE");
  char* directory = CopyVariable("LAUNCH_CWD");
  if (!commandLine) {
    printf("error=LAUNCH_CMDLINE is not set\n");
    return 255;
  }
  if (application && !application[0]) application = NULL;
  ApplyOverrides();

  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(application, commandLine, NULL, NULL, FALSE, 0, NULL, directory, &startup,
                      &process)) {
    printf("error=CreateProcessA failed (%lu)\n", (unsigned long)GetLastError());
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
