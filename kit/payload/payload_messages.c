/* The reader's messages: the error record it fills and the text of each status. */
#include <stdarg.h>
#include <stdio.h>

#include "payload_internal.h"

/* Turns a status and a printf-style message into the error record a caller gets, and a bare status
   into fixed English text. SkpFormat and SkpFail both hand their argument lists to
   FormatArguments, which alone cuts and terminates the text. SkpFail and SkpSucceed return the
   status even when the record is null, so a caller can return their result directly. */
static void FormatArguments(char* buffer, size_t size, const char* format, va_list arguments)
    SKP_FORMAT(3, 0);
static void FormatArguments(char* buffer, size_t size, const char* format, va_list arguments) {
#ifdef _WIN32
  /* msvcrt's form leaves the buffer unterminated when the text fills it. */
  _vsnprintf(buffer, size - 1, format, arguments);
  /* Written whether or not the text was cut; size must be at least 1, or size - 1 would wrap
     round. */
  buffer[size - 1] = 0;
#else
  vsnprintf(buffer, size, format, arguments);
#endif
}

void SkpFormat(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatArguments(buffer, size, format, arguments);
  va_end(arguments);
}

SetupKitPayloadStatus SkpFail(SetupKitPayloadError* error, SetupKitPayloadStatus status,
                              const char* format, ...) {
  if (error) {
    va_list arguments;
    va_start(arguments, format);
    error->Status = status;
    /* Cleared on every failure, so a caller that finds the disk full has to set it after this
       call. */
    error->DiskFull = 0;
    FormatArguments(error->Message, sizeof error->Message, format, arguments);
    va_end(arguments);
  }
  return status;
}

SetupKitPayloadStatus SkpSucceed(SetupKitPayloadError* error) {
  if (error) {
    error->Status = SetupKitPayloadOk;
    error->Message[0] = 0;
    error->DiskFull = 0;
  }
  return SetupKitPayloadOk;
}

const char* SetupKitPayloadStatusText(SetupKitPayloadStatus status) {
  switch (status) {
    case SetupKitPayloadOk:
      return "no problem";
    case SetupKitPayloadCannotRead:
      return "cannot read the package";
    case SetupKitPayloadNone:
      return "no payload of files";
    case SetupKitPayloadUnsupported:
      return "a payload format newer than this reader";
    case SetupKitPayloadDamaged:
      return "the payload is damaged";
    case SetupKitPayloadBadPath:
      return "an entry's path is unsafe";
    case SetupKitPayloadDigestMismatch:
      return "a file's SHA-256 does not match";
    case SetupKitPayloadNoMemory:
      return "not enough memory";
    case SetupKitPayloadCannotWrite:
      return "cannot write the files";
    case SetupKitPayloadCanceled:
      return "canceled";
    case SetupKitPayloadSinkFailed:
      return "the sink stopped";
    case SetupKitPayloadBadArgument:
      return "bad argument";
  }
  /* Reached by a value outside the cases, so the result is never null. */
  return "unknown problem";
}
