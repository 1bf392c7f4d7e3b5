/*
 * Writes and reads the text record of an installation: a magic line, then one "key=value" a line.
 * The writers gather into a growing Text and look for failure once, at the end. The parser cuts a
 * private copy of the text in place, so the strings of a parsed record live as long as its
 * Storage. The package readers tell by the magic whether the data region is a record or only an
 * uninstaller's mark, which needs the record with the same id beside it.
 */
#include "setupkit/install_record.h"

#include <stdlib.h>
#include <string.h>

#include "kit/payload/payload_internal.h"

const char SetupKitInstallRecordMagic[] = "setupkit-install-record 1\n";
const char SetupKitUninstallerMagic[] = "setupkit-uninstaller 1\n";

/* All zero is a valid empty Text, since realloc of null allocates. The bytes stay zero-terminated
   after each Add; length leaves the terminator out. */
typedef struct Text {
  char* bytes;
  size_t length, capacity;
  /* Once set, further Adds do nothing, so a caller may chain them and test this once before using
     bytes. */
  int failed;
} Text;

static void Add(Text* t, const char* s, size_t n) {
  if (t->failed) return;
  /* The 1 is room for the terminator. The 26 bytes of the record's magic need 27, so the first Add
     takes 54 and the next short fields fit without growing. */
  if (t->length + n + 1 > t->capacity) {
    size_t capacity = (t->length + n + 1) * 2;
    /* Kept apart from t->bytes: when realloc fails the old block is still there, and the caller
       frees it. */
    char* grown = (char*)realloc(t->bytes, capacity);
    if (!grown) {
      t->failed = 1;
      return;
    }
    t->bytes = grown;
    t->capacity = capacity;
  }
  memcpy(t->bytes + t->length, s, n);
  t->length += n;
  t->bytes[t->length] = 0;
}

/* A null value is written as an empty one ("run="). Values go in unescaped, so they must hold no
   newline, which ends a field. */
static void AddField(Text* t, const char* key, const char* value) {
  Add(t, key, strlen(key));
  Add(t, "=", 1);
  if (value) Add(t, value, strlen(value));
  Add(t, "\n", 1);
}

/* value in decimal into number (room for 24), returning its length: by the payload reader's
 * formatter, whose msvcrt conversion keeps the 32-bit build free of 64-bit division. */
static size_t Decimal(uint64_t value, char* number) {
  SkpFormat(number, 24, "%" SKP_U64, (unsigned long long)value);
  return strlen(number);
}

/* The caller frees the result; *size leaves out its terminator. Null, with *size untouched, when
   memory ran out. */
