// The flags of the exact narrowing of a wide path for the ANSI code page: the best-fit mapping
// off, and the stand-in character reported, where the code page allows both. UTF-8 and GB18030
// allow neither (the call fails with an invalid parameter, which lost the short-name fallback on
// a system set to UTF-8), only the refusal of what they cannot encode (lone surrogates); UTF-7,
// Symbol and the stateful ISO-2022 and ISCII code pages allow no flag at all. Each of those
// spells every character or fails, so the conversion stays exact.
#ifndef SETUP_PLATFORM_WIN32_CONVERSION_FLAGS_H
#define SETUP_PLATFORM_WIN32_CONVERSION_FLAGS_H

enum {
  kNoBestFitChars = 0x400,  // WC_NO_BEST_FIT_CHARS
  kErrInvalidChars = 0x80,  // WC_ERR_INVALID_CHARS
  kCodePageUtf7 = 65000,
  kCodePageUtf8 = 65001,
  kCodePageGb18030 = 54936,
  kCodePageSymbol = 42
};

struct ConversionFlags {
  unsigned flags;
  int reportsStandIn;  // 1: the call may be asked whether it used the stand-in character
};

static inline ConversionFlags NarrowingFlags(unsigned codePage) {
  if (codePage == kCodePageUtf8 || codePage == kCodePageGb18030)
    return ConversionFlags{kErrInvalidChars, 0};
  if (codePage == kCodePageUtf7 || codePage == kCodePageSymbol ||
      (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011))
    return ConversionFlags{0, 0};
  return ConversionFlags{kNoBestFitChars, 1};
}

#endif
