/* The English texts by key (setupkit/texts.h): for pack and the tables' tests. An object of its
 * own: its strings would stay in any engine that links the reader beside them. */
#include "setupkit/texts.h"

#define SETUPKIT_TEXT_ENGLISH(name, english) english,
const char* const SetupKitTextsEnglish[SetupKitTextCount] = {SETUPKIT_TEXTS(SETUPKIT_TEXT_ENGLISH)};
#undef SETUPKIT_TEXT_ENGLISH
