// A sample setup engine: shows the contract between the bootstrap and an engine. Its "Setup"
// reads the package it is handed, as a real engine would, and writes what it received as
// key=value lines, so that a test outside can check the hand-over byte for byte.
//
// Report keys: package_path, command_tail (with command_tail_length), engine_path (this
// library's own file), trailer_offset, engine_offset, engine_field1, engine_field2,
// package_name_offset, data_size and data_hex (the bytes from EngineField1 to the trailer).
// When the package cannot be read, error names the reason and the trailer keys are missing.
// Text values are escaped: bytes below 32, 127 and above and '%' become %XX, so every value
// stays on its line and a tab or a trailing blank shows.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "package/trailer.h"

static HMODULE OwnModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) OwnModule = instance;
  return TRUE;
}

// The report as it grows, on the heap: the data may be of any size.
struct Report {
  char* text;
  size_t length;
  size_t capacity;
};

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
  AddKey(report, key);
  for (const unsigned char* p = (const unsigned char*)value; *p; ++p) {
    if (*p < 32 || *p >= 127 || *p == '%') {
      char escape[3] = {'%', hex[*p >> 4], hex[*p & 15]};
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
  AddKey(report, key);
  for (size_t i = 0; i < count; ++i) {
    char pair[2] = {hex[bytes[i] >> 4], hex[bytes[i] & 15]};
    AddBytes(report, pair, 2);
  }
  AddText(report, "\n");
}

// The engine's own data lies from EngineField1, the end of the engine stream, to the trailer.
static void AddDataLines(Report* report, FILE* package, uint32_t from, long to) {
  size_t size = to >= (long)from ? (size_t)(to - (long)from) : 0;
  unsigned char* data = (unsigned char*)malloc(size + 1);
  if (to < (long)from || !data || !SeekToOffset(package, from) ||
      fread(data, 1, size, package) != size) {
    AddEscapedLine(report, "error", "cannot read data");
  } else {
    AddNumberLine(report, "data_size", size);
    AddHexLine(report, "data_hex", data, size);
  }
  free(data);
}

static void AddPackageLines(Report* report, const char* packagePath) {
  FILE* package = fopen(packagePath, "rb");
  if (!package) {
    AddEscapedLine(report, "error", "cannot open package");
    return;
  }
  PackageTrailer trailer;
  long trailerOffset = 0;
  if (FindTrailer(package, &trailer, &trailerOffset)) {
    AddNumberLine(report, "trailer_offset", (unsigned long)trailerOffset);
    AddNumberLine(report, "engine_offset", trailer.EngineOffset);
    AddNumberLine(report, "engine_field1", trailer.EngineField1);
    AddNumberLine(report, "engine_field2", trailer.EngineField2);
    AddNumberLine(report, "package_name_offset", trailer.PackageNameOffset);
    AddDataLines(report, package, trailer.EngineField1, trailerOffset);
  } else {
    AddEscapedLine(report, "error", "no trailer");
  }
  fclose(package);
}

// SAMPLE_ENGINE_REPORT when set, else engine-report.txt beside the package.
static void ChooseReportPath(const char* packagePath, char* path, size_t capacity) {
  DWORD length = GetEnvironmentVariableA("SAMPLE_ENGINE_REPORT", path, (DWORD)capacity);
  if (length > 0 && length < capacity) return;
  const char* separator = strrchr(packagePath, '\\');
  size_t directory = separator ? (size_t)(separator + 1 - packagePath) : 0;
  snprintf(path, capacity, "%.*sengine-report.txt", (int)directory, packagePath);
}

extern "C" __declspec(dllexport) int WINAPI Setup(const char* packagePath,
                                                  const char* commandTail) {
  char enginePath[MAX_PATH] = "";
  GetModuleFileNameA(OwnModule, enginePath, MAX_PATH);

  Report report = {0, 0, 0};
  AddEscapedLine(&report, "package_path", packagePath);
  AddEscapedLine(&report, "command_tail", commandTail);
  AddNumberLine(&report, "command_tail_length", strlen(commandTail));
  AddEscapedLine(&report, "engine_path", enginePath);
  AddPackageLines(&report, packagePath);

  char reportPath[1024];
  ChooseReportPath(packagePath, reportPath, sizeof reportPath);
  FILE* out = fopen(reportPath, "wb");
  if (out) {
    fwrite(report.text, 1, report.length, out);
    fclose(out);
  }
  free(report.text);
  return out ? 0 : 1;
}
