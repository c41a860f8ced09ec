#pragma once

// Raw access to ICC profile files without an ICC library: the whole file in memory, its
// tag table, a tag's bytes exactly as stored (big-endian, type signature included), and
// rewriting a file with one tag replaced or added under a freshly computed profile ID.
// Every offset and size read from a file is checked against the data; a damaged profile
// answers an error, never a read past its bytes.

#include <cstdint>

constexpr int kIcsMaxTags = 100;
// Rewritten profiles are assembled in a block of this size.
constexpr unsigned long kIcsMaxProfileSize = 1000000;

struct ICS_PROFILE {
    char* path;
    char* bytes;     // the whole file, none until read
    long tagCount;
    unsigned long tagSignature[kIcsMaxTags];
    unsigned long tagOffset[kIcsMaxTags];
    unsigned long tagSize[kIcsMaxTags];
    unsigned long tagCopy[kIcsMaxTags];   // each tag's private copy (a char* held as a number)
    unsigned long length;                 // number of bytes in `bytes`
};

// Result codes.
constexpr int kIcsOk = 0;
constexpr int kIcsError = -1;
constexpr int kIcsNoMemory = -108;
constexpr int kIcsShortWrite = 1;

int ICC_PB_Read_Profile(ICS_PROFILE* profile);
// Takes the tag table of `bytes` (length bytes long) apart. Entries whose data do not lie
// within the bytes, a table that runs past them or more than kIcsMaxTags tags give -1.
int ICC_PB_Load_Profile(char* bytes, unsigned long length, ICS_PROFILE* profile);
int ICC_PB_Load_Tag(char* bytes, unsigned long length, unsigned signature, unsigned* size,
                    void* buffer);
int ICC_PB_DisposeProfileInMemory(ICS_PROFILE* profile);

// With a buffer the tag is copied into it; `*size` must then give the buffer's size and a
// smaller buffer gives -1. Without a buffer `*size` receives the tag's size.
bool ICC_PB_getProfileTag(const char* path, unsigned signature, unsigned* size, void* buffer,
                          int* error);
// Writes the new profile to a temporary file beside `path` and renames it over the file,
// so a failure leaves the old file whole.
bool ICC_PB_setProfileTag(const char* path, unsigned signature, unsigned* size, void* data,
                          int* error);

// The ICC profile ID of `length` bytes: MD5 with the flags, rendering intent and ID
// fields taken as zero.
void ICC_PB_ComputeProfileID(const unsigned char* bytes, unsigned long length,
                             unsigned char id[16]);

int FlipLong(int value);
int FlipShort(int value);
float FlipFloat(float value);
void FlipBuffer(char* buffer, long length, short elementSize);

// Big-endian readers used wherever the engine parses ICC data.
inline uint32_t icsBe32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t icsBe16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
inline void icsPutBe32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
