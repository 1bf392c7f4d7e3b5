/* What the kit's two files of the install engine's texts share (texts.c, texts_file.c). */
#ifndef SETUPKIT_TEXTS_INTERNAL_H
#define SETUPKIT_TEXTS_INTERNAL_H

/* The text of [p, end) with "\n" made a line break and "\\" a backslash; on the heap, null when
 * memory ran out. */
char* SkpUnescapeText(const char* p, const char* end);

#endif
