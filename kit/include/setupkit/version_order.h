/* Product versions: the one order of version texts, used by the packer to accept a version and by
 * engines to tell an upgrade from a downgrade. Plain C, usable from C and C++.
 *
 * A version is numbers joined by dots ("2", "1.10.3"), then optionally a pre-release tag after
 * '-' and a build tag after '+' ("1.0-beta.2", "2.1.0-rc.1+20240101"). Both tags are fields
 * joined by dots, each of ASCII letters, digits and '-'. The order is semantic versioning's:
 * - the numbers part by part, by value ("1.10" > "1.9"); a missing part is 0 ("2" == "2.0.0");
 * - a version with a pre-release tag comes before the same numbers without one
 *   ("1.0-rc.1" < "1.0");
 * - pre-release fields in turn: all-digit fields by value, others in ASCII order, an all-digit
 *   field before a lettered one; with an equal start the one with fewer fields comes first
 *   ("1.0-alpha" < "1.0-alpha.1" < "1.0-alpha.beta" < "1.0-beta.2" < "1.0-beta.11" <
 *   "1.0-rc.1" < "1.0");
 * - the build tag takes no part in the order ("1.0+a" == "1.0+b").
 */
#ifndef SETUPKIT_VERSION_ORDER_H
#define SETUPKIT_VERSION_ORDER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returns <0, 0 or >0 as a comes before, equals or comes after b. Any two texts have an order,
 * also those SetupKitCheckVersion refuses (a number part may then hold letters, which compare
 * in ASCII order after its leading digits), so that a version recorded by an older packer still
 * compares as it did. */
int SetupKitCompareVersions(const char* a, const char* b);

/* Null when text is a version as above; else what is wrong with it, in English, to follow the
 * value in a message ("the pre-release tag after '-' has an empty field"). */
const char* SetupKitCheckVersion(const char* text);

#ifdef __cplusplus
}
#endif

#endif
