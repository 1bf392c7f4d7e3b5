/* Engines that break the calling convention of Setup, for the tests of the run that must
 * survive them: built as cdecl_engine, its Setup removes nothing from the stack (a plain
 * __declspec(dllexport) function, which mingw exports as "Setup"); built as
 * stdcall12_engine, it is a stdcall function of three arguments that removes 12 bytes.
 * Either writes package_path and command_tail to SAMPLE_ENGINE_REPORT, else to
 * engine-report.txt beside the package, so that a test sees that it ran. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static int WriteReport(const char* packagePath, const char* commandTail) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("SAMPLE_ENGINE_REPORT", path, MAX_PATH);
  FILE* out;
  if (length == 0 || length >= MAX_PATH) {
    const char* separator = strrchr(packagePath, '\\');
    int directory = separator ? (int)(separator + 1 - packagePath) : 0;
    snprintf(path, sizeof path, "%.*sengine-report.txt", directory, packagePath);
  }
  out = fopen(path, "wb");
  if (!out) return 1;
  fprintf(out, "package_path=%s\ncommand_tail=%s\n", packagePath, commandTail);
  fclose(out);
  return 0;
}

#ifdef CONVENTION_ENGINE_REMOVES_12
/* Exported undecorated, as the kit's entry macro does for the two-argument form. */
__asm__(".section .drectve\n\t.ascii \" -export:Setup=Setup@12\"\n\t.text");
__declspec(dllexport) int __stdcall Setup(const char* packagePath, const char* commandTail,
                                          int unused) {
  (void)unused; /* the caller passed two arguments: the third is not there to read */
  return WriteReport(packagePath, commandTail);
}
#else
__declspec(dllexport) int Setup(const char* packagePath, const char* commandTail) {
  return WriteReport(packagePath, commandTail);
}
#endif
