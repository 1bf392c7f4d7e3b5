// A setup engine of a realistic size for the run's benchmark: "Setup" only creates the file
// named by the command tail, so that the benchmark can tell a run that reached the engine,
// and the payload (several megabytes) rides along as read-only data.
#include <windows.h>

// The payload, placed by the assembler; Setup refers to it so that the linker keeps it.
asm(".section .rdata,\"dr\"\n"
    ".globl _BenchPayload\n"
    "_BenchPayload:\n"
    ".incbin \"" SETUP_BENCH_PAYLOAD
    "\"\n"
    ".text\n");
extern "C" const unsigned char BenchPayload[];

static volatile unsigned char FirstByte;

extern "C" __declspec(dllexport) int WINAPI
    Setup(const char* /*packagePath*/, const char* commandTail) {
  FirstByte = BenchPayload[0];
  HANDLE mark = CreateFileA(commandTail, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  return 0;
}
