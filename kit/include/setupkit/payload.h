/* The kit's payload reader: the tree of files that "setupkit pack --files DIR" puts in a
 * package's data region, read back by an engine. Plain C, usable from C and C++; the same code
 * is built for the host (setupkit list / extract --files, the fuzz targets).
 *
 * The format is in docs/payload.md. In short: a header (magic, version, kind, the product
 * fields), a table of entries (UTF-8 paths with '/' between names, sizes, times, attributes, a
 * SHA-256 of each file), then the files' bytes, grouped by kind, the code of x86 programs
 * through a branch filter, cut into independent LZMA blocks (or stored blocks where LZMA does
 * not shrink them).
 *
 * Typical use in an engine:
 *
 *     SetupKitPackage package;
 *     SetupKitPayload* payload;
 *     SetupKitPayloadError error;
 *     if (!SetupKitOpenPackage(packagePath, &package)) return 1;
 *     if (SetupKitOpenPayload(&package, &payload, &error) != SetupKitPayloadOk) {
 *       ... show error.Message ...
 *     }
 *     const SetupKitPayloadInfo* info = SetupKitPayloadGetInfo(payload);
 *     ... check SetupKitPayloadDecoderMemory(payload, 0) against what the machine has ...
 *     SetupKitExtractOptions options;
 *     SetupKitInitExtractOptions(&options);
 *     options.Progress = MyProgress; options.Context = myWindow;
 *     if (SetupKitExtractPayloadW(payload, L"C:\\Program Files\\Product", &options, &error) ...)
 *     SetupKitClosePayload(payload);
 *     SetupKitClosePackage(&package);
 *
 * Every function that can fail returns a SetupKitPayloadStatus and, when error is not null,
 * fills it with the status and a message that names the file or entry and what to do. No
 * function prints or shows anything. Callbacks run on the thread that called the function;
 * block decoding may run on worker threads the reader starts and ends within the call.
 */
#ifndef SETUPKIT_PAYLOAD_H
#define SETUPKIT_PAYLOAD_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "setupkit/engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The format version this reader reads; a payload with a higher one is refused as
 * SetupKitPayloadUnsupported. */
#define SETUPKIT_PAYLOAD_VERSION 3

/* What a payload holds (SetupKitPayloadInfo.Kind). Files: a tree to install, written by
 * setupkit pack. Values from 0x100 up are an engine's own. (What an install engine keeps of an
 * install is no payload: setupkit/install_record.h.) */
#define SETUPKIT_PAYLOAD_KIND_FILES 0u

/* SetupKitPayloadEntry.Attributes: the Windows attribute values, so that they can be handed to
 * SetFileAttributesW as they are. */
#define SETUPKIT_ATTRIBUTE_READONLY 0x1u
#define SETUPKIT_ATTRIBUTE_HIDDEN 0x2u
#define SETUPKIT_ATTRIBUTE_DIRECTORY 0x10u

/* What an installer's payload keeps clear of, shared by setupkit pack, this reader and the
 * install engine. No name in a payload holds SETUPKIT_RESERVED_MARK, in any case: the reader's
 * and the engine's own names beside the files hold it (their temporary files, the staging
 * folder, backups), so that none can meet a file of the payload. SETUPKIT_UNINSTALLER_NAME is
 * the engine's own file at the install folder's root, which pack keeps out of an installer. */
#define SETUPKIT_RESERVED_MARK "~setup"
#define SETUPKIT_UNINSTALLER_NAME "uninstall.exe"
/* A copy of the installer kept beside the uninstaller when the package has components, which
 * the uninstall entry's ModifyPath runs to change them; pack keeps it out of such a package. */
#define SETUPKIT_MODIFIER_NAME "modify.exe"

/* The longest id, product and shortcut name, in characters (UTF-16 units). The id names a mutex for
 * the whole machine (within the name's limit) and the uninstall entry's registry key; the product
 * is the default install folder's name, one name of at most 255 with room left for the folder above
 * it and the paths below it within Windows' usual 260. */
#define SETUPKIT_ID_LIMIT 200
#define SETUPKIT_PRODUCT_LIMIT 128
/* The longest shortcut's NAME (before its '='): NAME.lnk goes into the Start menu's folder,
 * within Windows' usual 260 for a shortcut's path. */
#define SETUPKIT_SHORTCUT_NAME_LIMIT 80

