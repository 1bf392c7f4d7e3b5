// The command tail: the process command line less the program's own name and the blanks
// after it, as the setup engine receives it.
#ifndef SETUP_CORE_COMMAND_TAIL_H
#define SETUP_CORE_COMMAND_TAIL_H

// Tells whether a byte is the lead byte of a double-byte character in the ANSI code page.
typedef int (*LeadBytePredicate)(unsigned char byte);

// Returns a pointer into commandLine (zero-terminated, never null) at the first byte of the
// tail. A name that begins with a double quote runs to the next double quote, which is passed
// over (a lead byte and the byte after it are passed over together, so a trail byte of 34 does
// not end the name); any other name runs while bytes, taken as unsigned, are above 32. Then
// every byte from 1 to 32 is passed over. The result never lies past the terminator: without
// arguments it points at the terminator itself. Nothing is copied or changed.
const char* FindCommandTail(const char* commandLine, LeadBytePredicate isLeadByte);

#endif
