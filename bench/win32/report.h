// How the bare loader reports a failure; two implementations, one per loader build.
#ifndef SETUP_BENCH_WIN32_REPORT_H
#define SETUP_BENCH_WIN32_REPORT_H

void ReportFailure(const char* text);

#endif