/* Bytes of SetupKitPayloadError.Message, terminator included. */
#define SETUPKIT_PAYLOAD_MESSAGE_CAPACITY 512

typedef enum SetupKitPayloadStatus {
  SetupKitPayloadOk = 0,
  SetupKitPayloadCannotRead = 1,     /* the package or source cannot be read */
  SetupKitPayloadNone = 2,           /* the data region holds no payload (no magic) */
  SetupKitPayloadUnsupported = 3,    /* a newer format version, or a method this reader lacks */
  SetupKitPayloadDamaged = 4,        /* header, table or blocks disagree or lie outside the data */
  SetupKitPayloadBadPath = 5,        /* an entry's path is not a safe relative Windows path */
  SetupKitPayloadDigestMismatch = 6, /* a file's bytes do not match its SHA-256 */
  SetupKitPayloadNoMemory = 7,       /* memory ran out, or the options' MemoryLimit is too low */
  SetupKitPayloadCannotWrite = 8,    /* the target folder or a file in it cannot be written */
  SetupKitPayloadCanceled = 9,       /* the Cancel callback asked to stop */
  SetupKitPayloadSinkFailed = 10,    /* the caller's sink returned 0 */
  SetupKitPayloadBadArgument = 11    /* a null handle, an index past the table, bad options */
} SetupKitPayloadStatus;

typedef struct SetupKitPayloadError {
  SetupKitPayloadStatus Status;
  /* UTF-8, always terminated: what failed, the file or entry, and the fix. */
  char Message[SETUPKIT_PAYLOAD_MESSAGE_CAPACITY];
  /* Nonzero when a file could not be written because the disk (or the user's quota) is full:
   * the one SetupKitPayloadCannotWrite whose fix is space, and whose message says so. */
  int DiskFull;
} SetupKitPayloadError;

/* One entry of the table: a file or a folder. Pointers stay valid until the payload is closed. */
typedef struct SetupKitPayloadEntry {
  const char* Path;         /* UTF-8, relative, '/' between names, no trailing '/' */
  uint64_t Size;            /* bytes of the file; 0 for a folder */
  uint64_t Offset;          /* the file's first byte in the uncompressed stream of all files */
  uint64_t ModifiedTime;    /* 100-ns ticks since 1601-01-01 UTC (a Windows FILETIME) */
  uint32_t Attributes;      /* SETUPKIT_ATTRIBUTE_* */
  unsigned char Sha256[32]; /* of the file's bytes; all zero for a folder */
} SetupKitPayloadEntry;

/* A picture of the wizard's, as Windows draws it: Bitmap points at a BITMAPINFOHEADER (its
 * masks and colour table after it), Pixels at its rows; the reader checked that every part lies
 * within the field. Null pointers when the payload has no such picture, or one not drawn. */
typedef struct SetupKitImage {
  const void* Bitmap;
  const void* Pixels;
  int32_t Width, Height; /* pixels, both positive */
} SetupKitImage;

/* The header's fields. Strings are UTF-8, never null, empty when pack was not given them.
 * Pointers stay valid until the payload is closed. */
typedef struct SetupKitPayloadInfo {
  uint32_t Version; /* format version of this payload */
  uint32_t Kind;    /* SETUPKIT_PAYLOAD_KIND_* */
  const char* Product;
  const char* ProductVersion;
  const char* Publisher;
  const char* Id;
  const char* Scope;   /* "user", "machine" or empty */
  const char* Arch;    /* "x86", "x64" or empty */
  const char* Run;     /* relative path of the program to run after installing, or empty */
  const char* License; /* the licence the user accepts before installing (plain text or RTF) */
  const char* Readme;  /* relative path of a file to offer to open after installing, or empty */
  const char* Texts;   /* an author's texts file over the engine's texts (setupkit/texts.h) */
  uint32_t ShortcutCount;
  const char* const* Shortcuts; /* ShortcutCount texts "NAME=relative\path.exe" */
  uint32_t EntryCount;          /* files plus folders */
  uint32_t FileCount;
  uint32_t DirectoryCount;
  uint64_t TotalSize;      /* bytes of all files */
  uint64_t CompressedSize; /* bytes of all blocks as stored */
  uint64_t PayloadSize;    /* bytes of the whole payload: header, table and blocks */
  uint32_t BlockCount;
  uint32_t BlockSize;      /* uncompressed bytes of every block but the last */
  uint32_t DictionarySize; /* the LZMA dictionary of the blocks */
  /* The install tasks, each text as pack's option gave it (docs/payload.md). */
  uint32_t PathCount;
  const char* const* Paths; /* "relative\folder" ("." the install folder) added to Path */
  uint32_t AssociationCount;
  const char* const* Associations; /* ".ext=ProgId=Description=relative\app.exe" */
  uint32_t ProtocolCount;
  const char* const* Protocols; /* "name=relative\app.exe" */
  uint32_t DesktopShortcutCount;
  const char* const* DesktopShortcuts; /* "NAME=relative\app.exe" */
  uint32_t ComponentCount;
  const char* const* Components; /* "ID=Title=relative\folder[=optional|default|required]" */
  /* The uninstaller that pack made (and signed, when it signs) for this installer: a whole
   * program, stored (every byte inverted) right after the blocks, at UninstallerOffset; an
   * installer written without one has UninstallerSize 0. */
  uint64_t UninstallerOffset;
  uint32_t UninstallerSize;
  unsigned char UninstallerSha256[32];
  /* The side picture of the welcome and done pages, the picture at the top of the others. */
  SetupKitImage WizardImage, HeaderImage;
} SetupKitPayloadInfo;

