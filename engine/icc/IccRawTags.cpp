/*
 * Reads ICC profiles whole into memory, looks tags up by signature and rewrites a file with one
 * tag changed. The functions that take a path load the file with ICC_PB_Read_Profile and release
 * it through ICC_PB_DisposeProfileInMemory, on failure too. Lookup and rewriting share the bounds
 * checks of tagTableCount and TagEntry. A rewrite lays out a new profile from private tag copies,
 * then fills in its length and ID before replacing the file. The Flip functions reverse byte order
 * and stand apart from the rest.
 */
#include "engine/icc/IccRawTags.h"

#include "engine/files/FileReplace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QFile>

#include "engine/icc/Md5.h"

namespace {

// The tag count follows the header at byte 128, and the 12-byte entries start at byte 132.
constexpr unsigned long kHeaderSize = 128;

// Takes the count as an argument so that a half-finished load can free just the copies it made.
// Clearing tagCount keeps a later disposal from freeing them again.
void freeTagCopies(ICS_PROFILE* profile, uint32_t count) {
    for (uint32_t k = 0; k < count; k++)
        std::free(reinterpret_cast<char*>(profile->tagCopy[k]));
    profile->tagCount = 0;
}

// Rounds up to a multiple of four: 133 gives 136, and 136 stays.
unsigned long alignedTo4(unsigned long n) { return (n + 3) & ~3ul; }

// The tag count of a profile image whose whole tag table lies inside it, or -1.
long tagTableCount(const char* bytes, unsigned long length) {
    if (length < kHeaderSize + 4)
        return -1;
    uint32_t count = icsBe32(reinterpret_cast<const unsigned char*>(bytes) + kHeaderSize);
    // The count is capped before it is multiplied, so the product cannot overflow. Ten tags need
    // 128 + 4 + 120 = 252 bytes.
    if (count > kIcsMaxTags || kHeaderSize + 4 + 12ul * count > length)
        return -1;
    return long(count);
}

struct TagEntry {
    uint32_t signature;
    unsigned long offset, size;

    // Subtracting avoids the sum offset + size, which could wrap round in a 32-bit unsigned long
    // and pass for a small number.
    bool inside(unsigned long length) const { return offset <= length && size <= length - offset; }
};

// Entry i of a tag table that tagTableCount accepted.
TagEntry tagEntry(const char* bytes, uint32_t i) {
    const auto* e = reinterpret_cast<const unsigned char*>(bytes) + kHeaderSize + 4 + 12 * i;
    return {icsBe32(e), icsBe32(e + 4), icsBe32(e + 8)};
}

// Sets the result code where the caller asked for it and answers whether it is success.
bool report(int code, int* error) {
    if (error)
        *error = code;
    return code == kIcsOk;
}

}   // namespace

int ICC_PB_Read_Profile(ICS_PROFILE* profile) {
    // The caller must start with `bytes` null; a profile already read is refused, as its block
    // would be lost. On failure the struct stays unchanged.
    if (!profile || !profile->path || profile->bytes)
        return kIcsError;
    FILE* f = std::fopen(profile->path, "rb");
    if (!f)
        return kIcsError;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        length = std::ftell(f);
    // An empty file fails here as well as a failed seek or tell.
    if (length <= 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return kIcsError;
    }
    char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
    if (!bytes) {
        std::fclose(f);
        return kIcsNoMemory;
    }
    size_t got = std::fread(bytes, 1, static_cast<size_t>(length), f);
    std::fclose(f);
    if (got != static_cast<size_t>(length)) {
        std::free(bytes);
        return kIcsError;
    }
    profile->bytes = bytes;
    profile->length = static_cast<unsigned long>(length);
    return kIcsOk;
}

int ICC_PB_Load_Profile(char* bytes, unsigned long length, ICS_PROFILE* profile) {
    if (!bytes || !profile)
        return kIcsError;
    profile->tagCount = 0;
    const long count = tagTableCount(bytes, length);
    if (count < 0)
        return kIcsError;
    // tagCount stays 0 until every tag is copied, so a failure partway leaves no entry that looks
    // valid.
    for (uint32_t i = 0; i < count; i++) {
        const TagEntry tag = tagEntry(bytes, i);
        if (!tag.inside(length)) {
            freeTagCopies(profile, i);   // the table is unusable
            return kIcsError;
        }
        // malloc(0) may answer null, which would be taken for lack of memory, so an empty tag
        // still gets one byte.
        char* copy = static_cast<char*>(std::malloc(tag.size ? tag.size : 1));
        if (!copy) {
            freeTagCopies(profile, i);
            return kIcsNoMemory;
        }
        std::memcpy(copy, bytes + tag.offset, tag.size);
        profile->tagSignature[i] = tag.signature;
        profile->tagOffset[i] = tag.offset;
        profile->tagSize[i] = tag.size;
        profile->tagCopy[i] = reinterpret_cast<unsigned long>(copy);
    }
    profile->tagCount = count;
    return kIcsOk;
}

