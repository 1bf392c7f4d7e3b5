/* The reported result and its export. This object is linked into an engine only when the
 * engine calls SetupKitReportResult, and with it comes the export "SetupKitResult" that the
 * stubs call after Setup: an engine that never reports has none, and its stub exits with 0. */
#include "setupkit/result.h"

#ifdef _WIN32
#define SETUPKIT_EXPORT __declspec(dllexport)
#else
#define SETUPKIT_EXPORT
#endif

static volatile int Reported;

void SetupKitReportResult(int code) { Reported = code; }

/* No arguments, C linkage: the same call whatever the convention. */
SETUPKIT_EXPORT int SetupKitResult(void);
SETUPKIT_EXPORT int SetupKitResult(void) { return Reported; }
