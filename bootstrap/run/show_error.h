// The one report routine: keeps the text of the last report and shows it in the error box.
#ifndef SETUP_RUN_SHOW_ERROR_H
#define SETUP_RUN_SHOW_ERROR_H

#include "bootstrap/run/globals.h"

// Copies text into LastMessage (cut to kLastMessageCapacity - 1 characters, never past the
// buffer) and, when it is not empty, shows the stored copy in the error box: caption "Setup",
// the error icon alone, no owner. Returns when the user has closed the box.
void ShowError(const char* text);

// Copies source into dest (capacity bytes, terminator included), cutting what does not fit.
// Returns 1 when the whole text was copied, 0 when it was cut.
int CopyBounded(char* dest, const char* source, unsigned capacity);

#endif
