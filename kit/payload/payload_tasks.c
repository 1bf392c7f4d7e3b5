/* The install tasks' fields: how their texts split, and what their parts may hold. The parts
 * that become registry key names (an extension, a ProgId, a protocol) are held to characters
 * that cannot nest a key or leave the Classes key they go into. */
#include <stdlib.h>
#include <string.h>

#include "payload_format.h"
#include "setupkit/payload.h"

int SetupKitSplitTask(const char* text, unsigned count, const char** parts, size_t* lengths) {
  const char* p = text;
  unsigned i;
  if (count == 0 || count > 4) return 0;
  for (i = 0; i + 1 < count; ++i) {
    const char* equals = strchr(p, '=');
    if (!equals || equals == p) return 0;
    parts[i] = p;
    lengths[i] = (size_t)(equals - p);
    p = equals + 1;
  }
  if (!*p) return 0;
  parts[count - 1] = p;
  lengths[count - 1] = strlen(p);
  return 1;
}

int SetupKitSplitComponent(const char* text, const char** parts, size_t* lengths,
                           SetupKitComponentKind* kind) {
  static const char* const kKinds[] = {"default", "optional", "required"};
  const char* equals;
  unsigned k;
  *kind = SetupKitComponentDefault;
  if (!SetupKitSplitTask(text, 3, parts, lengths)) return 0;
  equals = strrchr(parts[2], '=');
  for (k = 0; equals && k < 3; ++k)
    if (strcmp(equals + 1, kKinds[k]) == 0) {
      *kind = (SetupKitComponentKind)k;
      lengths[2] = (size_t)(equals - parts[2]);
      break;
    }
  return lengths[2] > 0;
}

static int IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static int IsDigit(char c) { return c >= '0' && c <= '9'; }

/* Whether every byte is a letter, a digit or one of extra. */
static int OnlyOf(const char* text, size_t length, const char* extra) {
  size_t i;
  for (i = 0; i < length; ++i)
    if (!IsLetter(text[i]) && !IsDigit(text[i]) && !strchr(extra, text[i])) return 0;
  return 1;
}

/* A relative path of the tree as an author writes it ('\' or '/' between names); "." for the
 * install folder itself where dotAllowed. */
static const char* RelativeProblem(const char* text, size_t length, int dotAllowed) {
  char* stored;
  const char* problem;
  size_t i;
  if (dotAllowed && length == 1 && text[0] == '.') return 0;
  stored = (char*)malloc(length + 1);
  if (!stored) return "out of memory";
  for (i = 0; i < length; ++i) {
    stored[i] = text[i];
    if (stored[i] == '\\') stored[i] = '/';
  }
  stored[length] = 0;
  problem = SkpPathProblem(stored, length);
  free(stored);
  return problem;
}

static const char* ExtensionProblem(const char* text, size_t length) {
  if (length < 2 || text[0] != '.' || !OnlyOf(text + 1, length - 1, "-_"))
    return "the extension must be '.' and letters, digits, '-' or '_', such as .txt";
  if (length > 64) return "the extension is longer than 64 characters";
  return 0;
}

static const char* ProgIdProblem(const char* text, size_t length) {
  if (!IsLetter(text[0]) || !OnlyOf(text, length, ".") || length > 39)
    return "the ProgId must be a letter, then letters, digits and '.', at most 39 characters, "
           "such as Example.Document.1";
  return 0;
}

static const char* SchemeProblem(const char* text, size_t length) {
  if (!IsLetter(text[0]) || !OnlyOf(text, length, "+-.") || length > 64)
    return "the protocol must be a URI scheme: a letter, then letters, digits, '+', '-' or '.', "
           "at most 64 characters";
  return 0;
}

const char* SkpTaskProblem(unsigned tag, const char* text, size_t length) {
  const char* parts[4];
  size_t lengths[4];
  const char* problem = 0;
  SetupKitComponentKind kind;
  char* copy = (char*)malloc(length + 1);
  if (!copy) return "out of memory";
  memcpy(copy, text, length);
  copy[length] = 0;
  switch (tag) {
    case SKP_FIELD_PATH:
      problem = length ? RelativeProblem(copy, length, 1) : "no folder given";
      break;
    case SKP_FIELD_ASSOCIATE:
      if (!SetupKitSplitTask(copy, 4, parts, lengths))
        problem = "give .ext=ProgId=Description=relative\\app.exe";
      else if (!(problem = ExtensionProblem(parts[0], lengths[0])) &&
               !(problem = ProgIdProblem(parts[1], lengths[1])))
        problem = RelativeProblem(parts[3], lengths[3], 0);
      break;
    case SKP_FIELD_PROTOCOL:
      if (!SetupKitSplitTask(copy, 2, parts, lengths))
        problem = "give name=relative\\app.exe";
      else if (!(problem = SchemeProblem(parts[0], lengths[0])))
        problem = RelativeProblem(parts[1], lengths[1], 0);
      break;
    case SKP_FIELD_COMPONENT:
      if (!SetupKitSplitComponent(copy, parts, lengths, &kind))
        problem = "give ID=Title=relative\\folder, optionally =optional, =default or =required";
      else if (!OnlyOf(parts[0], lengths[0], "-_.") || lengths[0] > 64)
        problem = "the id must be letters, digits, '-', '_' or '.', at most 64 characters";
      else
        problem = RelativeProblem(parts[2], lengths[2], 0);
      break;
    default:
      break;
  }
  free(copy);
  return problem;
}