char* SetupKitFormatInstallRecord(const SetupKitInstallRecord* r, size_t* size) {
  static const char hex[] = "0123456789abcdef";
  Text t = {0, 0, 0, 0};
  size_t i, j;
  Add(&t, SetupKitInstallRecordMagic, strlen(SetupKitInstallRecordMagic));
  AddField(&t, "id", r->Id);
  AddField(&t, "product", r->Product);
  AddField(&t, "version", r->Version);
  AddField(&t, "publisher", r->Publisher);
  AddField(&t, "scope", r->Scope);
  AddField(&t, "arch", r->Arch);
  AddField(&t, "folder", r->Folder);
  AddField(&t, "run", r->Run);
  {
    char levels[16];
    unsigned n = r->CreatedFolder > 0 ? (unsigned)r->CreatedFolder : 0, k = 0;
    char reversed[16];
    /* Digits come lowest first and are turned round below: 120 gives "021", then "120". The loop
       runs at least once so that 0 is written as "0"; a negative count was made 0 above. */
    do {
      reversed[k++] = (char)('0' + n % 10);
      n /= 10;
    } while (n);
    for (j = 0; j < k; ++j) levels[j] = reversed[k - 1 - j];
    levels[k] = 0;
    AddField(&t, "created-folder", levels);
  }
  for (i = 0; i < r->DirCount; ++i) AddField(&t, "dir", r->Dirs[i]);
  for (i = 0; i < r->FileCount; ++i) {
    char digest[65];
    char number[24];
    /* High half first, so byte 0xa3 becomes "a3". digest is never terminated, hence the explicit
       64 below. */
    for (j = 0; j < 32; ++j) {
      digest[2 * j] = hex[r->Files[i].Sha256[j] >> 4];
      digest[2 * j + 1] = hex[r->Files[i].Sha256[j] & 15];
    }
    Add(&t, "file=", 5);
    Add(&t, digest, 64);
    Add(&t, " ", 1);
    Add(&t, number, Decimal(r->Files[i].Size, number));
    Add(&t, " ", 1);
    Add(&t, r->Files[i].Path, strlen(r->Files[i].Path));
    Add(&t, "\n", 1);
    /* A line of its own, which readers before it pass over. */
    if (r->Files[i].ModifiedTime) {
      /* Must come after its own file line, as the parser gives a time to the last file read. A
         time of 0 has no line and is read back as 0 from the zeroed array. */
      Add(&t, "time=", 5);
      Add(&t, number, Decimal(r->Files[i].ModifiedTime, number));
      Add(&t, "\n", 1);
    }
  }
  for (i = 0; i < r->ShortcutCount; ++i) AddField(&t, "shortcut", r->Shortcuts[i]);
  for (i = 0; i < r->PathCount; ++i) AddField(&t, "path", r->Paths[i]);
  for (i = 0; i < r->AssociationCount; ++i) AddField(&t, "assoc", r->Associations[i]);
  for (i = 0; i < r->ProtocolCount; ++i) AddField(&t, "protocol", r->Protocols[i]);
  /* The line is left out when there is no choice to record, so that "none" stays distinct from
     "0". */
  if (r->HasDesktop) AddField(&t, "desktop", r->Desktop ? "1" : "0");
  if (r->Components) AddField(&t, "components", r->Components);
  if (r->DeclinedComponents) AddField(&t, "declined-components", r->DeclinedComponents);
  if (r->Modifier) AddField(&t, "modifier", r->Modifier);
  if (r->Texts) AddField(&t, "texts", r->Texts);
  if (t.failed) {
    free(t.bytes);
    return 0;
  }
  *size = t.length;
  return t.bytes;
}

/* Works on a partly built record too. The strings all lie in Storage and are not freed singly; the
   zeroing makes a second call harmless. */
void SetupKitFreeInstallRecord(SetupKitInstallRecord* r) {
  free(r->Files);
  free((void*)r->Dirs);
  free((void*)r->Shortcuts);
  free((void*)r->Paths);
  free((void*)r->Associations);
  free((void*)r->Protocols);
  free(r->Storage);
  memset(r, 0, sizeof *r);
}

/* Lower case only, as the formatter writes it. */
static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* Digits at *p up to the end or stop into *value; the end after them, or null when there are
 * none, or too many. */
static char* ParseDecimal(char* p, uint64_t* value) {
  uint64_t v = 0;
  if (*p < '0' || *p > '9') return 0;
  while (*p >= '0' && *p <= '9') {
    /* Checked before the step: the largest v let through is 1844674407370955160, which with a 9
       added gives 18446744073709551609 and still fits. */
    if (v > (UINT64_MAX - 9) / 10) return 0;
    v = v * 10 + (uint64_t)(*p++ - '0');
  }
  *value = v;
  return p;
}

/* "<64 hex> <size> <path>" into file; 0 when malformed. */
static int ParseFileLine(char* value, SetupKitRecordFile* file) {
  size_t i;
  char* p;
  uint64_t size = 0;
  /* Needs no length check: a short line's terminator is no hex digit, and the low digit is not
     read after a bad high one. */
  for (i = 0; i < 32; ++i) {
    int high = HexValue(value[2 * i]), low = high < 0 ? -1 : HexValue(value[2 * i + 1]);
    if (low < 0) return 0;
    file->Sha256[i] = (unsigned char)(high * 16 + low);
  }
  p = value + 64;
  if (*p++ != ' ' || !(p = ParseDecimal(p, &size))) return 0;
  /* The path is the rest of the line, so it may hold spaces, but it may not be empty. */
  if (*p++ != ' ' || !*p) return 0;
  file->Size = size;
  file->Path = p;
  return 1;
}

/* text needs no terminator. On 1 the caller releases r with SetupKitFreeInstallRecord; on 0 r is
   all zero. What r held before is overwritten, not freed. */
