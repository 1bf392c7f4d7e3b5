/* The one rule for the paths of a payload, used by setupkit pack and by the kit's reader. */
#include "payload_format.h"

#include <string.h>

#include "setupkit/payload.h"
#include "setupkit/texts.h"

/* Checks the texts and paths of a payload, answering with a constant message for the first broken
   rule, or 0 when none is broken. A path is walked one UTF-8 sequence at a time, which proves the
   encoding and counts UTF-16 units, and each name is judged when its end is reached. A product
   field is sent by its tag to the rule that fits it, and an id ends in the path rule too. Small
   helpers size the decoder's memory, choose the product's id and split a shortcut. */
static int IsDeviceName(const char* name, size_t length) {
  static const char* const kWhole[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  /* Windows reads the name up to its first dot, blanks before the dot ignored, as the device. */
  size_t base = 0;
  while (base < length && name[base] != '.') ++base;
  while (base > 0 && name[base - 1] == ' ') --base;
  char upper[8];
  /* No device name is shorter than 3 bytes or longer than 7, and this bound also keeps the copy
     below inside upper. "nul .txt" arrives here with base 3 and is refused as NUL. */
  if (base < 3 || base > 7) return 0;
  for (size_t i = 0; i < base; ++i) {
    unsigned char c = (unsigned char)name[i];
    upper[i] = (char)((c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c);
  }
  for (size_t i = 0; i < sizeof kWhole / sizeof kWhole[0]; ++i)
    if (strlen(kWhole[i]) == base && memcmp(upper, kWhole[i], base) == 0) return 1;
  if (memcmp(upper, "COM", 3) != 0 && memcmp(upper, "LPT", 3) != 0) return 0;
  /* A digit 1-9, or a superscript one, two or three (U+00B9, U+00B2, U+00B3). */
  if (base == 4) return upper[3] >= '1' && upper[3] <= '9';
  /* In UTF-8 a superscript digit takes two bytes, so "COM" and one of them make a base of 5. */
  return base == 5 && upper[3] == '\xc2' &&
         (upper[4] == '\xb9' || upper[4] == '\xb2' || upper[4] == '\xb3');
}

/* Whether a valid UTF-8 name holds the reserved mark, folded as Windows folds names. */
static int HoldsReservedMark(const char* name, size_t length) {
  static const char kMark[] = SETUPKIT_RESERVED_MARK;
  const size_t markLength = sizeof kMark - 1;
  for (const char* start = name; start < name + length;) {
    const char* p = start;
    size_t matched = 0;
    /* Each byte of the mark is folded as a character of its own, which holds only while the mark
       is ASCII. */
    while (matched < markLength && p < name + length &&
           SkpFoldCharacter(SkpNextCharacter(&p)) ==
               SkpFoldCharacter((unsigned char)kMark[matched]))
      ++matched;
    if (matched == markLength) return 1;
    /* Steps by a whole character, so no comparison starts inside a sequence. */
    SkpNextCharacter(&start);
  }
  return 0;
}

/* Bytes of the UTF-8 sequence at p (at most left), or 0 when it is not valid UTF-8 (overlong
 * forms, surrogates and values past U+10FFFF included); *units gets its UTF-16 length. */
static size_t Utf8Sequence(const unsigned char* p, size_t left, unsigned* units) {
  unsigned c = p[0];
  size_t n;
  uint32_t value;
  *units = 1;
  if (c < 0x80) return 1;
  /* 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte leads start at 0xC2. */
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    value = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    value = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3f);
  }
  /* E0 80 80 decodes to 0 and is refused as overlong; F4 90 80 80 gives 0x110000, past the last
     code point. */
  if ((n == 3 && value < 0x800) || (n == 4 && (value < 0x10000 || value > 0x10ffff))) return 0;
  if (value >= 0xd800 && value <= 0xdfff) return 0;
  /* Characters past U+FFFF take a surrogate pair in UTF-16. */
  if (n == 4) *units = 2;
  return n;
}

const char* SkpPathProblem(const char* path, size_t length) {
  const unsigned char* p = (const unsigned char*)path;
  size_t units = 0;
  size_t nameUnits = 0;
  size_t start = 0;
  if (length == 0) return "the path is empty";
  /* Runs one step past the last byte, so the last name is closed by the same checks as those
     before a '/'. */
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || p[i] == '/') {
      const char* name = path + start;
      size_t size = i - start;
      /* Must come before the checks below, which read name[size - 1]. */
      if (size == 0) return "the path has an empty name (a leading, trailing or doubled '/')";
      if ((size == 1 && name[0] == '.') || (size == 2 && name[0] == '.' && name[1] == '.'))
        return "the path has a \".\" or \"..\" name";
      if (name[size - 1] == '.' || name[size - 1] == ' ')
        return "a name ends with a dot or a space, which Windows drops";
      if (IsDeviceName(name, size))
        return "a name is a Windows device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, "
               "LPT1-9)";
      if (nameUnits > SKP_NAME_LIMIT) return "a name is longer than 255 characters";
      /* The walk has already proved each sequence of this name valid, so decoding it again cannot
         run past its end. */
      if (HoldsReservedMark(name, size))
        return "a name holds \"" SETUPKIT_RESERVED_MARK
               "\", which the installer keeps for its "
               "own files";
      nameUnits = 0;
      start = i + 1;
      /* A separator counts towards the whole path but not towards a name. */
      if (i < length) ++units;
      continue;
    }
    if (p[i] < 0x20) return "the path holds a control character";
    switch (p[i]) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
      case '\\':
        return "the path holds a character Windows refuses in names (< > : \" | ? * \\)";
      default:
        break;
    }
    unsigned sequenceUnits;
    size_t n = Utf8Sequence(p + i, length - i, &sequenceUnits);
    if (n == 0) return "the path is not valid UTF-8";
    units += sequenceUnits;
    nameUnits += sequenceUnits;
    /* The loop's own ++i adds the last byte of the sequence. */
    i += n - 1;
  }
  if (units > SKP_PATH_LIMIT) return "the path is longer than 32,000 characters";
  return 0;
}

