/* Holds a file open without sharing, so that no other process can open it, until a release
 * file appears or a time limit passes: holder <path> <release-path> <seconds>.
 * Creates the file when it is missing. Prints "held" once it holds the file, then "released"
 * when the release file has appeared or "timed out"; prints "error=..." and exits with 1 when
 * it cannot open the file. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

/* 1 when the file at path appears within limit milliseconds, else 0. */
static int WaitForFile(const char* path, DWORD limit) {
  DWORD start = GetTickCount();
  for (;;) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return 1;
    if (GetTickCount() - start >= limit) return 0;
    Sleep(10);
  }
}

int main(int argc, char** argv) {
  if (argc != 4) {
    printf("error=usage: holder <path> <release-path> <seconds>\n");
    return 2;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    printf("error=CreateFileA failed (%lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  int released = WaitForFile(argv[2], (DWORD)strtoul(argv[3], NULL, 10) * 1000);
  CloseHandle(file);
  printf(released ? "released\n" : "timed out\n");
  return 0;
}
