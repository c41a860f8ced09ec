#pragma once

// The MD5 message digest (RFC 1321) on 32-bit words, as the ICC profile ID needs it.
// The names are those of the RFC's reference code, so they stay inside the library
// (hidden symbols) where they cannot clash with another MD5 in the process.

#include <cstdint>

struct MD5_CTX {
    uint32_t i[2];          // number of bits handled, modulo 2^64 (low word first)
    uint32_t buf[4];        // state A, B, C, D
    unsigned char in[64];   // input block
    unsigned char digest[16];
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const char* data, unsigned length);
void MD5Final(MD5_CTX* context);
void Transform(uint32_t* state, const uint32_t* in);