/* Reads size bytes at position of a payload source into buffer; returns the bytes read (fewer
 * only at the end or on an error). The reader never calls it on two threads at once. */
typedef size_t (*SetupKitPayloadRead)(void* context, uint64_t position, void* buffer, size_t size);

typedef struct SetupKitPayload SetupKitPayload;

/* Opens the payload in an open package's data region. The package must stay open until the
 * payload is closed; nothing is read outside its data region. Reads the header and the table
 * and checks them whole (every path, every size against the blocks) before it returns. */
SetupKitPayloadStatus SetupKitOpenPayload(SetupKitPackage* package, SetupKitPayload** result,
                                          SetupKitPayloadError* error);

/* Opens the package file at packagePath (as SetupKitOpenPackage takes it) and the payload in it;
 * closing the payload closes the package. */
SetupKitPayloadStatus SetupKitOpenPayloadFile(const char* packagePath, SetupKitPayload** result,
                                              SetupKitPayloadError* error);

/* Opens a payload that is the size bytes read through read (a bare payload file, an install
 * record, a buffer). name appears in messages. context must outlive the payload. */
SetupKitPayloadStatus SetupKitOpenPayloadSource(SetupKitPayloadRead read, void* context,
                                                uint64_t size, const char* name,
                                                SetupKitPayload** result,
                                                SetupKitPayloadError* error);

/* Closes a payload (null is fine). */
void SetupKitClosePayload(SetupKitPayload* payload);

const SetupKitPayloadInfo* SetupKitPayloadGetInfo(const SetupKitPayload* payload);

/* The entry at index (0 .. EntryCount - 1), null past the end. Entries are in stored order:
 * folders first, then files (by path, as pack writes them; in the order of their bytes in a
 * version 1 payload). */
const SetupKitPayloadEntry* SetupKitPayloadGetEntry(const SetupKitPayload* payload, uint32_t index);

/* Bytes of memory the decoding needs with threads threads (0: as many as extracting would use
 * on this machine): per thread the dictionary, one block in and one out; plus the table. An
 * engine can refuse the payload before anything is written. */
uint64_t SetupKitPayloadDecoderMemory(const SetupKitPayload* payload, unsigned threads);

/* Progress: bytes of file data written so far out of the total; entry is the index of the
 * entry just placed, or -1 while one is under way. */
typedef void (*SetupKitPayloadProgress)(void* context, uint64_t done, uint64_t total,
                                        int32_t entry);
/* Cancel: return nonzero to stop; asked between pieces of work, at least once per block. */
typedef int (*SetupKitPayloadCancel)(void* context);
/* Sink: takes the next bytes of a file; returns 0 to stop. */
typedef int (*SetupKitPayloadSink)(void* context, const void* bytes, size_t size);

/* Skip: asked once per file, before it is written; nonzero keeps the file out: its bytes are
 * passed over and nothing is written for it (a file the caller already has, unchanged). */
typedef int (*SetupKitPayloadSkip)(void* context, uint32_t entry);

/* SetupKitExtractOptions.Flags. In place: each file is written once, at its own name, created
 * new with its attributes, its time set through the same handle; nothing at that name is
 * replaced or followed (a name already taken fails the extraction). For a folder of the
 * caller's own making, empty, such as a staging folder. */
