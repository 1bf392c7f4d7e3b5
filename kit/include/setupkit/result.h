/* The result an engine reports, for the stubs that end with it. Plain C, usable from C and C++.
 *
 * setup.exe exits with 0 whatever happens. The stubs that `setupkit pack --files` uses
 * (setup-user.exe, setup-admin.exe) exit with the result the engine reports here, so that
 * deployment tools read it from the exit status:
 *
 *     #include <setupkit/result.h>
 *     SETUPKIT_ENGINE_ENTRY(packagePath, commandTail) {
 *       ...
 *       SetupKitReportResult(cancelled ? SETUPKIT_RESULT_CANCELLED : SETUPKIT_RESULT_SUCCESS);
 *       return 0;
 *     }
 *
 * Reporting is opt-in: an engine that never calls SetupKitReportResult gets 0 from every stub,
 * whatever its Setup returns. Call it before Setup returns; the last report counts. The codes
 * are those Windows installers use (docs/deployment.md); any other value is passed on as it
 * is. How the stub finds the report: docs/engines.md. */
#ifndef SETUPKIT_RESULT_H
#define SETUPKIT_RESULT_H

#define SETUPKIT_RESULT_SUCCESS 0            /* installed, or uninstalled */
#define SETUPKIT_RESULT_CANCELLED 1602       /* the user cancelled */
#define SETUPKIT_RESULT_FAILED 1603          /* failed; the engine's log says why */
#define SETUPKIT_RESULT_ANOTHER_RUNNING 1618 /* another install of the same product is running */
#define SETUPKIT_RESULT_NEWER_INSTALLED 1638 /* a newer version is installed; not downgraded */
#define SETUPKIT_RESULT_RESTART_NEEDED 3010  /* done; Windows must restart to finish */

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the code the stub exits with once Setup has returned. Calling it links the kit's export
 * "SetupKitResult" into the engine DLL; the stub calls that after Setup to take the code. */
void SetupKitReportResult(int code);

#ifdef __cplusplus
}
#endif

#endif
