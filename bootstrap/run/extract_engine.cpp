#include "bootstrap/run/extract_engine.h"

#include "bootstrap/core/expand.h"
#include "bootstrap/platform/platform.h"
#include "bootstrap/run/locate.h"
#include "bootstrap/run/messages.h"
#include "bootstrap/run/placement.h"
#include "bootstrap/run/run.h"
#include "bootstrap/run/show_error.h"

static FileGuard EngineGuard;

// The read-back in large blocks: each read is a system call, and a 512-byte block made the
// read-back of a 5 MB engine cost a good part of the run.
static unsigned char GuardBuffer[1 << 16];

// Holds the closed engine file against change and compares what it holds with what was written.
static int GuardEngineFile(const EngineDigest* written) {
  FileGuard guard = PlatformOpenGuard(EnginePath);
  if (!guard) return 0;
  EngineDigest found;
  StartDigest(&found);
  unsigned count;
  // Stops one block past the size written, so that a file that never ends (a device in the
  // engine file's place) cannot hold the run.
  while (found.size <= written->size &&
         (count = PlatformReadGuard(guard, GuardBuffer, sizeof GuardBuffer)) > 0)
    DigestBytes(&found, GuardBuffer, count);
  if (!DigestsEqual(&found, written)) {
    PlatformCloseGuard(guard);
    return 0;
  }
  EngineGuard = guard;
  return 1;
}

static int FailExtraction(FILE* program, int removeEngineFile) {
  ShowError(MESSAGE_CANNOT_CREATE);
  if (removeEngineFile) PlatformDeleteFile(EnginePath);
  fclose(program);
  return 0;
}

int ExtractEngine() {
  FILE* program;
  if (!LocatePackage(ProgramInstance, &program)) return 0;

  FILE* engine = CreateEngineFile();
  if (!engine) return FailExtraction(program, 0);

  BitReader* reader = CreateBitReader(program);
  if (!reader) {
    fclose(engine);
    return FailExtraction(program, 1);
  }
  EngineDigest written;
  ExpandEngine(reader, engine, &written);
  ReleaseBitReader(reader, 0);
  fclose(engine);

  if (!GuardEngineFile(&written)) return FailExtraction(program, 1);
  fclose(program);
  return 1;
}

void ReleaseEngineGuard() {
  if (!EngineGuard) return;
  PlatformCloseGuard(EngineGuard);
  EngineGuard = 0;
}
