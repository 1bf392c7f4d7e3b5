// The program's messages, complete, and the caption of its error box.
#ifndef SETUP_RUN_MESSAGES_H
#define SETUP_RUN_MESSAGES_H

#define MESSAGE_CAPTION "Setup"
#define MESSAGE_CANNOT_OPEN "Cannot open setup.exe"
#define MESSAGE_DAMAGED "Setup.exe is damaged."
#define MESSAGE_CANNOT_CREATE "Cannot create _setup.dll"
#define MESSAGE_EXTRACTION_FAILED "Setup.exe is damaged. (1)"
#define MESSAGE_LOAD_FAILED_FORMAT "Cannot load %s (%ld)\r\n"
#define MESSAGE_NO_ENTRY_POINT "Setup.exe is damaged. (2)"

#endif
