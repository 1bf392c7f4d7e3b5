// The expansion's speed inside the 32-bit program: ExpandEngine of the core as setup.exe links
// it, from a stream file into a file in the temporary folder, both through msvcrt's stdio,
// timed with QueryPerformanceCounter from the first read to the return (the output's last
// partial buffer is written by the close, outside the timing).
//
//   expand_bench STREAM ORIGINAL [ROUNDS]
//
// ORIGINAL is the file the stream expands to; every round's digest is checked against it.
// Prints the fastest and the median round in MB/s (10^6 bytes of output per second).
// Exit status 0, or 1 when a file cannot be used or a round wrote other bytes.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bootstrap/core/bit_reader.h"
#include "bootstrap/core/engine_digest.h"
#include "bootstrap/core/expand.h"

static int DigestFile(const char* path, EngineDigest* digest) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  static unsigned char buffer[1 << 16];
  StartDigest(digest);
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) DigestBytes(digest, buffer, count);
  fclose(file);
  return 1;
}

static int CompareSeconds(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: expand_bench STREAM ORIGINAL [ROUNDS]\n");
    return 1;
  }
  int rounds = argc > 3 ? atoi(argv[3]) : 15;
  if (rounds < 1 || rounds > 1000) rounds = 15;
  EngineDigest expected;
  if (!DigestFile(argv[2], &expected)) {
    fprintf(stderr, "expand_bench: cannot read %s\n", argv[2]);
    return 1;
  }
  char output[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, output);
  if (length == 0 || length + strlen("_expand_bench.out") >= MAX_PATH) return 1;
  strcat(output, "_expand_bench.out");

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  static double seconds[1000];
  for (int round = 0; round < rounds; ++round) {
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(output, "wb");
    if (!in || !out) {
      fprintf(stderr, "expand_bench: cannot open %s or %s\n", argv[1], output);
      return 1;
    }
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    BitReader* reader = CreateBitReader(in);
    EngineDigest written;
    ExpandEngine(reader, out, &written);
    QueryPerformanceCounter(&end);
    ReleaseBitReader(reader, 0);
    fclose(out);
    fclose(in);
    if (!DigestsEqual(&written, &expected)) {
      fprintf(stderr, "expand_bench: round %d wrote other bytes than %s\n", round, argv[2]);
      DeleteFileA(output);
      return 1;
    }
    seconds[round] = (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
  }
  DeleteFileA(output);
  qsort(seconds, rounds, sizeof seconds[0], CompareSeconds);
  double megabytes = expected.size / 1e6;
  printf("expansion of %lu bytes, %d rounds: fastest %.1f MB/s, median %.1f MB/s\n",
         (unsigned long)expected.size, rounds, megabytes / seconds[0],
         megabytes / seconds[rounds / 2]);
  return 0;
}
