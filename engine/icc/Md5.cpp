/*
 * Computes an MD5 digest over data fed in pieces of any length. MD5Init sets the starting state,
 * MD5Update gathers bytes into a 64-byte block and hands each full one to Transform, and MD5Final
 * pads, adds the bit count and writes the digest. All progress lives in the context, so calls must
 * keep that order. MD5Final leaves the padded state behind, so a context needs MD5Init before its
 * next message.
 */
#include "engine/icc/Md5.h"

#include <cstring>

namespace {

// One 0x80 byte, then zeros; 64 bytes cover the longest padding MD5Final asks for.
const unsigned char kPadding[64] = {0x80};

// n must be 1 to 31, as a shift by 32 is undefined; the shifts used here run from 4 to 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
    a += Fn(b, c, d) + x + ac;
    a = rotl(a, s) + b;
}

}   // namespace

void MD5Init(MD5_CTX* ctx) {
    ctx->i[0] = ctx->i[1] = 0;
    ctx->buf[0] = 0x67452301u;
    ctx->buf[1] = 0xefcdab89u;
    ctx->buf[2] = 0x98badcfeu;
    ctx->buf[3] = 0x10325476u;
    std::memset(ctx->in, 0, sizeof ctx->in);
    std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5Update(MD5_CTX* ctx, const char* data, unsigned length) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // Bytes already waiting in the block, from the bit count before this call's length is added:
    // 24 bits give 3.
    unsigned mdi = (ctx->i[0] >> 3) & 0x3F;
    // Unsigned wrap of the low word is the carry; the three bits that length << 3 loses go to the
    // high word below.
    if (ctx->i[0] + (static_cast<uint32_t>(length) << 3) < ctx->i[0])
        ctx->i[1]++;
    ctx->i[0] += static_cast<uint32_t>(length) << 3;
    ctx->i[1] += static_cast<uint32_t>(length) >> 29;
    while (length--) {
        ctx->in[mdi++] = *p++;
        if (mdi == 0x40) {
            uint32_t in[16];
            // Words are put together low byte first, whatever the host's byte order.
            for (unsigned k = 0, j = 0; k < 16; k++, j += 4)
                in[k] = (uint32_t(ctx->in[j + 3]) << 24) | (uint32_t(ctx->in[j + 2]) << 16) |
                        (uint32_t(ctx->in[j + 1]) << 8) | uint32_t(ctx->in[j]);
            Transform(ctx->buf, in);
            mdi = 0;
        }
    }
}

void MD5Final(MD5_CTX* ctx) {
    uint32_t in[16];
    // The count is saved before padding, because MD5Update counts the padding too.
    in[14] = ctx->i[0];
    in[15] = ctx->i[1];
    unsigned mdi = (ctx->i[0] >> 3) & 0x3F;
    // Pads to byte 56 of a block, leaving 8 for the count: 3 waiting bytes take 53, while 56 take
    // 64 and spill into another block.
    unsigned padLen = (mdi < 56) ? (56 - mdi) : (120 - mdi);
    MD5Update(ctx, reinterpret_cast<const char*>(kPadding), padLen);
    for (unsigned k = 0, j = 0; k < 14; k++, j += 4)
        in[k] = (uint32_t(ctx->in[j + 3]) << 24) | (uint32_t(ctx->in[j + 2]) << 16) |
                (uint32_t(ctx->in[j + 1]) << 8) | uint32_t(ctx->in[j]);
    Transform(ctx->buf, in);
    for (unsigned k = 0, j = 0; k < 4; k++, j += 4) {
        ctx->digest[j] = static_cast<unsigned char>(ctx->buf[k] & 0xFF);
        ctx->digest[j + 1] = static_cast<unsigned char>((ctx->buf[k] >> 8) & 0xFF);
        ctx->digest[j + 2] = static_cast<unsigned char>((ctx->buf[k] >> 16) & 0xFF);
        ctx->digest[j + 3] = static_cast<unsigned char>((ctx->buf[k] >> 24) & 0xFF);
    }
}

void Transform(uint32_t* buf, const uint32_t* in) {
    uint32_t a = buf[0], b = buf[1], c = buf[2], d = buf[3];
    static const int s1[4] = {7, 12, 17, 22}, s2[4] = {5, 9, 14, 20}, s3[4] = {4, 11, 16, 23},
                     s4[4] = {6, 10, 15, 21};
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    uint32_t* r[4] = {&a, &b, &c, &d};
    for (int k = 0; k < 64; k++) {
        // Rotating roles: the register that is updated moves one place back each step.
        uint32_t& A = *r[(64 - k) % 4];
        // Copies, since only A changes in a step. At k = 1, A is d and B, C, D are a, b, c.
        uint32_t B = *r[(65 - k) % 4], C = *r[(66 - k) % 4], D = *r[(67 - k) % 4];
        switch (k / 16) {
        case 0: step<F>(A, B, C, D, in[k], s1[k % 4], K[k]); break;
        // k need not restart each round, since 5 * 16 is a multiple of 16: k = 16 reads word 1.
        case 1: step<G>(A, B, C, D, in[(5 * k + 1) % 16], s2[k % 4], K[k]); break;
        case 2: step<H>(A, B, C, D, in[(3 * k + 5) % 16], s3[k % 4], K[k]); break;
        default: step<I>(A, B, C, D, in[(7 * k) % 16], s4[k % 4], K[k]); break;
        }
    }
    buf[0] += a;
    buf[1] += b;
    buf[2] += c;
    buf[3] += d;
}
