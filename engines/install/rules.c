#include "engines/install/rules.h"

#include <string.h>

static int IsDigit(char c) { return c >= '0' && c <= '9'; }

static const char* PartEnd(const char* p) {
  while (*p && *p != '.') ++p;
  return p;
}

/* One part each: the leading number by value (none counts as 0), then the rest as text. */
static int ComparePart(const char* a, const char* ea, const char* b, const char* eb) {
  const char* da;
  const char* db;
  size_t la, lb;
  int c;
  while (a < ea && *a == '0') ++a;
  while (b < eb && *b == '0') ++b;
  for (da = a; da < ea && IsDigit(*da);) ++da;
  for (db = b; db < eb && IsDigit(*db);) ++db;
  la = (size_t)(da - a);
  lb = (size_t)(db - b);
  if (la != lb) return la < lb ? -1 : 1;
  c = memcmp(a, b, la);
  if (c) return c < 0 ? -1 : 1;
  la = (size_t)(ea - da);
  lb = (size_t)(eb - db);
  c = memcmp(da, db, la < lb ? la : lb);
  if (c) return c < 0 ? -1 : 1;
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

int CompareVersions(const char* a, const char* b) {
  while (*a || *b) {
    const char* ea = PartEnd(a);
    const char* eb = PartEnd(b);
    int c = ComparePart(a, ea, b, eb);
    if (c) return c;
    a = *ea ? ea + 1 : ea;
    b = *eb ? eb + 1 : eb;
  }
  return 0;
}

static wchar_t Fold(wchar_t c) { return (c >= L'a' && c <= L'z') ? (wchar_t)(c - 32) : c; }

/* Length of path without its closing backslashes. */
static size_t TrimmedLength(const wchar_t* path) {
  size_t n = wcslen(path);
  while (n > 0 && path[n - 1] == L'\\') --n;
  return n;
}

static int SameFolder(const wchar_t* a, const wchar_t* b) {
  size_t na, nb, i;
  if (!a || !b || !*b) return 0;
  na = TrimmedLength(a);
  nb = TrimmedLength(b);
  if (na != nb) return 0;
  for (i = 0; i < na; ++i)
    if (Fold(a[i]) != Fold(b[i])) return 0;
  return 1;
}

static int IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

FolderVerdict CheckInstallFolder(const wchar_t* folder, const ForbiddenFolders* forbidden) {
  const wchar_t* names;
  const wchar_t* p;
  size_t n = TrimmedLength(folder);
  if (n >= 2 && IsLetter(folder[0]) && folder[1] == L':') {
    if (n == 2) return FolderDriveRoot;
    if (folder[2] != L'\\') return FolderNotAbsolute;
    names = folder + 3;
  } else if (folder[0] == L'\\' && folder[1] == L'\\') {
    /* \\server\share is the root; a folder needs a name below it. */
    const wchar_t* share = wcschr(folder + 2, L'\\');
    const wchar_t* below = share ? wcschr(share + 1, L'\\') : 0;
    if (!share || share == folder + 2) return FolderNotAbsolute;
    if (!below || (size_t)(below - folder) >= n) return FolderDriveRoot;
    names = below + 1;
  } else {
    return FolderNotAbsolute;
  }
  for (p = names; p < folder + n; ++p) {
    if (*p < 32 || wcschr(L"<>:\"/|?*", *p)) return FolderBadName;
    /* "." and ".." would leave the folder that is judged here. */
    if (*p == L'.' && (p == names || p[-1] == L'\\') &&
        (p + 1 == folder + n || p[1] == L'\\' ||
         (p[1] == L'.' && (p + 2 == folder + n || p[2] == L'\\'))))
      return FolderBadName;
  }
  if (forbidden) {
    if (SameFolder(folder, forbidden->Windows)) return FolderWindows;
    if (SameFolder(folder, forbidden->Profile) || SameFolder(folder, forbidden->ProfilesRoot))
      return FolderProfile;
  }
  return FolderAccepted;
}

const char* FolderVerdictText(FolderVerdict verdict) {
  switch (verdict) {
    case FolderAccepted:
      return "the folder can be used";
    case FolderNotAbsolute:
      return "the folder must be a full path such as C:\\Programs\\Name";
    case FolderDriveRoot:
      return "the folder is the root of a drive; choose a folder inside it";
    case FolderWindows:
      return "the folder is the Windows folder; choose another one";
    case FolderProfile:
      return "the folder is a user's profile folder; choose a folder inside it";
    case FolderBadName:
      return "the folder's name holds a character Windows does not allow";
  }
  return "the folder cannot be used";
}

void ProductFolderName(const wchar_t* name, wchar_t* dest, size_t capacity) {
  size_t n = 0;
  if (capacity == 0) return;
  for (; *name && n + 1 < capacity; ++name)
    dest[n++] = (*name < 32 || wcschr(L"<>:\"/\\|?*", *name)) ? L'_' : *name;
  while (n > 0 && (dest[n - 1] == L'.' || dest[n - 1] == L' ')) --n;
  dest[n] = 0;
  if (n == 0) {
    const wchar_t* fallback = L"Product";
    for (; *fallback && n + 1 < capacity; ++fallback) dest[n++] = *fallback;
    dest[n] = 0;
  }
}

InstallScope ScopeFromText(const char* text) {
  if (!text || !text[0] || strcmp(text, "user") == 0) return ScopeUser;
  if (strcmp(text, "machine") == 0) return ScopeMachine;
  if (strcmp(text, "both") == 0) return ScopeBoth;
  return ScopeUnset;
}

ScopePlan PlanScope(InstallScope package, InstallScope asked, int elevated) {
  ScopePlan plan;
  memset(&plan, 0, sizeof plan);
  if (package != ScopeBoth) {
    plan.Places[plan.PlaceCount++] = package == ScopeMachine ? ScopeMachine : ScopeUser;
    plan.Fallback = plan.Places[0];
    if (asked != ScopeUnset && asked != plan.Fallback)
      plan.Problem = plan.Fallback == ScopeMachine
                         ? "this setup installs for all users only; run it without /CURRENTUSER"
                         : "this setup installs for the current user only; run it without "
                           "/ALLUSERS";
    return plan;
  }
  plan.Fallback = asked == ScopeMachine ? ScopeMachine : ScopeUser;
  if (asked != ScopeUnset) {
    plan.Places[plan.PlaceCount++] = asked;
  } else {
    plan.Places[plan.PlaceCount++] = elevated ? ScopeMachine : ScopeUser;
    plan.Places[plan.PlaceCount++] = elevated ? ScopeUser : ScopeMachine;
  }
  return plan;
}

ElevationStep ElevationFor(InstallScope scope, int elevated, int relaunched) {
  if (scope != ScopeMachine || elevated) return ElevationNotNeeded;
  return relaunched ? ElevationMissing : ElevationRelaunch;
}

void ProgramNamesText(const char* const* names, size_t count, char* out, size_t capacity) {
  static const char kMore[] = ", ...";
  size_t used = 0, i;
  if (capacity == 0) return;
  out[0] = 0;
  for (i = 0; i < count; ++i) {
    const char* joint = i == 0 ? "" : (i + 1 == count ? " and " : ", ");
    size_t n = strlen(joint) + strlen(names[i]);
    /* Room for this name and, unless it is the last, the mark of those that do not fit. */
    if (used + n + (i + 1 < count ? sizeof kMore - 1 : 0) >= capacity) {
      if (used + sizeof kMore - 1 < capacity) memcpy(out + used, kMore, sizeof kMore);
      return;
    }
    memcpy(out + used, joint, strlen(joint));
    memcpy(out + used + strlen(joint), names[i], strlen(names[i]) + 1);
    used += n;
  }
}