#define SETUPKIT_EXTRACT_IN_PLACE 0x1u

typedef struct SetupKitExtractOptions {
  uint32_t StructSize;  /* sizeof(SetupKitExtractOptions); set by SetupKitInitExtractOptions */
  unsigned Threads;     /* decoding threads; 0: the processors, within MemoryLimit */
  uint64_t MemoryLimit; /* bytes the decoding may use; 0: no limit */
  SetupKitPayloadProgress Progress; /* may be null */
  SetupKitPayloadCancel Cancel;     /* may be null */
  void* Context;                    /* handed to Progress, Cancel and Skip */
  /* Added with payload version 2: options of a smaller StructSize have them 0. */
  uint32_t Flags;           /* SETUPKIT_EXTRACT_* */
  SetupKitPayloadSkip Skip; /* may be null */
} SetupKitExtractOptions;

void SetupKitInitExtractOptions(SetupKitExtractOptions* options);

/* Extracts every entry into the folder target (created when missing) with the same checks as
 * opening made. Each file is written under a temporary name beside its place and renamed into
 * place (replacing a file there) only after its SHA-256 matches; then its time and attributes
 * are set (in place, Flags' SETUPKIT_EXTRACT_IN_PLACE, it is written at its name instead). On
 * failure or cancel the file under way is removed and nothing partial is left; the files placed
 * before it stay (Progress named each) and the status says why it stopped. Windows: target is a
 * wide path; long paths and names in any script work (the \\?\ form is added where needed). */
#ifdef _WIN32
SetupKitPayloadStatus SetupKitExtractPayloadW(SetupKitPayload* payload, const wchar_t* target,
                                              const SetupKitExtractOptions* options,
                                              SetupKitPayloadError* error);
#endif
/* The same with target in UTF-8 (on every system). */
SetupKitPayloadStatus SetupKitExtractPayload(SetupKitPayload* payload, const char* target,
                                             const SetupKitExtractOptions* options,
                                             SetupKitPayloadError* error);

/* Hands one file's bytes, in order, to sink, then checks its SHA-256. The sink has seen every
 * byte before the check: on any status but Ok the caller discards what it was given. */
SetupKitPayloadStatus SetupKitExtractEntry(SetupKitPayload* payload, uint32_t index,
                                           SetupKitPayloadSink sink, void* context,
                                           SetupKitPayloadError* error);

/* Hands the uninstaller's bytes, in order, to sink, then checks their SHA-256, as
 * SetupKitExtractEntry does for a file. SetupKitPayloadNone when the payload carries none. */
SetupKitPayloadStatus SetupKitExtractUninstaller(SetupKitPayload* payload, SetupKitPayloadSink sink,
                                                 void* context, SetupKitPayloadError* error);

/* The id a product goes by (the uninstall entry's key, the install's mutex, the log's name):
 * the payload's Id field, or the product's name when the Id is empty. Never null. */
const char* SetupKitProductId(const char* id, const char* product);

/* Splits a shortcut text "NAME=relative\path.exe" at its first '=': *nameLength bytes of
 * text are the name, *target the rest. Returns 0 when there is no '=' or the name is empty. */
int SetupKitSplitShortcut(const char* text, size_t* nameLength, const char** target);

/* Splits a task's text at its first count - 1 '=' into count parts: parts[i] where each
 * begins, lengths[i] its bytes; the last part is the rest (it may hold '='). Returns 0 when
 * there are fewer '=' or a part is empty. count is at most 4. */
int SetupKitSplitTask(const char* text, unsigned count, const char** parts, size_t* lengths);

/* What a component is: installed unless deselected, only when selected, or always. */
typedef enum SetupKitComponentKind {
  SetupKitComponentDefault = 0,
  SetupKitComponentOptional = 1,
  SetupKitComponentRequired = 2
} SetupKitComponentKind;

/* Splits a component's text "ID=Title=relative\folder[=optional|default|required]": parts[0]
 * the id, parts[1] the title, parts[2] the folder (lengths as SetupKitSplitTask gives them),
 * *kind what follows the folder's last '=' when that is one of the three words, else
 * SetupKitComponentDefault. Returns 0 when a part is missing. */
int SetupKitSplitComponent(const char* text, const char** parts, size_t* lengths,
                           SetupKitComponentKind* kind);

/* A short English text for a status, never null. */
const char* SetupKitPayloadStatusText(SetupKitPayloadStatus status);

#ifdef __cplusplus
}
#endif

#endif
