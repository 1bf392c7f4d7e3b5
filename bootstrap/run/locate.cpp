#include "bootstrap/run/locate.h"

#include "bootstrap/run/messages.h"
#include "bootstrap/run/show_error.h"

char PackagePath[kPathCapacity];
PackageTrailer LoadedTrailer;

// Set when the program file opened only by its short name, so that PackagePath names it so too.
static int ProgramPathIsShort;

// The program's own path into path (kPathCapacity bytes), in the form that opened the file.
static unsigned GetProgramPath(ModuleHandle instance, char* path) {
  return ProgramPathIsShort ? PlatformGetShortModuleFileName(instance, path, kPathCapacity)
                            : PlatformGetModuleFileName(instance, path, kPathCapacity);
}

// Opens the program file "rb" by the path the narrow query gives; when that path is cut or does
// not open, once more by its short name, if it has one that is exact and fits.
static FILE* OpenProgram(ModuleHandle instance, char* path) {
  for (ProgramPathIsShort = 0; ProgramPathIsShort < 2; ++ProgramPathIsShort) {
    if (!GetProgramPath(instance, path)) continue;
    FILE* program = PlatformOpenFile(path, "rb");
    if (program) return program;
  }
  return 0;
}

// Sets PackagePath from the program's own path and the stored name; 0 when the name does not fit.
static int SetPackagePath(ModuleHandle instance, FILE* program) {
  GetProgramPath(instance, PackagePath);
  if (LoadedTrailer.PackageNameOffset == 0) return 1;
  if (SpliceStoredName(program, LoadedTrailer.PackageNameOffset, PackagePath, sizeof PackagePath))
    return 1;
  PackagePath[0] = 0;
  return 0;
}

int LocatePackage(ModuleHandle instance, FILE** programStream) {
  char programPath[kPathCapacity];
  FILE* program = OpenProgram(instance, programPath);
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
