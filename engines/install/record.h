/* The install record: what an install put on the machine, kept as the data of the uninstaller
 * it writes (uninstall.exe), read back by that uninstaller and by the next upgrade. UTF-8
 * text, one field a line, so that a support engineer can read it with `setupkit inspect`:
 *
 *     setupkit-install-record 1
 *     id=Example          product=Example     version=2.0     publisher=...
 *     scope=user|machine  arch=x86|x64        folder=C:\...   run=bin\app.exe
 *     created-folder=1    (the install folder itself was made by the install)
 *     dir=relative\folder (each folder the install made inside it)
 *     file=<sha256 hex> <size> relative\path
 *     shortcut=C:\...\Example.lnk
 *
 * Pure code: the host tests run it as the engine does. */
#ifndef SETUP_INSTALL_RECORD_H
#define SETUP_INSTALL_RECORD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The record's first line, its magic; a data region that begins with it is an uninstaller's. */
extern const char InstallRecordMagic[];

typedef struct RecordFile {
  const char* Path; /* relative, '\' between names */
  uint64_t Size;
  unsigned char Sha256[32];
} RecordFile;

typedef struct InstallRecord {
  const char* Id;
  const char* Product;
  const char* Version;
  const char* Publisher;
  const char* Scope;
  const char* Arch;
  const char* Folder;
  const char* Run;
  int CreatedFolder;
  size_t FileCount;
  RecordFile* Files;
  size_t DirCount;
  const char** Dirs;
  size_t ShortcutCount;
  const char** Shortcuts;
  char* Storage; /* the record's own: holds every string above */
} InstallRecord;

/* Parses size bytes of record text. Returns 1 on success; 0 when the text is no record of this
 * version or a line is malformed (record is then empty). Free with FreeInstallRecord. */
int ParseInstallRecord(const char* text, size_t size, InstallRecord* record);
void FreeInstallRecord(InstallRecord* record);

/* The text of record, on the heap (free with free()), *size its length; null when memory ran
 * out. Strings must not hold line breaks: they are written as they are. */
char* FormatInstallRecord(const InstallRecord* record, size_t* size);

#ifdef __cplusplus
}
#endif

#endif
