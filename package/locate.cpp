#include "package/locate.h"

#include "bootstrap/messages.h"
#include "bootstrap/show_error.h"

char PackagePath[kPathCapacity];
PackageTrailer LoadedTrailer;

// Sets PackagePath from the program's own path and the stored name; 0 when the name does not fit.
static int SetPackagePath(ModuleHandle instance, FILE* program) {
  PlatformGetModuleFileName(instance, PackagePath, sizeof PackagePath);
  if (LoadedTrailer.PackageNameOffset == 0) return 1;
  if (SpliceStoredName(program, LoadedTrailer.PackageNameOffset, PackagePath, sizeof PackagePath))
    return 1;
  PackagePath[0] = 0;
  return 0;
}

int LocatePackage(ModuleHandle instance, FILE** programStream) {
  char programPath[kPathCapacity];
  FILE* program = 0;
  if (PlatformGetModuleFileName(instance, programPath, sizeof programPath))
    program = PlatformOpenFile(programPath, "rb");
  if (!program) {
    ShowError(MESSAGE_CANNOT_OPEN);
    return 0;
  }
  if (!FindTrailer(program, &LoadedTrailer, 0) || !SetPackagePath(instance, program)) {
    ShowError(MESSAGE_DAMAGED);
    fclose(program);
    return 0;
  }
  SeekToOffset(program, LoadedTrailer.EngineOffset);
  *programStream = program;
  return 1;
}
