// The bare loader's report in an error box, as setup.exe reports: the loader then loads USER32
// at its start, which costs a Wine process a good part of its start-up.
#include <windows.h>

#include "bench/win32/report.h"

void ReportFailure(const char* text) { MessageBoxA(nullptr, text, "Setup", MB_ICONERROR); }
