// Byte strings for tests: the pieces package files are built from.
#ifndef SETUP_TESTS_BYTES_H
#define SETUP_TESTS_BYTES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bootstrap/core/trailer.h"

using Bytes = std::vector<uint8_t>;

// Bytes of a string, without its terminator.
Bytes BytesOf(const std::string& text);

// The parts one after the other.
Bytes Concat(std::initializer_list<Bytes> parts);

// A deterministic pattern that holds no copy of the signature; seed varies it.
Bytes Filler(size_t size, uint8_t seed = 7);

// A trailer laid out byte by byte, little-endian, independently of FormatTrailer, with any
// signature.
Bytes TrailerBytes(uint32_t engineOffset, uint32_t field1, uint32_t field2, uint32_t nameOffset,
                   const char* signature = PackageSignature);
Bytes TrailerBytes(const PackageTrailer& trailer);

#endif
