/* The command tail's grammar: words separated by blanks; a switch begins with '/', its name is
 * matched without regard to case; a value follows '=' and may be quoted ("/LOG="C:\a b\x.log"),
 * except /D=, which takes the rest of the line as it stands (spaces allowed, no quotes), as other
 * installers have it, and so must come last. */
#include "engines/install/switches.h"

#include <string.h>

#include "engines/install/texts.h"

static int IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static char Upper(char c) { return (char)((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c); }

/* Whether the name at p (length n) is name, without regard to case. */
static int NameIs(const char* p, size_t n, const char* name) {
  size_t i;
  if (strlen(name) != n) return 0;
  for (i = 0; i < n; ++i)
    if (Upper(p[i]) != name[i]) return 0;
  return 1;
}

static void SetError(InstallSwitches* s, const char* what, const char* word, size_t n) {
  size_t used = strlen(what);
  if (s->Error[0]) return; /* the first fault is the one named */
  size_t room = sizeof s->Error - 1;
  const char* fix = "; run setup.exe /? for the switches";
  if (used > room) used = room;
  memcpy(s->Error, what, used);
  if (n > room - used) n = room - used;
  memcpy(s->Error + used, word, n);
  used += n;
  n = strlen(fix);
  if (n > room - used) n = room - used;
  memcpy(s->Error + used, fix, n);
  s->Error[used + n] = 0;
}

/* Copies a value into dest: quoted values lose their quotes. Returns 0 when it does not fit. */
static int CopyValue(const char* value, size_t n, char* dest, size_t capacity) {
  if (n >= 2 && value[0] == '"' && value[n - 1] == '"') {
    ++value;
    n -= 2;
  }
  if (n + 1 > capacity) return 0;
  memcpy(dest, value, n);
  dest[n] = 0;
  return 1;
}

int ParseInstallSwitches(const char* tail, InstallSwitches* s) {
  const char* p = tail ? tail : "";
  const char* start = p;
  memset(s, 0, sizeof *s);
  s->Language = -1;
  s->FolderSwitchAt = -1;
  for (;;) {
    const char* word;
    const char* name;
    const char* equals = 0;
    size_t nameLength, length;
    int inQuote = 0;
    while (IsBlank(*p)) ++p;
    if (!*p) return s->Error[0] == 0;
    word = p;
    /* A word runs to a blank outside quotes. */
    while (*p && (inQuote || !IsBlank(*p))) {
      if (*p == '"') inQuote = !inQuote;
      if (*p == '=' && !equals && !inQuote) equals = p;
      ++p;
    }
    length = (size_t)(p - word);
    if (word[0] != '/') {
      SetError(s, "not a switch: ", word, length);
      continue;
    }
    name = word + 1;
    nameLength = equals ? (size_t)(equals - name) : length - 1;
    if (NameIs(name, nameLength, "D") && equals) {
      s->FolderSwitchAt = (int)(word - start);
      /* The rest of the line, trailing blanks dropped. */
      const char* end = equals + 1 + strlen(equals + 1);
      while (end > equals + 1 && IsBlank(end[-1])) --end;
      if (end == equals + 1) {
        SetError(s, "/D= needs a folder: ", word, length);
      } else if ((size_t)(end - equals - 1) + 1 > sizeof s->Folder) {
        SetError(s, "the folder is too long: ", "/D=", 3);
      } else {
        memcpy(s->Folder, equals + 1, (size_t)(end - equals - 1));
        s->Folder[end - equals - 1] = 0;
      }
      return s->Error[0] == 0;
    }
    if (!equals && NameIs(name, nameLength, "S")) {
      s->Silent = 1;
    } else if (!equals && NameIs(name, nameLength, "P")) {
      s->ProgressOnly = 1;
    } else if (!equals && NameIs(name, nameLength, "NORESTART")) {
      s->NoRestart = 1;
    } else if (!equals && NameIs(name, nameLength, "ALLOWDOWNGRADE")) {
      s->AllowDowngrade = 1;
    } else if (!equals && NameIs(name, nameLength, "NODESKTOP")) {
      s->NoDesktop = 1;
    } else if (!equals && NameIs(name, nameLength, "REPAIR")) {
      s->Repair = 1;
    } else if (equals && NameIs(name, nameLength, "COMPONENTS")) {
      s->HasComponents = 1;
      if (!CopyValue(equals + 1, (size_t)(p - equals - 1), s->Components, sizeof s->Components))
        SetError(s, "the list of components is too long: ", word, 12);
    } else if (!equals && NameIs(name, nameLength, "CURRENTUSER")) {
      s->Scope = ScopeUser;
    } else if (!equals && NameIs(name, nameLength, "ALLUSERS")) {
      s->Scope = ScopeMachine;
    } else if (!equals && NameIs(name, nameLength, "CLOSEAPPLICATIONS")) {
      s->CloseApplications = 1;
    } else if (!equals && NameIs(name, nameLength, "RELAUNCHED")) {
      s->Relaunched = 1;
    } else if (!equals && NameIs(name, nameLength, "?")) {
      s->Help = 1;
    } else if (NameIs(name, nameLength, "LOG")) {
      s->Log = 1;
      s->LogPath[0] = 0;
      if (equals &&
          !CopyValue(equals + 1, (size_t)(p - equals - 1), s->LogPath, sizeof s->LogPath)) {
        SetError(s, "the log path is too long: ", word, 5);
      }
    } else if (equals && NameIs(name, nameLength, "LANG")) {
      s->Language = SetupKitLanguageFromCode(equals + 1, (size_t)(p - equals - 1));
      if (s->Language < 0)
        SetError(s, "give /LANG= en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN or ko, not ", word,
                 length);
    } else if (equals && NameIs(name, nameLength, "DIR")) {
      if (!CopyValue(equals + 1, (size_t)(p - equals - 1), s->Folder, sizeof s->Folder))
        SetError(s, "the folder is too long: ", word, 5);
      else if (!s->Folder[0])
        SetError(s, "/DIR= needs a folder: ", word, length);
    } else {
      SetError(s, "unknown switch ", word, length);
    }
  }
}

/* Appends n bytes of text at *used; 0 when they do not fit with the terminator. */
static int Append(char* out, size_t capacity, size_t* used, const char* text, size_t n) {
  if (n >= capacity - *used) return 0;
  memcpy(out + *used, text, n);
  *used += n;
  out[*used] = 0;
  return 1;
}

int RelaunchTail(const char* tail, InstallScope scope, char* out, size_t capacity) {
  const char* p = tail ? tail : "";
  InstallSwitches given;
  size_t head, used = 0;
  const char* ours;
  if (capacity == 0) return 0;
  out[0] = 0;
  /* The tail as it was given: the run's own switches may have changed since (a choice in the
   * wizard). The scope's switch goes in unless the caller's last one is it already. */
  ParseInstallSwitches(p, &given);
  head = given.FolderSwitchAt >= 0 ? (size_t)given.FolderSwitchAt : strlen(p);
  ours = given.Scope == scope    ? " /RELAUNCHED"
         : scope == ScopeMachine ? " /ALLUSERS /RELAUNCHED"
                                 : " /CURRENTUSER /RELAUNCHED";
  while (head > 0 && IsBlank(p[head - 1])) --head;
  if (!head) ++ours;
  if (!Append(out, capacity, &used, p, head) || !Append(out, capacity, &used, ours, strlen(ours)))
    return 0;
  if (given.FolderSwitchAt < 0) return 1;
  return Append(out, capacity, &used, " ", 1) &&
         Append(out, capacity, &used, p + given.FolderSwitchAt, strlen(p + given.FolderSwitchAt));
}
