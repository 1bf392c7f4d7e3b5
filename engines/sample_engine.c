/* A sample setup engine on the engine kit: the example to copy. Its Setup reads the package it
 * is handed and writes what it received as key=value lines, so that a test outside can check
 * the hand-over byte for byte.
 *
 * Report keys: package_path, command_tail (with command_tail_length), engine_path (this
 * library's own file), windows_version (what GetVersionExA says, major.minor), trailer_offset,
 * engine_offset, engine_field1, engine_field2, package_name_offset, stored_name (when there is
 * one), data_offset, data_size and data_hex (the data region). When the package cannot be
 * read, error names the reason and the package keys are missing. Text values are escaped:
 * bytes below 32, 127 and above and '%' become %XX, so every value stays on its line and a tab
 * or a trailing blank shows.
 *
 * Built as dependent_engine, it also imports DependencyValue from dep.dll and reports its
 * result as dependency_value. With SAMPLE_ENGINE_WAIT set to a path, Setup returns only once
 * that file exists (at most a minute after the report is written), so that a test can act
 * while the engine is loaded. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <setupkit/engine.h>

static HMODULE OwnModule;

#ifdef SAMPLE_ENGINE_WITH_DEPENDENCY
__declspec(dllimport) int DependencyValue(void);
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) OwnModule = instance;
  return TRUE;
}

/* The report as it grows, on the heap: the data may be of any size. */
typedef struct Report {
  char* text;
  size_t length;
  size_t capacity;
} Report;

static void AddBytes(Report* report, const char* bytes, size_t count) {
  if (report->length + count + 1 > report->capacity) {
    size_t capacity = (report->length + count + 1) * 2;
    char* grown = (char*)realloc(report->text, capacity);
    if (!grown) return;
    report->text = grown;
    report->capacity = capacity;
  }
  memcpy(report->text + report->length, bytes, count);
  report->length += count;
  report->text[report->length] = 0;
}

static void AddText(Report* report, const char* text) { AddBytes(report, text, strlen(text)); }

static void AddKey(Report* report, const char* key) {
  AddText(report, key);
  AddText(report, "=");
}

static void AddEscapedLine(Report* report, const char* key, const char* value) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char* p;
  AddKey(report, key);
  for (p = (const unsigned char*)value; *p; ++p) {
    if (*p < 32 || *p >= 127 || *p == '%') {
      char escape[3];
      escape[0] = '%';
      escape[1] = hex[*p >> 4];
      escape[2] = hex[*p & 15];
      AddBytes(report, escape, 3);
    } else {
      AddBytes(report, (const char*)p, 1);
    }
  }
  AddText(report, "\n");
}

static void AddNumberLine(Report* report, const char* key, unsigned long value) {
  char digits[16];
  snprintf(digits, sizeof digits, "%lu", value);
  AddKey(report, key);
  AddText(report, digits);
  AddText(report, "\n");
}

static void AddHexLine(Report* report, const char* key, const unsigned char* bytes, size_t count) {
  static const char hex[] = "0123456789abcdef";
  size_t i;
  AddKey(report, key);
  for (i = 0; i < count; ++i) {
    char pair[2];
    pair[0] = hex[bytes[i] >> 4];
    pair[1] = hex[bytes[i] & 15];
    AddBytes(report, pair, 2);
  }
  AddText(report, "\n");
}

/* The version Windows reports to this process: with a manifest that lists the system among its
 * supported ones, the real one; without, the one kept for older programs. */
static void AddVersionLine(Report* report) {
  OSVERSIONINFOA version;
  char text[32];
  memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return;
  snprintf(text, sizeof text, "%lu.%lu", (unsigned long)version.dwMajorVersion,
           (unsigned long)version.dwMinorVersion);
  AddEscapedLine(report, "windows_version", text);
}

static void AddDataLines(Report* report, SetupKitPackage* package) {
  unsigned char* data = (unsigned char*)malloc((size_t)package->DataSize + 1);
  if (!data || SetupKitReadData(package, 0, data, package->DataSize) != package->DataSize) {
    AddEscapedLine(report, "error", "cannot read data");
  } else {
    AddNumberLine(report, "data_offset", package->DataOffset);
    AddNumberLine(report, "data_size", package->DataSize);
    AddHexLine(report, "data_hex", data, package->DataSize);
  }
  free(data);
}

static void AddPackageLines(Report* report, const char* packagePath) {
  SetupKitPackage package;
  if (!SetupKitOpenPackage(packagePath, &package)) {
    AddEscapedLine(report, "error", SetupKitProblemText(package.Problem));
    return;
  }
  AddNumberLine(report, "trailer_offset", package.TrailerOffset);
  AddNumberLine(report, "engine_offset", package.EngineOffset);
  AddNumberLine(report, "engine_field1", package.EngineField1);
  AddNumberLine(report, "engine_field2", package.EngineField2);
  AddNumberLine(report, "package_name_offset", package.PackageNameOffset);
  if (package.HasStoredName) AddEscapedLine(report, "stored_name", package.StoredName);
  AddDataLines(report, &package);
  SetupKitClosePackage(&package);
}

static void WaitForRelease(void) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("SAMPLE_ENGINE_WAIT", path, MAX_PATH);
  int waited;
  if (length == 0 || length >= MAX_PATH) return;
  for (waited = 0; waited < 60000 && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
       waited += 10)
    Sleep(10);
}

/* SAMPLE_ENGINE_REPORT when set, else engine-report.txt beside the package. */
static void ChooseReportPath(const char* packagePath, char* path, size_t capacity) {
  DWORD length = GetEnvironmentVariableA("SAMPLE_ENGINE_REPORT", path, (DWORD)capacity);
  const char* separator;
  size_t directory;
  if (length > 0 && length < capacity) return;
  separator = strrchr(packagePath, '\\');
  directory = separator ? (size_t)(separator + 1 - packagePath) : 0;
  snprintf(path, capacity, "%.*sengine-report.txt", (int)directory, packagePath);
}

SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) {
  char enginePath[MAX_PATH] = "";
  char reportPath[1024];
  Report report = {0, 0, 0};
  FILE* out;
  GetModuleFileNameA(OwnModule, enginePath, MAX_PATH);

  AddEscapedLine(&report, "package_path", packagePath);
  AddEscapedLine(&report, "command_tail", commandTail);
  AddNumberLine(&report, "command_tail_length", strlen(commandTail));
  AddEscapedLine(&report, "engine_path", enginePath);
  AddVersionLine(&report);
#ifdef SAMPLE_ENGINE_WITH_DEPENDENCY
  AddNumberLine(&report, "dependency_value", (unsigned long)DependencyValue());
#endif
  AddPackageLines(&report, packagePath);

  ChooseReportPath(packagePath, reportPath, sizeof reportPath);
  out = fopen(reportPath, "wb");
  if (out) {
    fwrite(report.text, 1, report.length, out);
    fclose(out);
  }
  free(report.text);
  WaitForRelease();
  return out ? 0 : 1;
}
