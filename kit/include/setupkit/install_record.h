/* The install record: what an install engine put on the machine, kept as the whole data region
 * of the uninstaller it writes (uninstall.exe, a package of the same engine), read back by that
 * uninstaller, by the next upgrade and by `setupkit inspect`. UTF-8 text, one field a line:
 *
 *     setupkit-install-record 1
 *     id=Example          product=Example     version=2.0     publisher=...
 *     scope=user|machine  arch=x86|x64        folder=C:\...   run=bin\app.exe
 *     created-folder=1    (the install folder itself was made by the install)
 *     dir=relative\folder (each folder the install made inside it)
 *     file=<sha256 hex> <size> relative\path
 *     time=<FILETIME ticks> (of the file line before it, when known)
 *     shortcut=C:\...\Example.lnk
 *
 * The byte map beside the payload's: docs/payload.md. Pure C, the same on every system. */
#ifndef SETUP_INSTALL_RECORD_H
#define SETUP_INSTALL_RECORD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "setupkit/engine.h"

/* The record's first line, its magic; a data region that begins with it is an uninstaller's. */
extern const char SetupKitInstallRecordMagic[];

/* Bytes of the largest record a reader takes; a data region past it is no record. */
#define SETUPKIT_INSTALL_RECORD_LIMIT (64u << 20)

typedef struct SetupKitRecordFile {
  const char* Path; /* relative, '\' between names */
  uint64_t Size;
  unsigned char Sha256[32];
  /* The file's last-write time as installed (FILETIME ticks): a file of that size and time is
   * the one installed, without reading it. 0: not recorded (a record written before it). */
  uint64_t ModifiedTime;
} SetupKitRecordFile;

typedef struct SetupKitInstallRecord {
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
  SetupKitRecordFile* Files;
  size_t DirCount;
  const char** Dirs;
  size_t ShortcutCount;
  const char** Shortcuts;
  char* Storage; /* the record's own: holds every string above */
} SetupKitInstallRecord;

/* Parses size bytes of record text. Returns 1 on success; 0 when the text is no record of this
 * version or a line is malformed (record is then empty). Free with SetupKitFreeInstallRecord. */
int SetupKitParseInstallRecord(const char* text, size_t size, SetupKitInstallRecord* record);
void SetupKitFreeInstallRecord(SetupKitInstallRecord* record);

typedef enum SetupKitRecordStatus {
  SetupKitNoRecord = 0,     /* the data region is no install record (a payload, say) */
  SetupKitRecordRead = 1,   /* *record is filled; free it with SetupKitFreeInstallRecord */
  SetupKitRecordDamaged = 2 /* it begins as a record, but cannot be read whole */
} SetupKitRecordStatus;

/* Reads the install record that is an open package's data region: the one way every reader of
 * an installed record (the uninstaller, an upgrade, the inspector) gets it. On any status but
 * SetupKitRecordRead, *record is empty. */
SetupKitRecordStatus SetupKitReadInstallRecord(SetupKitPackage* package,
                                               SetupKitInstallRecord* record);

/* The text of record, on the heap (free with free()), *size its length; null when memory ran
 * out. Strings must not hold line breaks: they are written as they are. */
char* SetupKitFormatInstallRecord(const SetupKitInstallRecord* record, size_t* size);

#ifdef __cplusplus
}
#endif

#endif
