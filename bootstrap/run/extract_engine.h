// The extraction: locate the package, place the engine file, expand the engine into it and
// confirm, under a guard that keeps others from changing it, that the file holds exactly the
// bytes written.
#ifndef SETUP_RUN_EXTRACT_ENGINE_H
#define SETUP_RUN_EXTRACT_ENGINE_H

// Returns 1 when the engine has been expanded into the closed file at EnginePath, PackagePath
// is set, both streams are closed, and the file is held by the guard (read sharing only) until
// ReleaseEngineGuard. Returns 0 after its own report, with no stream open and no guard held:
// - the locate steps' reports ("Cannot open setup.exe", "Setup.exe is damaged.");
// - "Cannot create _setup.dll" when neither the normal nor the fallback name can be opened for
//   writing; when the reader cannot be created; and when the closed file cannot be guarded or
//   does not hold exactly the bytes written, as after a failed write on a full disk or a change
//   by someone else. In the last two cases one attempt is made to delete the engine file; it
//   stays when another process still holds it.
int ExtractEngine();

// Releases the guard taken by a successful ExtractEngine; does nothing when none is held.
void ReleaseEngineGuard();

#endif