#define SKP_TEXT_OF(value) #value
/* The extra step expands a limit to its number first; SKP_TEXT_OF alone would put the macro's name
   in the message. */
#define SKP_TEXT(value) SKP_TEXT_OF(value)

/* The text rule; *units gets the text's length in UTF-16 units. A document may also hold tabs,
 * line breaks and page breaks. */
static const char* TextRule(const char* text, size_t length, int document, size_t* units) {
  const unsigned char* p = (const unsigned char*)text;
  *units = 0;
  for (size_t i = 0; i < length;) {
    unsigned sequenceUnits;
    size_t n;
    int layout = p[i] == '\t' || p[i] == '\n' || p[i] == '\r' || p[i] == '\f';
    if ((p[i] < 0x20 && !(document && layout)) || p[i] == 0x7f)
      return document ? "the text holds a control character other than a tab, a line break or "
                        "a page break"
                      : "the text holds a control character";
    n = Utf8Sequence(p + i, length - i, &sequenceUnits);
    if (n == 0) return "the text is not valid UTF-8";
    *units += sequenceUnits;
    i += n;
  }
  return 0;
}

static const char* TextProblem(const char* text, size_t length, size_t* units) {
  return TextRule(text, length, 0, units);
}

const char* SkpTextProblem(const char* text, size_t length) {
  size_t units;
  return TextProblem(text, length, &units);
}

const char* SkpDocumentProblem(const char* text, size_t length) {
  size_t units;
  return TextRule(text, length, 1, &units);
}

const char* SkpFieldProblem(unsigned tag, const char* text, size_t length) {
  size_t units;
  const char* problem;
  /* A license may hold line breaks, which the plain text rule below would refuse, so it leaves
     first. */
  if (tag == SKP_FIELD_LICENSE) return SkpDocumentProblem(text, length);
  if (tag == SKP_FIELD_TEXTS) return SetupKitStoredTextsProblem(text, length);
  problem = TextProblem(text, length, &units);
  if (problem) return problem;
  if (tag >= SKP_FIELD_PATH && tag <= SKP_FIELD_COMPONENT) {
    /* A desktop shortcut takes the same name limit as a Start menu one; the other tags of this
       range have a rule of their own. */
    if (tag == SKP_FIELD_DESKTOP_SHORTCUT)
      tag = SKP_FIELD_SHORTCUT;
    else
      return SkpTaskProblem(tag, text, length);
  }
  if (tag == SKP_FIELD_PRODUCT && units > SETUPKIT_PRODUCT_LIMIT)
    return "longer than " SKP_TEXT(
        SETUPKIT_PRODUCT_LIMIT) " characters, the most a product's install folder can be named";
  if (tag == SKP_FIELD_SHORTCUT) {
    const char* equals = (const char*)memchr(text, '=', length);
    size_t nameUnits;
    /* Measures only the part before the first '=', or all of it without one:
       "Editor=bin/editor.exe" counts 6. The answer is ignored because the whole text has already
       passed. */
    TextProblem(text, equals ? (size_t)(equals - text) : length, &nameUnits);
    if (nameUnits > SETUPKIT_SHORTCUT_NAME_LIMIT)
      return "the name is longer than " SKP_TEXT(
          SETUPKIT_SHORTCUT_NAME_LIMIT) " characters, the most a Start menu shortcut's can be";
  }
  /* An empty id is accepted, since SetupKitProductId then falls back to the product's name. */
  if (tag != SKP_FIELD_ID || length == 0) return 0;
  /* The path rule below would take '/' as a separator between names, so it has to be refused here. */
  if (memchr(text, '/', length) || memchr(text, '\\', length))
    return "it holds a '\\' or '/', which would make nested registry keys";
  if (units > SETUPKIT_ID_LIMIT)
    return "longer than " SKP_TEXT(
        SETUPKIT_ID_LIMIT) " characters, the most the installer's lock and registry key can hold";
  return SkpPathProblem(text, length);
}

uint64_t SkpDecoderMemoryPerThread(uint32_t blockSize, uint32_t largestStored, unsigned props) {
  /* Props of 93 give lc 3 and lp 0, so the model is (1846 + 768 * 8) * 2 = 15980 bytes. */
  unsigned lc = props % 9, lp = (props / 9) % 5;
  /* The one-call decoder uses the output block as its dictionary: the block out, the stored
   * bytes in, and the probability model. */
  uint64_t model = ((uint64_t)1846 + ((uint64_t)768 << (lc + lp))) * 2;
  /* Added in 64 bits, as two large 32-bit sizes would wrap. */
  return (uint64_t)blockSize + largestStored + model;
}

/* Never returns null; the result is one of the caller's own pointers or a constant empty string,
   so it must not be freed. */
const char* SetupKitProductId(const char* id, const char* product) {
  if (id && id[0]) return id;
  return product ? product : "";
}

int SetupKitSplitShortcut(const char* text, size_t* nameLength, const char** target) {
  const char* equals = strchr(text, '=');
  /* The first '=' divides, so a target may itself hold '=' or be empty, but a name may not be
     empty. On 0 the outputs are left unset; otherwise target points into text and lives only as
     long. */
  if (!equals || equals == text) return 0;
  *nameLength = (size_t)(equals - text);
  *target = equals + 1;
  return 1;
}
