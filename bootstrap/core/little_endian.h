/* Values in files are little-endian whatever the host: every reader and writer of the formats
 * (the bootstrap's core, the engine kit, the tools) goes through these. C and C++. */
#ifndef SETUP_CORE_LITTLE_ENDIAN_H
#define SETUP_CORE_LITTLE_ENDIAN_H

#include <stdint.h>

static inline uint16_t LeGet16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t LeGet32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint64_t LeGet64(const unsigned char* p) {
  return (uint64_t)LeGet32(p) | ((uint64_t)LeGet32(p + 4) << 32);
}
static inline void LePut16(unsigned char* p, uint16_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
static inline void LePut32(unsigned char* p, uint32_t v) {
  LePut16(p, (uint16_t)v);
  LePut16(p + 2, (uint16_t)(v >> 16));
}
static inline void LePut64(unsigned char* p, uint64_t v) {
  LePut32(p, (uint32_t)v);
  LePut32(p + 4, (uint32_t)(v >> 32));
}

#endif
