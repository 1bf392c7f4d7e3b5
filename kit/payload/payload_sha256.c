/* SHA-256 from the system's own library: Windows' bcrypt in the kit for Windows, OpenSSL's
 * libcrypto on the host. */
#include "payload_format.h"

#ifdef _WIN32
#include <windows.h>

/* After windows.h, whose types it uses. */
#include <bcrypt.h>

typedef struct Sha256State {
  BCRYPT_ALG_HANDLE algorithm;
  BCRYPT_HASH_HANDLE hash;
} Sha256State;

int SkpSha256Start(SkpSha256* sha) {
  Sha256State* state = (Sha256State*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *state);
  sha->state = state;
  if (!state) return 0;
  if (BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, NULL, 0) != 0 ||
      BCryptCreateHash(state->algorithm, &state->hash, NULL, 0, NULL, 0, 0) != 0) {
    SkpSha256Free(sha);
    return 0;
  }
  return 1;
}

void SkpSha256Add(SkpSha256* sha, const void* bytes, size_t size) {
  Sha256State* state = (Sha256State*)sha->state;
  /* BCryptHashData takes a non-const pointer but only reads through it. */
  union {
    const void* in;
    PUCHAR out;
  } view;
  view.in = bytes;
  unsigned char* p = view.out;
  while (size > 0) {
    ULONG part = size > 0x40000000u ? 0x40000000u : (ULONG)size;
    BCryptHashData(state->hash, p, part, 0);
    p += part;
    size -= part;
  }
}

void SkpSha256End(SkpSha256* sha, unsigned char digest[32]) {
  Sha256State* state = (Sha256State*)sha->state;
  BCryptFinishHash(state->hash, digest, 32, 0);
  SkpSha256Free(sha);
}

void SkpSha256Free(SkpSha256* sha) {
  Sha256State* state = (Sha256State*)sha->state;
  if (!state) return;
  if (state->hash) BCryptDestroyHash(state->hash);
  if (state->algorithm) BCryptCloseAlgorithmProvider(state->algorithm, 0);
  HeapFree(GetProcessHeap(), 0, state);
  sha->state = NULL;
}

#else
#include <openssl/evp.h>

int SkpSha256Start(SkpSha256* sha) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  sha->state = context;
  if (!context) return 0;
  if (EVP_DigestInit_ex(context, EVP_sha256(), NULL) != 1) {
    SkpSha256Free(sha);
    return 0;
  }
  return 1;
}

void SkpSha256Add(SkpSha256* sha, const void* bytes, size_t size) {
  EVP_DigestUpdate((EVP_MD_CTX*)sha->state, bytes, size);
}

void SkpSha256End(SkpSha256* sha, unsigned char digest[32]) {
  unsigned int size = 32;
  EVP_DigestFinal_ex((EVP_MD_CTX*)sha->state, digest, &size);
  SkpSha256Free(sha);
}

void SkpSha256Free(SkpSha256* sha) {
  EVP_MD_CTX_free((EVP_MD_CTX*)sha->state);
  sha->state = NULL;
}
#endif
