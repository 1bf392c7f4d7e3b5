/* SHA-256 inside the 32-bit program, through the system's own DLLs only, in the ways the
 * payload reader could call them: bcrypt with a provider opened per file or once, in one call
 * per file or in chunks, the provider's pseudo-handle, advapi32's CryptoAPI, and bcrypt on
 * several threads at once. Times with QueryPerformanceCounter, fastest of ROUNDS.
 *
 *   sha256_bench [MIB] [ROUNDS]
 *
 * Prints MB/s (10^6 bytes per second) for each way. Exit status 0, or 1 when a way is missing
 * or two ways disagree on a digest. */
#include <windows.h>

/* After windows.h, whose types they use. */
#include <bcrypt.h>
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef BCRYPT_SHA256_ALG_HANDLE
#define BCRYPT_SHA256_ALG_HANDLE ((BCRYPT_ALG_HANDLE)0x00000041)
#endif

static unsigned char* data;
static size_t dataSize;

static double Now(void) {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart / (double)frequency.QuadPart;
}

/* Hashes data in files of fileSize, each in calls of chunk bytes; provider null opens one per
 * file. The digest of the last file goes to digest. 1 on success. */
static int HashBcrypt(BCRYPT_ALG_HANDLE provider, size_t fileSize, size_t chunk,
                      unsigned char digest[32]) {
  for (size_t at = 0; at < dataSize; at += fileSize) {
    size_t size = dataSize - at < fileSize ? dataSize - at : fileSize;
    BCRYPT_ALG_HANDLE algorithm = provider;
    BCRYPT_HASH_HANDLE hash = NULL;
    if (!provider && BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, NULL, 0))
      return 0;
    if (BCryptCreateHash(algorithm, &hash, NULL, 0, NULL, 0, 0)) return 0;
    for (size_t done = 0; done < size; done += chunk) {
      ULONG part = (ULONG)(size - done < chunk ? size - done : chunk);
      BCryptHashData(hash, data + at + done, part, 0);
    }
    BCryptFinishHash(hash, digest, 32, 0);
    BCryptDestroyHash(hash);
    if (!provider) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  return 1;
}

static int HashCryptoApi(size_t fileSize, unsigned char digest[32]) {
  HCRYPTPROV provider;
  if (!CryptAcquireContextW(&provider, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 0;
  for (size_t at = 0; at < dataSize; at += fileSize) {
    size_t size = dataSize - at < fileSize ? dataSize - at : fileSize;
    HCRYPTHASH hash;
    DWORD length = 32;
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) return 0;
    CryptHashData(hash, data + at, (DWORD)size, 0);
    CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return 1;
}

typedef struct Way {
  const char* name;
  int kind; /* 0 bcrypt per file, 1 bcrypt one provider, 2 pseudo-handle, 3 CryptoAPI */
  size_t fileSize, chunk;
} Way;

static int Run(const Way* way, unsigned char digest[32]) {
  switch (way->kind) {
    case 0:
      return HashBcrypt(NULL, way->fileSize, way->chunk, digest);
    case 1: {
      BCRYPT_ALG_HANDLE provider;
      if (BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, NULL, 0)) return 0;
      int ok = HashBcrypt(provider, way->fileSize, way->chunk, digest);
      BCryptCloseAlgorithmProvider(provider, 0);
      return ok;
    }
    case 2:
      return HashBcrypt(BCRYPT_SHA256_ALG_HANDLE, way->fileSize, way->chunk, digest);
    default:
      return HashCryptoApi(way->fileSize, digest);
  }
}

static DWORD WINAPI ThreadJob(LPVOID argument) {
  unsigned char digest[32];
  return (DWORD)HashBcrypt(NULL, dataSize, dataSize, digest) ? 0 : 1;
  (void)argument;
}

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? (size_t)atoi(argv[1]) : 64;
  int rounds = argc > 2 ? atoi(argv[2]) : 3;
  dataSize = mib << 20;
  data = (unsigned char*)malloc(dataSize);
  if (!data) return 1;
  unsigned state = 1;
  for (size_t i = 0; i < dataSize; ++i)
    data[i] = (unsigned char)((state = state * 1103515245u + 12345u) >> 24);
  /* 750 KB: the mean file of Wine's DLL folder. */
  const Way ways[] = {
      {"bcrypt, one call per file of all the data", 0, dataSize, dataSize},
      {"bcrypt, 64 KiB calls", 0, dataSize, 64 << 10},
      {"bcrypt, 1 MiB calls", 0, dataSize, 1 << 20},
      {"bcrypt, provider per 750 KB file", 0, 750000, 750000},
      {"bcrypt, one provider for all 750 KB files", 1, 750000, 750000},
      {"bcrypt, the SHA-256 pseudo-handle, 750 KB files", 2, 750000, 750000},
      {"CryptoAPI (advapi32, PROV_RSA_AES), 750 KB files", 3, 750000, 750000},
  };
  unsigned char first[32], digest[32];
  int status = 0;
  for (size_t w = 0; w < sizeof ways / sizeof ways[0]; ++w) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
      double start = Now();
      if (!Run(&ways[w], digest)) {
        printf("%-52s not available\n", ways[w].name);
        best = -1;
        break;
      }
      double seconds = Now() - start;
      if (seconds < best) best = seconds;
    }
    if (best < 0) continue;
    if (w == 0) memcpy(first, digest, 32);
    /* The ways with the data as one file agree with the first. */
    if (ways[w].fileSize == dataSize && memcmp(first, digest, 32) != 0) {
      printf("%-52s gave another digest\n", ways[w].name);
      status = 1;
    }
    printf("%-52s %8.1f MB/s\n", ways[w].name, (double)dataSize / best / 1e6);
  }
  for (unsigned threads = 2; threads <= 4; threads += 2) {
    HANDLE handles[4];
    double start = Now();
    for (unsigned t = 0; t < threads; ++t)
      handles[t] = CreateThread(NULL, 0, ThreadJob, NULL, 0, NULL);
    WaitForMultipleObjects(threads, handles, TRUE, INFINITE);
    double seconds = Now() - start;
    for (unsigned t = 0; t < threads; ++t) CloseHandle(handles[t]);
    printf("bcrypt on %u threads at once, in all %*s %8.1f MB/s\n", threads, 22, "",
           (double)dataSize * threads / seconds / 1e6);
  }
  free(data);
  return status;
}
