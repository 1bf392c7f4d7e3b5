#include "setupkit/version_order.h"

#include <string.h>

static int IsDigit(char c) { return c >= '0' && c <= '9'; }

static int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

/* The first of the characters stop at or after p, or the end of the text. */
static const char* Until(const char* p, const char* stop) {
  while (*p && !strchr(stop, *p)) ++p;
  return p;
}

/* Field end within [p, end): the next dot or end. */
static const char* FieldEnd(const char* p, const char* end) {
  while (p < end && *p != '.') ++p;
  return p;
}

/* Texts in ASCII order, a prefix first. */
static int CompareText(const char* a, size_t la, const char* b, size_t lb) {
  int c = memcmp(a, b, la < lb ? la : lb);
  if (c) return Sign(c);
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

/* Digit strings by value, however many leading zeros. */
static int CompareNumbers(const char* a, const char* ea, const char* b, const char* eb) {
  while (a < ea && *a == '0') ++a;
  while (b < eb && *b == '0') ++b;
  if (ea - a != eb - b) return ea - a < eb - b ? -1 : 1;
  return Sign(memcmp(a, b, (size_t)(ea - a)));
}

/* One part of the numbers: its leading digits by value (none counts as 0), then any rest as
 * text, which only a version no check accepted can hold. */
static int CompareNumberPart(const char* a, const char* ea, const char* b, const char* eb) {
  const char* da = a;
  const char* db = b;
  int c;
  while (da < ea && IsDigit(*da)) ++da;
  while (db < eb && IsDigit(*db)) ++db;
  c = CompareNumbers(a, da, b, db);
  return c ? c : CompareText(da, (size_t)(ea - da), db, (size_t)(eb - db));
}

static int IsNumber(const char* p, const char* end) {
  if (p == end) return 0;
  for (; p < end; ++p)
    if (!IsDigit(*p)) return 0;
  return 1;
}

static int ComparePreReleaseField(const char* a, const char* ea, const char* b, const char* eb) {
  int na = IsNumber(a, ea), nb = IsNumber(b, eb);
  if (na && nb) return CompareNumbers(a, ea, b, eb);
  if (na != nb) return na ? -1 : 1;
  return CompareText(a, (size_t)(ea - a), b, (size_t)(eb - b));
}

/* The numbers of [a, ea) and [b, eb), part by part, a missing part as 0. */
static int CompareNumberParts(const char* a, const char* ea, const char* b, const char* eb) {
  while (a < ea || b < eb) {
    const char* fa = FieldEnd(a, ea);
    const char* fb = FieldEnd(b, eb);
    int c = CompareNumberPart(a, fa, b, fb);
    if (c) return c;
    a = fa < ea ? fa + 1 : fa;
    b = fb < eb ? fb + 1 : fb;
  }
  return 0;
}

/* Two pre-release tags, field by field; with an equal start the shorter comes first. */
static int ComparePreRelease(const char* a, const char* ea, const char* b, const char* eb) {
  for (;;) {
    const char* fa = FieldEnd(a, ea);
    const char* fb = FieldEnd(b, eb);
    int c = ComparePreReleaseField(a, fa, b, fb);
    if (c) return c;
    if (fa == ea || fb == eb) return fa == ea ? (fb == eb ? 0 : -1) : 1;
    a = fa + 1;
    b = fb + 1;
  }
}

int SetupKitCompareVersions(const char* a, const char* b) {
  const char* ca = Until(a, "-+");
  const char* cb = Until(b, "-+");
  int c = CompareNumberParts(a, ca, b, cb);
  int preA = *ca == '-', preB = *cb == '-';
  if (c) return c;
  if (!preA || !preB) return preA == preB ? 0 : (preA ? -1 : 1);
  return ComparePreRelease(ca + 1, Until(ca + 1, "+"), cb + 1, Until(cb + 1, "+"));
}

static int IsTagCharacter(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

/* Whether [p, end) is fields of tag characters joined by single dots. */
static int IsTag(const char* p, const char* end) {
  int fieldBefore = 0;
  for (; p < end; ++p) {
    if (IsTagCharacter(*p)) {
      fieldBefore = 1;
    } else if (*p == '.' && fieldBefore) {
      fieldBefore = 0;
    } else {
      return 0;
    }
  }
  return fieldBefore;
}

const char* SetupKitCheckVersion(const char* text) {
  const char* core = Until(text, "-+");
  const char* p;
  int digitBefore = 0;
  if (!*text) return "empty";
  for (p = text; p < core; ++p) {
    if (IsDigit(*p)) {
      digitBefore = 1;
    } else if (*p == '.' && digitBefore) {
      digitBefore = 0;
    } else {
      return "not a version: it must begin with numbers joined by single dots";
    }
  }
  if (!digitBefore) return "not a version: it must begin with numbers joined by single dots";
  if (*core == '-') {
    const char* end = Until(core + 1, "+");
    if (!IsTag(core + 1, end))
      return "not a version: the pre-release tag after '-' must be fields of letters, digits and "
             "'-' joined by single dots";
    core = end;
  }
  if (*core == '+' && !IsTag(core + 1, core + 1 + strlen(core + 1)))
    return "not a version: the build tag after '+' must be fields of letters, digits and '-' "
           "joined by single dots";
  return 0;
}
