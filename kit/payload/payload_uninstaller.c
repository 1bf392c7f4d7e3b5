/* The uninstaller an installer carries: made (and signed) at pack time, stored after the blocks
 * with every byte inverted, so that its own trailer is no copy of the signature where the
 * bootstrap searches the installer's end; the engine writes exactly its bytes as uninstall.exe,
 * and a signature on them stays whole. The header's field names its size and SHA-256 (of the
 * bytes as written); the header's digest covers the field, so they are as trusted as the files. */
#include <string.h>

#include "payload_internal.h"

static int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

static void InvertBytes(unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = (unsigned char)~bytes[i];
}

SetupKitPayloadStatus SkpReadUninstallerField(SetupKitPayload* payload, const unsigned char* text,
                                              uint32_t length, SetupKitPayloadError* error) {
  SetupKitPayloadInfo* info = &payload->info;
  uint64_t size = 0;
  uint32_t at = 0;
  while (at < length && text[at] >= '0' && text[at] <= '9' && size <= UINT32_MAX)
    size = size * 10 + (uint64_t)(text[at++] - '0');
  int ok = at > 0 && size > 0 && size <= UINT32_MAX && length == at + 1 + 64 && text[at] == ' ';
  for (uint32_t i = 0; ok && i < 32; ++i) {
    int high = HexDigit(text[at + 1 + 2 * i]), low = HexDigit(text[at + 2 + 2 * i]);
    ok = high >= 0 && low >= 0;
    info->UninstallerSha256[i] = (unsigned char)(high * 16 + low);
  }
  if (!ok)
    return SkpFail(error, SetupKitPayloadDamaged,
                   "%s: the uninstaller field is not \"<size> <SHA-256>\"", payload->name);
  info->UninstallerSize = (uint32_t)size;
  return SetupKitPayloadOk;
}

SetupKitPayloadStatus SkpPlaceUninstaller(SetupKitPayload* payload, SetupKitPayloadError* error) {
  SetupKitPayloadInfo* info = &payload->info;
  if (!info->UninstallerSize) return SetupKitPayloadOk;
  info->UninstallerOffset = info->PayloadSize;
  if (info->UninstallerOffset + info->UninstallerSize > payload->size)
    return SkpFail(error, SetupKitPayloadDamaged,
                   "%s: the uninstaller's %u bytes run past the data: the package is incomplete",
                   payload->name, (unsigned)info->UninstallerSize);
  return SetupKitPayloadOk;
}

SetupKitPayloadStatus SetupKitExtractUninstaller(SetupKitPayload* payload, SetupKitPayloadSink sink,
                                                 void* context, SetupKitPayloadError* error) {
  if (!payload || !sink)
    return SkpFail(error, SetupKitPayloadBadArgument, "no payload, or no sink");
  const SetupKitPayloadInfo* info = &payload->info;
  if (!info->UninstallerSize)
    return SkpFail(error, SetupKitPayloadNone, "%s carries no uninstaller", payload->name);
  SkpSha256 sha;
  if (!SkpSha256Start(&sha))
    return SkpFail(error, SetupKitPayloadNoMemory, "SHA-256 is not available");
  unsigned char buffer[16384];
  SetupKitPayloadStatus status = SetupKitPayloadOk;
  for (uint32_t done = 0; status == SetupKitPayloadOk && done < info->UninstallerSize;) {
    size_t want =
        info->UninstallerSize - done < sizeof buffer ? info->UninstallerSize - done : sizeof buffer;
    if (payload->read(payload->context, info->UninstallerOffset + done, buffer, want) != want)
      status =
          SkpFail(error, SetupKitPayloadDamaged,
                  "%s: the uninstaller is cut short: the package is incomplete", payload->name);
    else if ((InvertBytes(buffer, want), !sink(context, buffer, want)))
      status = SkpFail(error, SetupKitPayloadSinkFailed,
                       "%s: the sink stopped taking the uninstaller", payload->name);
    else
      SkpSha256Add(&sha, buffer, want);
    done += (uint32_t)want;
  }
  if (status != SetupKitPayloadOk) {
    SkpSha256Free(&sha);
    return status;
  }
  unsigned char digest[32];
  SkpSha256End(&sha, digest);
  SkpSha256Free(&sha);
  if (memcmp(digest, info->UninstallerSha256, 32) != 0)
    return SkpFail(error, SetupKitPayloadDigestMismatch,
                   "%s: the uninstaller's SHA-256 does not match: download the installer again",
                   payload->name);
  return SkpSucceed(error);
}
