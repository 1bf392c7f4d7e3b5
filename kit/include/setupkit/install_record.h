/* The install record: what an install engine put on the machine, read back by its uninstaller
 * (uninstall.exe, a package of the same engine), by the next upgrade and by `setupkit inspect`.
 * It is kept in the file uninstall.dat beside an uninstaller that pack made (and signed) whole,
 * whose data region is then a mark that names the id; an uninstaller that an install wrote
 * itself, as earlier versions did, holds the record as its whole data region. UTF-8 text, one
 * field a line:
 *
 *     setupkit-install-record 1
 *     id=Example          product=Example     version=2.0     publisher=...
 *     scope=user|machine  arch=x86|x64        folder=C:\...   run=bin\app.exe
 *     created-folder=N    (the install made the folder and the N - 1 folders above it)
 *     dir=relative\folder (each folder the install made inside it)
 *     file=<sha256 hex> <size> relative\path
 *     time=<FILETIME ticks> (of the file line before it, when known)
 *     shortcut=C:\...\Example.lnk (in the Start menu, or on the desktop)
 *     path=C:\...\bin   (an entry the install added to the scope's Path)
 *     assoc=.ext=ProgId (a file type the install made open with its program)
 *     protocol=name     (a URL protocol the install registered)
 *     desktop=0|1       (whether the desktop shortcuts were chosen, when the package has any)
 *     components=a,b    (the components chosen, when the package has any)
 *     declined-components=c (and those not chosen)
 *     modifier=modify.exe (the copy of the installer that changes them, beside uninstall.exe)
 *     texts=...         (the author's texts, the payload's stored form on one line: its lines
 *                        joined by "\|", which no stored line holds)
 *
 * The byte map beside the payload's: docs/payload.md. Pure C, the same on every system. */
#ifndef SETUP_INSTALL_RECORD_H
#define SETUP_INSTALL_RECORD_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "setupkit/engine.h"

/* The record's first line, its magic; a data region that begins with it is an uninstaller's. */
extern const char SetupKitInstallRecordMagic[];

/* The first line of the data region of an uninstaller made at pack time; a line "id=<id>"
 * follows. Its record is the file SETUPKIT_RECORD_FILE beside it, and must name that id. */
extern const char SetupKitUninstallerMagic[];
#define SETUPKIT_RECORD_FILE "uninstall.dat"

/* The data region of an uninstaller made for id, on the heap (free with free()), *size its
 * length; null when memory ran out. */
char* SetupKitFormatUninstallerMark(const char* id, size_t* size);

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
  int CreatedFolder; /* folders the install made from its folder upward: 1 the folder itself */
  size_t FileCount;
  SetupKitRecordFile* Files;
  size_t DirCount;
  const char** Dirs;
  size_t ShortcutCount;
  const char** Shortcuts;
  size_t PathCount;
  const char** Paths; /* full folders, as added to Path */
  size_t AssociationCount;
  const char** Associations; /* ".ext=ProgId" */
  size_t ProtocolCount;
  const char** Protocols;
  int HasDesktop;                 /* a desktop= line: the package offered desktop shortcuts */
  int Desktop;                    /* and they were chosen */
  const char* Components;         /* "a,b": the components chosen; null when the package had none */
  const char* DeclinedComponents; /* "c": those not chosen; null with Components */
  const char* Modifier; /* the installer's copy the entry's ModifyPath runs; null for none */
  const char* Texts;    /* the author's texts, as the texts= line holds them; null for none */
  char* Storage;        /* the record's own: holds every string above */
} SetupKitInstallRecord;

/* Parses size bytes of record text. Returns 1 on success; 0 when the text is no record of this
 * version or a line is malformed (record is then empty). Free with SetupKitFreeInstallRecord. */
int SetupKitParseInstallRecord(const char* text, size_t size, SetupKitInstallRecord* record);
void SetupKitFreeInstallRecord(SetupKitInstallRecord* record);

typedef enum SetupKitRecordStatus {
  SetupKitNoRecord = 0,      /* the data region is no install record (a payload, say) */
  SetupKitRecordRead = 1,    /* *record is filled; free it with SetupKitFreeInstallRecord */
  SetupKitRecordDamaged = 2, /* it begins as a record, but cannot be read whole; or the record
                              * beside an uninstaller is missing, malformed or another id's */
  SetupKitRecordBeside = 3   /* an uninstaller made at pack time: its record is the file beside
                              * it (SetupKitReadRecordBeside) */
} SetupKitRecordStatus;

/* Reads the install record that is an open package's data region. On any status but
 * SetupKitRecordRead, *record is empty. Readers of an installed record go through
 * SetupKitReadRecordBeside (or, on Windows, SetupKitReadInstalledRecordW) for the newer form. */
SetupKitRecordStatus SetupKitReadInstallRecord(SetupKitPackage* package,
                                               SetupKitInstallRecord* record);

/* The one reader of an installed record: the open package's own, or, for an uninstaller made at
 * pack time, the record text read from the file beside it (besideText may be null when that
 * file cannot be read), taken only when it parses and names the uninstaller's id. Returns
 * SetupKitRecordRead, SetupKitRecordDamaged or SetupKitNoRecord (never SetupKitRecordBeside). */
SetupKitRecordStatus SetupKitReadRecordBeside(SetupKitPackage* package, const char* besideText,
                                              size_t besideSize, SetupKitInstallRecord* record);

#ifdef _WIN32
/* SetupKitReadRecordBeside for the uninstaller at the full path uninstallerPath, open as
 * package: the file beside it is opened as itself (a link there is refused, never followed) and
 * read whole. Windows only (files_win32.c). */
SetupKitRecordStatus SetupKitReadInstalledRecordW(SetupKitPackage* package,
                                                  const wchar_t* uninstallerPath,
                                                  SetupKitInstallRecord* record);
#endif

/* The text of record, on the heap (free with free()), *size its length; null when memory ran
 * out. Strings must not hold line breaks: they are written as they are. */
char* SetupKitFormatInstallRecord(const SetupKitInstallRecord* record, size_t* size);

#ifdef __cplusplus
}
#endif

#endif
