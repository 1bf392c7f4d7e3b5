#include "bootstrap/run/show_error.h"

#include "bootstrap/platform/platform.h"
#include "bootstrap/run/messages.h"

char LastMessage[kLastMessageCapacity];

int CopyBounded(char* dest, const char* source, unsigned capacity) {
  unsigned i = 0;
  for (; source[i]; ++i) {
    if (i + 1 >= capacity) {
      dest[i] = 0;
      return 0;
    }
    dest[i] = source[i];
  }
  dest[i] = 0;
  return 1;
}

void ShowError(const char* text) {
  CopyBounded(LastMessage, text, sizeof LastMessage);
  if (LastMessage[0]) PlatformShowErrorBox(LastMessage, MESSAGE_CAPTION);
}