int ICC_PB_Load_Tag(char* bytes, unsigned long length, unsigned signature, unsigned* size,
                    void* buffer) {
    if (!bytes)
        return kIcsError;
    const long count = tagTableCount(bytes, length);
    if (count < 0)
        return kIcsError;
    // The first entry with the signature decides. Only that entry's bounds are checked, so damage
    // to another tag does not prevent reading this one.
    for (uint32_t i = 0; i < count; i++) {
        const TagEntry tag = tagEntry(bytes, i);
        if (tag.signature != signature)
            continue;
        if (!tag.inside(length))
            return kIcsError;
        if (buffer) {
            // `*size` is only read here: a larger buffer is accepted, but the caller is not told
            // how many bytes were copied.
            if (!size || *size < tag.size)
                return kIcsError;
            std::memcpy(buffer, bytes + tag.offset, tag.size);
        } else if (size) {
            *size = static_cast<unsigned>(tag.size);
        } else {
            return kIcsError;
        }
        return kIcsOk;
    }
    return kIcsError;
}

int ICC_PB_DisposeProfileInMemory(ICS_PROFILE* profile) {
    if (!profile)
        return kIcsOk;
    // The path belongs to the caller and is not freed. With the fields reset, a second call finds
    // nothing left to free.
    freeTagCopies(profile, uint32_t(profile->tagCount));
    std::free(profile->bytes);
    profile->bytes = nullptr;
    profile->length = 0;
    return kIcsOk;
}

bool ICC_PB_getProfileTag(const char* path, unsigned signature, unsigned* size, void* buffer,
                          int* error) {
    ICS_PROFILE profile{};
    std::string p = path ? path : "";
    profile.path = p.data();
    int code = ICC_PB_Read_Profile(&profile);
    if (code == kIcsOk)
        code = ICC_PB_Load_Tag(profile.bytes, profile.length, signature, size, buffer);
    // Works after a failed read too, because the struct began zeroed and free accepts null.
    ICC_PB_DisposeProfileInMemory(&profile);
    return report(code, error);
}

void ICC_PB_ComputeProfileID(const unsigned char* bytes, unsigned long length,
                             unsigned char id[16]) {
    // A copy is blanked so the caller's bytes stay intact. As the ID's own field counts as zero,
    // computing the ID again over the finished file gives the same value.
    std::vector<char> copy(bytes, bytes + length);
    auto zero = [&](unsigned long from, unsigned long to) {
        for (unsigned long i = from; i < to && i < length; i++)
            copy[i] = 0;
    };
    zero(44, 48);
    zero(64, 68);
    zero(84, 100);
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, copy.data(), static_cast<unsigned>(length));
    MD5Final(&ctx);
    std::memcpy(id, ctx.digest, 16);
}

