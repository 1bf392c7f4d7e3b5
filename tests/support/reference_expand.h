// The expansion written the plainest way, bit by bit, as an independent reference for tests,
// fuzzing and benchmarks: every field is assembled one bit at a time, one fetch per 8 bits, with
// the same end-of-input rule (a field cut by the end is dropped and reads as 0).
#ifndef SETUP_TESTS_REFERENCE_EXPAND_H
#define SETUP_TESTS_REFERENCE_EXPAND_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Expands an in-memory stream; stops early once outputLimit bytes are out. When consumed is not
// null it receives the number of input bytes fetched.
std::vector<uint8_t> ReferenceExpand(const std::vector<uint8_t>& stream,
                                     size_t outputLimit = static_cast<size_t>(-1),
                                     size_t* consumed = nullptr);

// The same expansion between stdio streams, one getc per 8 bits and one putc per output byte.
void ReferenceExpandStream(FILE* input, FILE* output);

#endif
