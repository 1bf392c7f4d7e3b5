/*
 * Builds the English table by position, taking each list entry's text.
 */
#include "engines/install/texts.h"

#define SETUP_TEXT_ENGLISH(name, english) english,
const LanguageTable TextsEn = {SETUP_TEXTS(SETUP_TEXT_ENGLISH)};
#undef SETUP_TEXT_ENGLISH
