/* Between the two halves of the install (transaction.c drives it: space, extraction, record,
 * shortcuts, entry; placement.c moves files: into place, aside, back). The Transaction is the
 * undo log they share: every change to the machine is written into it as it is made, so that
 * RollbackTransaction can take back exactly what was done, whatever step failed. */
#ifndef SETUP_INSTALL_TRANSACTION_H
#define SETUP_INSTALL_TRANSACTION_H

#include "engines/install/install.h"

typedef struct Step {
  WCHAR* Target; /* the file's place */
  WCHAR* Backup; /* where the file it replaced (or dropped) went, null when none */
  WCHAR* Staged; /* where the new file came from, and goes back to on a rollback */
  int Placed;    /* the new file stands at Target */
  int WasFolder; /* a folder stood at Target: Backup is that folder, moved aside */
} Step;

/* Every pointer is the transaction's (freed by RunInstall), except e and the Record's strings
 * that point into the payload, the old record and e's fields. */
typedef struct Transaction {
  Engine* e;
  WCHAR* Staging;
  WCHAR** Made; /* folders made, in the order made */
  size_t MadeCount, MadeCapacity;
  size_t MadeAboveCount; /* how many of them are the install folder and those above it */
  Step* Steps;           /* room for every payload file, every old file, the uninstaller
                          * and its record */
  size_t StepCount;
  WCHAR** Links; /* shortcuts made */
  size_t LinkCount;
  SetupKitInstallRecord Record;
  struct TaskState* Tasks; /* tasks.c's: the registry's undo log, the record's task lines */
  HANDLE Journal;          /* the journal (journal.c), open from the folder's making to the end */
  /* The installed version's folder when this install goes elsewhere (/D, or another folder
   * typed): that copy is removed once this one is complete. Null when it is e->Folder. */
  WCHAR* MovedFrom;
  /* Per payload entry: its file in the installed version's record (index + 1, 0 for none);
   * whether the file installed is that one, unchanged, and so not written again; the time the
   * new record keeps for it. Per file of that record: whether the payload has it. */
  size_t* OldOf;
  unsigned char* Kept;
  uint64_t* KeptTime;
  unsigned char* OldMatched;
  size_t KeptCount;
} Transaction;

/* unchanged.c. Pairs the payload's files with the installed version's record (t->OldOf,
 * t->OldMatched); 0 when memory ran out. */
int MatchOldFiles(Transaction* t);
/* The extraction's Skip callback (context is the Transaction): nonzero for a file whose bytes
 * are the installed version's (size and digest) and whose installed file is still that one. */
int SkipUnchanged(void* context, uint32_t index);

/* placement.c. Each Place* returns 0 after Fail (or with e->Cancel set); what it did so far is
 * in t, for RollbackTransaction. */
/* Makes path's folder and those missing above it, each added to t->Made and, once the journal
 * is open, to the journal. */
int MakeFolders(Transaction* t, const WCHAR* path);
/* A step for target, which it then owns; nothing moved yet. */
Step* AddStep(Transaction* t, WCHAR* target);
/* Moves the entry at the step's target aside to a backup name nothing stands at (the next name
 * when one is taken, journaled first), the backup named in the step; 0 (and no backup) when it
 * cannot be moved. relative is its path in the install folder, for the journal. */
int MoveAside(Transaction* t, Step* step, const char* relative);
/* Journals the first backup name free for target (unless it is the first), flushed when flush
 * is set; 0 after Fail. */
int JournalFirstBackup(Transaction* t, const WCHAR* target, const char* relative, int flush);
/* Makes the folders of the payload's entries inside e->Folder, recorded in t->Made. */
int PlaceFolders(Transaction* t);
/* Moves aside the old record's files this payload no longer has (unless changed since
 * installed): first, so that a folder of the new version may stand where one of them did. */
int MoveAsideDropped(Transaction* t);
/* Renames each staged file into place, the file it replaces moved aside (an empty folder of
 * the old version where it goes removed; a file kept as it was stays). */
int PlaceFiles(Transaction* t);
/* top_files.c: writes uninstall.exe (the payload's with its record beside it, or this package
 * with t->Record as its data) beside and renames it in. */
int PlaceUninstaller(Transaction* t);
/* Puts every moved file back, removes the new files, shortcuts, the staging folder and the
 * folders made; the machine as it was. */
void RollbackTransaction(Transaction* t);
/* After the entry is written: deletes the moved-aside files and the staging folder, the old
 * version's shortcuts this one no longer makes and its folders now empty. */
void CommitTransaction(Transaction* t);

/* tasks.c: the install tasks beyond the files (Path, file types, URL protocols, desktop
 * shortcuts), each change written into the transaction's undo log before it is made. */
/* Makes the shortcut "NAME=relative\path.exe" as NAME.lnk in folder (the Start menu's or the
 * desktop's), kept in t->Links and the record's shortcuts; 0 after Fail. */
int PlaceShortcut(Transaction* t, const WCHAR* folder, const char* journalKey, const char* text);
/* Runs them, after the Start-menu shortcuts and before the uninstaller, whose record then
 * lists them. 0 after Fail. */
int RunTasks(Transaction* t);
/* Takes back what RunTasks changed, newest first (RollbackTransaction calls it). */
void UndoTasks(Transaction* t);
/* After the entry is written: the installed version's tasks this one no longer has are
 * removed; Windows is told of the changes. */
void CommitTasks(Transaction* t);
/* registry.c: frees the tasks' state; after a rollback, tells Windows of the changes undone. */
void FreeTasks(Transaction* t);

/* journal.c. Each returns 0 after Fail. JournalBegin creates the journal in e->Folder (new,
 * never an entry already there) with t->MadeAboveCount; JournalWrite adds "key=value",
 * flushed to the disk when flush is set (JournalFlush flushes what was written); JournalEnd
 * closes and deletes it. */
/* A journal's first line. */
#define JOURNAL_MAGIC "setupkit-install-journal 1\n"
int JournalBegin(Transaction* t);
int JournalWrite(Transaction* t, const char* key, const char* value, int flush);
/* Journals that the file at relative is to be moved aside to its n-th backup name. */
int JournalBackup(Transaction* t, const char* relative, unsigned n, int flush);
int JournalFlush(Transaction* t);
void JournalEnd(Transaction* t);

#endif