int SetupKitParseInstallRecord(const char* text, size_t size, SetupKitInstallRecord* r) {
  size_t magic = strlen(SetupKitInstallRecordMagic), lines = 0, i;
  char* p;
  char* end;
  memset(r, 0, sizeof *r);
  if (size < magic || memcmp(text, SetupKitInstallRecordMagic, magic) != 0) return 0;
  r->Storage = (char*)malloc(size + 1);
  if (!r->Storage) return 0;
  memcpy(r->Storage, text, size);
  r->Storage[size] = 0;
  /* The lists get one slot more than this, for a last line without a newline. */
  for (i = 0; i < size; ++i) lines += text[i] == '\n';
  /* Every list is at most as long as the record has lines. */
  r->Files = (SetupKitRecordFile*)calloc(lines + 1, sizeof *r->Files);
  r->Dirs = (const char**)calloc(lines + 1, sizeof *r->Dirs);
  r->Shortcuts = (const char**)calloc(lines + 1, sizeof *r->Shortcuts);
  r->Paths = (const char**)calloc(lines + 1, sizeof *r->Paths);
  r->Associations = (const char**)calloc(lines + 1, sizeof *r->Associations);
  r->Protocols = (const char**)calloc(lines + 1, sizeof *r->Protocols);
  if (!r->Files || !r->Dirs || !r->Shortcuts || !r->Paths || !r->Associations || !r->Protocols)
    goto bad;
  /* Keys without a line read as empty text, while Components, DeclinedComponents, Modifier and
     Texts stay null when absent. */
  r->Id = r->Product = r->Version = r->Publisher = r->Scope = r->Arch = r->Folder = r->Run = "";
  p = r->Storage + magic;
  end = r->Storage + size;
  while (p < end) {
    char* line = p;
    char* equals;
    char* next = memchr(p, '\n', (size_t)(end - p));
    if (next) *next = 0;
    p = next ? next + 1 : end;
    if (!*line) continue;
    if (strlen(line) != (size_t)((next ? next : end) - line)) goto bad; /* a zero byte inside */
    /* Only the first '=' splits, so a value may hold more of them. */
    equals = strchr(line, '=');
    if (!equals) goto bad;
    *equals = 0;
    /* A single-valued key given twice keeps its last value; the list keys append, and pass over
       empty values. */
    if (!strcmp(line, "id"))
      r->Id = equals + 1;
    else if (!strcmp(line, "product"))
      r->Product = equals + 1;
    else if (!strcmp(line, "version"))
      r->Version = equals + 1;
    else if (!strcmp(line, "publisher"))
      r->Publisher = equals + 1;
    else if (!strcmp(line, "scope"))
      r->Scope = equals + 1;
    else if (!strcmp(line, "arch"))
      r->Arch = equals + 1;
    else if (!strcmp(line, "folder"))
      r->Folder = equals + 1;
    else if (!strcmp(line, "run"))
      r->Run = equals + 1;
    else if (!strcmp(line, "created-folder")) {
      const char* digit = equals + 1;
      r->CreatedFolder = 0;
      /* Stopping once the value has six digits keeps it from overflowing: "1234567" is read as
         123456. */
      for (; *digit >= '0' && *digit <= '9' && r->CreatedFolder < 100000; ++digit)
        r->CreatedFolder = r->CreatedFolder * 10 + (*digit - '0');
    } else if (!strcmp(line, "dir") && equals[1])
      r->Dirs[r->DirCount++] = equals + 1;
    else if (!strcmp(line, "shortcut") && equals[1])
      r->Shortcuts[r->ShortcutCount++] = equals + 1;
    else if (!strcmp(line, "path") && equals[1])
      r->Paths[r->PathCount++] = equals + 1;
    else if (!strcmp(line, "assoc") && equals[1])
      r->Associations[r->AssociationCount++] = equals + 1;
    else if (!strcmp(line, "protocol") && equals[1])
      r->Protocols[r->ProtocolCount++] = equals + 1;
    else if (!strcmp(line, "desktop")) {
      r->HasDesktop = 1;
      r->Desktop = equals[1] == '1';
    } else if (!strcmp(line, "components"))
      r->Components = equals + 1;
    else if (!strcmp(line, "declined-components"))
      r->DeclinedComponents = equals + 1;
    else if (!strcmp(line, "modifier") && equals[1])
      r->Modifier = equals + 1;
    else if (!strcmp(line, "texts") && equals[1])
      r->Texts = equals + 1;
    else if (!strcmp(line, "file")) {
      /* Counted only once parsed; one malformed file line refuses the whole record. */
      if (!ParseFileLine(equals + 1, &r->Files[r->FileCount])) goto bad;
      ++r->FileCount;
    } else if (!strcmp(line, "time")) {
      /* A time before any file, or with anything after its digits, refuses the record. */
      char* stop =
          r->FileCount ? ParseDecimal(equals + 1, &r->Files[r->FileCount - 1].ModifiedTime) : 0;
      if (!stop || *stop) goto bad;
    }
    /* Other keys belong to later versions of this record: passed over. */
  }
  /* The two fields a record cannot do without. */
  if (!*r->Id || !*r->Folder) goto bad;
  return 1;
bad:
  SetupKitFreeInstallRecord(r);
  return 0;
}

