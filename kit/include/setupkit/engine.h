/* The kit for setup engines: the entry point that setup.exe calls, and read access to the
 * package the engine is handed. Plain C, usable from C and C++.
 *
 * An engine is a 32-bit DLL that exports "Setup", undecorated, as
 *     int __stdcall Setup(const char* packagePath, const char* commandTail);
 * setup.exe calls it once, on its only thread, and unloads and deletes the DLL as soon as it
 * returns; the result is not used. Write the entry with SETUPKIT_ENGINE_ENTRY:
 *
 *     #include <setupkit/engine.h>
 *     SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) {
 *       SetupKitPackage package;
 *       if (!SetupKitOpenPackage(packagePath, &package)) return 1;
 *       ... SetupKitReadData(&package, 0, buffer, sizeof buffer) ...
 *       SetupKitClosePackage(&package);
 *       return 0;
 *     }
 *
 * The package, byte by byte, and how its trailer is found: docs/format.md.
 */
#ifndef SETUPKIT_ENGINE_H
#define SETUPKIT_ENGINE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "setupkit/version.h"

#ifdef __cplusplus
#define SETUPKIT_EXTERN_C extern "C"
#else
#define SETUPKIT_EXTERN_C
#endif

/* Declares and begins the definition of the engine's entry point, exported as "Setup" without
 * the stdcall decoration (_Setup@8 / Setup@8) and without any linker option:
 * - mingw-w64 (GCC): an export directive in the object file maps "Setup" to Setup@8, as a
 *   module-definition file would; no -Wl,--kill-at, no .def.
 * - MSVC: a /EXPORT:Setup=_Setup@8 linker directive does the same (equivalently, a .def file
 *   with "EXPORTS Setup=_Setup@8", or that option on the link line).
 * - any other compiler: the declaration alone; export "Setup" with a .def file.
 * Use it once per DLL, at file scope, followed by the function body. */
#if defined(_MSC_VER)
#define SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) \
  __pragma(comment(linker, "/EXPORT:Setup=_Setup@8"))   \
      SETUPKIT_EXTERN_C int __stdcall Setup(const char* packagePath, const char* commandTail)
#elif defined(__GNUC__)
#define SETUPKIT_ENGINE_ENTRY(packagePath, commandTail)                       \
  __asm__(".section .drectve\n\t.ascii \" -export:Setup=Setup@8\"\n\t.text"); \
  SETUPKIT_EXTERN_C int __attribute__((stdcall))                              \
  Setup(const char* packagePath, const char* commandTail)
#else
/* Another compiler: the declaration alone; export "Setup" with a .def file. */
#define SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) \
  SETUPKIT_EXTERN_C int __stdcall Setup(const char* packagePath, const char* commandTail)
#endif

/* Bytes of SetupKitPackage.StoredName, terminator included: setup.exe never hands over a
 * package path longer than 255 characters, so no name it accepts is longer. */
#define SETUPKIT_NAME_CAPACITY 256

/* Why SetupKitOpenPackage failed. */
typedef enum SetupKitProblem {
  SetupKitNoProblem = 0,
  SetupKitCannotOpen = 1,      /* the file cannot be opened for reading */
  SetupKitNoTrailer = 2,       /* no signature where the search looks (docs/format.md) */
  SetupKitBadDataRegion = 3,   /* EngineField1 lies past the trailer: no data region */
  SetupKitBadTrailerOffset = 4 /* the signature is found, but the trailer would begin before
                                * the file's first byte, or at 2^31 or more, where setup.exe's
                                * positions do not reach */
} SetupKitProblem;

/* What an engine knows of its package once it is open. Read the fields; change none. */
typedef struct SetupKitPackage {
  /* The trailer's four fields, as stored. */
  uint32_t EngineOffset;      /* first byte of the compressed engine */
  uint32_t EngineField1;      /* the engine's own; setupkit pack writes where the data begins */
  uint32_t EngineField2;      /* the engine's own; setupkit pack --field2 N, default 0 */
  uint32_t PackageNameOffset; /* the stored name, or 0 when there is none */
  uint32_t TrailerOffset;     /* first byte of the trailer */
  /* The data region: from EngineField1 up to the stored name when the name lies between the
   * two, else up to the trailer. */
  uint32_t DataOffset;
  uint32_t DataSize;
  /* 1 when PackageNameOffset is not 0. StoredName then holds the name (bytes as stored, cut to
   * SETUPKIT_NAME_CAPACITY - 1 if longer); it is empty otherwise. Always terminated. */
  int HasStoredName;
  char StoredName[SETUPKIT_NAME_CAPACITY];
  SetupKitProblem Problem; /* SetupKitNoProblem while open */
  void* File;              /* the kit's own: the open file stream, null when closed */
} SetupKitPackage;

/* Opens the package file at path (the packagePath that Setup receives, or any other copy of a
 * package), finds its trailer with the same search setup.exe makes, and fills *package.
 * Returns 1 on success; the package is then open until SetupKitClosePackage. Returns 0 when it
 * fails: package->Problem says why, and nothing stays open. Safe to call from several threads
 * at once, each with a SetupKitPackage of its own. */
SETUPKIT_EXTERN_C int SetupKitOpenPackage(const char* path, SetupKitPackage* package);

#ifdef _WIN32
/* The same for a wide path: any other package on the machine, whatever script its folder's name
 * is written in (an installed uninstaller, for one). */
SETUPKIT_EXTERN_C int SetupKitOpenPackageW(const wchar_t* path, SetupKitPackage* package);
#endif

/* Reads up to size bytes of the data region, from position (counted from DataOffset), into
 * buffer. Never reads outside the region. Returns the number of bytes read: size, fewer at the
 * region's end or when the file is shorter than its trailer says, 0 from DataSize on or when
 * the package is not open. */
SETUPKIT_EXTERN_C size_t SetupKitReadData(SetupKitPackage* package, uint32_t position, void* buffer,
                                          size_t size);

/* Closes the package's file. Safe on a package that failed to open or is closed already. */
SETUPKIT_EXTERN_C void SetupKitClosePackage(SetupKitPackage* package);

/* A short English text for a problem, never null. */
SETUPKIT_EXTERN_C const char* SetupKitProblemText(SetupKitProblem problem);

#endif
