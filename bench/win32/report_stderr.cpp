// The bare loader's report on stderr: the loader needs KERNEL32 and msvcrt alone.
#include <stdio.h>

#include "bench/win32/report.h"

void ReportFailure(const char* text) { fprintf(stderr, "%s\n", text); }
