/* A minimal setup engine: installs its data as hello.txt into the folder named on setup.exe's
 * command line (the current folder without one). */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <setupkit/engine.h>

static int Fail(const char* text) {
  MessageBoxA(NULL, text, "Setup", MB_ICONERROR);
  return 1;
}

SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) {
  SetupKitPackage package;
  char target[MAX_PATH];
  char buffer[4096];
  uint32_t position = 0;
  size_t count;
  int length;
  FILE* out;

  if (!SetupKitOpenPackage(packagePath, &package))
    return Fail(SetupKitProblemText(package.Problem));
  length = snprintf(target, sizeof target, "%s%shello.txt", commandTail, *commandTail ? "\\" : "");
  if (length < 0 || length >= (int)sizeof target) {
    SetupKitClosePackage(&package);
    return Fail("The folder name is too long.");
  }
  out = fopen(target, "wb");
  if (!out) {
    SetupKitClosePackage(&package);
    return Fail("Cannot create hello.txt.");
  }
  while ((count = SetupKitReadData(&package, position, buffer, sizeof buffer)) > 0) {
    fwrite(buffer, 1, count, out);
    position += (uint32_t)count;
  }
  SetupKitClosePackage(&package);
  if (fclose(out) != 0 || position != package.DataSize) return Fail("Cannot write hello.txt.");
  return 0;
}
