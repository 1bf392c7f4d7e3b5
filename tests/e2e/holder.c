/* Holds a file open, so that other processes cannot use it, until a release file appears or a
 * time limit passes: holder <path> <release-path> <seconds> [read].
 * Without "read" it opens the file for reading and writing without sharing, so that no other
 * process can open it, and creates it when it is missing. With "read" it opens an existing
 * file for reading and shares reading only: others may still read it or load it as a library,
 * but cannot write, rename or delete it.
 * Prints "held" once it holds the file, then "released" when the release file has appeared or
 * "timed out"; prints "error=..." and exits with 1 when it cannot open the file. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
  int readOnly = argc == 5 && strcmp(argv[4], "read") == 0;
  if (argc != 4 && !readOnly) {
    printf("error=usage: holder <path> <release-path> <seconds> [read]\n");
    return 2;
  }
  HANDLE file = readOnly ? CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, NULL)
                         : CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS,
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