bool ICC_PB_setProfileTag(const char* path, unsigned signature, unsigned* size, void* data,
                          int* error) {
    // Null data is allowed with size 0, which writes an empty tag.
    if (!size || (!data && *size > 0))
        return report(kIcsError, error);
    ICS_PROFILE profile{};
    std::string p = path ? path : "";
    profile.path = p.data();
    int code = ICC_PB_Read_Profile(&profile);
    if (code == kIcsOk)
        code = ICC_PB_Load_Profile(profile.bytes, profile.length, &profile);
    if (code == kIcsOk && profile.tagCount == 0)
        code = kIcsError;
    if (code != kIcsOk) {
        ICC_PB_DisposeProfileInMemory(&profile);
        return report(code, error);
    }

    // The index of the tag to replace, or -1 when a new one goes at the end of the table.
    long existing = -1;
    for (long i = 0; i < profile.tagCount; i++) {
        if (profile.tagSignature[i] == signature) {
            existing = i;
            break;
        }
    }
    long count = profile.tagCount + (existing < 0 ? 1 : 0);
    if (count > kIcsMaxTags) {
        ICC_PB_DisposeProfileInMemory(&profile);
        return report(kIcsError, error);
    }

    std::vector<unsigned char> out;
    try {
        // The block is zeroed, so the gaps left by alignment are zero bytes.
        out.assign(kIcsMaxProfileSize, 0);
    } catch (const std::bad_alloc&) {
        ICC_PB_DisposeProfileInMemory(&profile);
        return report(kIcsNoMemory, error);
    }
    std::memcpy(out.data(), profile.bytes, kHeaderSize);
    icsPutBe32(&out[kHeaderSize], static_cast<uint32_t>(count));
    unsigned long pos = alignedTo4(kHeaderSize + 4 + 12ul * count);
    bool fits = true;
    for (long i = 0; i < count && fits; i++) {
        // When adding to 10 tags, count is 11 and i = 10 is the new one; the loaded arrays hold
        // nothing for that index and are not read there. Entries that shared data in the old file
        // each get their own copy.
        bool replaced = (i == existing) || (existing < 0 && i == count - 1);
        const char* src = replaced ? static_cast<const char*>(data)
                                   : reinterpret_cast<const char*>(profile.tagCopy[i]);
        unsigned long n = replaced ? *size : profile.tagSize[i];
        uint32_t sig = replaced ? signature : static_cast<uint32_t>(profile.tagSignature[i]);
        // pos cannot exceed the limit, which is itself a multiple of four, so this subtraction
        // does not wrap.
        if (n > kIcsMaxProfileSize - pos) {
            fits = false;
            break;
        }
        unsigned char* e = &out[kHeaderSize + 4 + 12 * i];
        icsPutBe32(e, sig);
        icsPutBe32(e + 4, static_cast<uint32_t>(pos));
        icsPutBe32(e + 8, static_cast<uint32_t>(n));
        if (n)
            std::memcpy(&out[pos], src, n);
        pos += n;
        // A 5-byte tag at 252 ends at 257, so the next starts at 260. The last tag gets no
        // padding.
        if (i + 1 < count)
            pos = alignedTo4(pos);
    }
    ICC_PB_DisposeProfileInMemory(&profile);
    if (!fits || pos > kIcsMaxProfileSize)
        return report(kIcsError, error);
    out.resize(pos);
    // The length must be in place before the ID is computed, since the ID covers it.
    icsPutBe32(out.data(), static_cast<uint32_t>(pos));
    unsigned char id[16];
    ICC_PB_ComputeProfileID(out.data(), pos, id);
    std::memcpy(&out[84], id, 16);

    // Through a temporary file and a rename: a crash or a full disk never leaves half a
    // profile, and a reader of the old file keeps reading whole bytes.
    const QByteArray bytes(reinterpret_cast<const char*>(out.data()), static_cast<int>(pos));
    return report(trelmo::replaceFile(QString::fromUtf8(p.c_str()), bytes) ? kIcsOk : kIcsShortWrite, error);
}

int FlipLong(int value) {
    // Unsigned shifts keep a negative value's sign bit from spreading: 0x12345678 becomes
    // 0x78563412.
    uint32_t v = static_cast<uint32_t>(value);
    return static_cast<int>((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24));
}

int FlipShort(int value) {
    uint16_t v = static_cast<uint16_t>(value);
    // Only the low 16 bits count, and the result is sign-extended: 0x00FF becomes 0xFF00, returned
    // as -256.
    return static_cast<int16_t>(static_cast<uint16_t>((v >> 8) | (v << 8)));
}

float FlipFloat(float value) {
    unsigned char b[4];
    std::memcpy(b, &value, 4);
    unsigned char r[4] = {b[3], b[2], b[1], b[0]};
    float out;
    std::memcpy(&out, r, 4);
    return out;
}

void FlipBuffer(char* buffer, long length, short elementSize) {
    if (!buffer || (elementSize != 2 && elementSize != 4) || length <= 0)
        return;
    // A trailing partial element is left alone: with length 7 and size 4, only bytes 0 to 3 are
    // reversed.
    for (long i = 0; i + elementSize <= length; i += elementSize) {
        for (int a = 0, b = elementSize - 1; a < b; a++, b--) {
            char t = buffer[i + a];
            buffer[i + a] = buffer[i + b];
            buffer[i + b] = t;
        }
    }
}
