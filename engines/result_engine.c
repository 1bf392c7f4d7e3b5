/* The engine of the exit-status tests: Setup reads a number from its command tail. Built as
 * result_engine it reports that number through the kit and returns another one; built as
 * bare_result_engine (RESULT_ENGINE_BARE) it is written for the bare contract, reports nothing
 * and returns the number from Setup. */
#include <stdlib.h>

#include <setupkit/engine.h>
#include <setupkit/result.h>

SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) {
  int code = atoi(commandTail);
  (void)packagePath;
#ifdef RESULT_ENGINE_BARE
  return code;
#else
  SetupKitReportResult(code);
  return code + 1; /* the stubs take the report, never what Setup returns */
#endif
}
