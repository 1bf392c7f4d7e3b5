/* The engine's own reading of the process command line in UTF-16, so that switches may name
 * folders and files in any letters: setup.exe hands over the tail in the ANSI code page, where
 * letters outside it are lost. */
#ifndef SETUP_INSTALL_COMMAND_LINE_H
#define SETUP_INSTALL_COMMAND_LINE_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The tail of a command line: what follows the program's name and the blanks after it, found
 * as setup.exe finds the tail it hands over (a name that begins with '"' runs to the next '"',
 * passed over; any other name runs while characters are above 32; then every character from 1
 * to 32 is passed over). Points into line, at its terminator when there is no tail. UTF-16 has
 * no lead bytes, so a character that is two bytes in the ANSI code page is one unit here. */
const wchar_t* FindCommandTailW(const wchar_t* line);

#ifdef _WIN32
/* The process's command tail (GetCommandLineW) as UTF-8 on the heap (free with free()), when
 * it is the wide form of narrowTail, the tail setup.exe handed over: the same text but for the
 * letters the ANSI code page lacks. Otherwise (the engine called by another host, with a tail
 * of its own, or no memory) a UTF-8 copy of narrowTail read in the ANSI code page; null only
 * when memory ran out. Call it from Setup only: in the uninstaller's second process the
 * command line is rundll32's. */
char* ProcessCommandTailUtf8(const char* narrowTail);
#endif

#ifdef __cplusplus
}
#endif

#endif