char* SetupKitFormatUninstallerMark(const char* id, size_t* size) {
  Text t = {0, 0, 0, 0};
  Add(&t, SetupKitUninstallerMagic, strlen(SetupKitUninstallerMagic));
  AddField(&t, "id", id);
  if (t.failed) {
    free(t.bytes);
    return 0;
  }
  *size = t.length;
  return t.bytes;
}

/* The data region, when it begins with magic and is no larger than a record may be: 1 with
 * *text the whole region, terminated (free it); 0 when it does not begin so; -1 when it does
 * but cannot be read whole. */
static int DataBeginningWith(SetupKitPackage* package, const char* magic, char** text) {
  size_t length = strlen(magic);
  /* Has to hold the magic; the two in use take 26 and 23 bytes. */
  char head[64];
  *text = 0;
  /* The size is tested first, so a region over the limit is not read and counts as no record. */
  if (package->DataSize < length || package->DataSize > SETUPKIT_INSTALL_RECORD_LIMIT ||
      SetupKitReadData(package, 0, head, length) != length || memcmp(head, magic, length) != 0)
    return 0;
  *text = (char*)malloc(package->DataSize + 1);
  if (*text && SetupKitReadData(package, 0, *text, package->DataSize) == package->DataSize) {
    (*text)[package->DataSize] = 0;
    return 1;
  }
  free(*text);
  *text = 0;
  return -1;
}

/* record holds something to free only when the status is SetupKitRecordRead; otherwise it is all
   zero. */
SetupKitRecordStatus SetupKitReadInstallRecord(SetupKitPackage* package,
                                               SetupKitInstallRecord* record) {
  char* text;
  int found;
  memset(record, 0, sizeof *record);
  found = DataBeginningWith(package, SetupKitUninstallerMagic, &text);
  free(text);
  /* Either way the region began with the uninstaller's magic, so it is not tried as a record. */
  if (found) return found > 0 ? SetupKitRecordBeside : SetupKitRecordDamaged;
  found = DataBeginningWith(package, SetupKitInstallRecordMagic, &text);
  if (found > 0) found = SetupKitParseInstallRecord(text, package->DataSize, record) ? 1 : -1;
  free(text);
  return found == 0 ? SetupKitNoRecord : found > 0 ? SetupKitRecordRead : SetupKitRecordDamaged;
}

/* The text beside is used only when the package holds a mark; any other status is returned as it
   is. */
SetupKitRecordStatus SetupKitReadRecordBeside(SetupKitPackage* package, const char* besideText,
                                              size_t besideSize, SetupKitInstallRecord* record) {
  SetupKitRecordStatus status = SetupKitReadInstallRecord(package, record);
  char* mark;
  const char* id;
  size_t idLength;
  int matches;
  if (status != SetupKitRecordBeside) return status;
  if (!besideText || besideSize > SETUPKIT_INSTALL_RECORD_LIMIT ||
      !SetupKitParseInstallRecord(besideText, besideSize, record))
    return SetupKitRecordDamaged;
  /* The mark is "<magic>id=<id>\n": the record beside must be this uninstaller's. */
  DataBeginningWith(package, SetupKitUninstallerMagic, &mark);
  /* If the mark cannot be read this time, the empty id matches nothing and the result is damaged. */
  id = mark ? mark + strlen(SetupKitUninstallerMagic) : "";
  idLength = strlen(record->Id);
  /* The newline test refuses a mere prefix: record id "app" against the mark "id=app2" finds '2'
     where the line should end. It runs only after both comparisons matched, so the index lies
     inside the mark. */
  matches =
      !strncmp(id, "id=", 3) && !strncmp(id + 3, record->Id, idLength) && id[3 + idLength] == '\n';
  free(mark);
  if (matches) return SetupKitRecordRead;
  SetupKitFreeInstallRecord(record);
  return SetupKitRecordDamaged;
}
