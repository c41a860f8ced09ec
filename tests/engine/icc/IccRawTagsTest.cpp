/*
 * Checks the engine's MD5, its byte-order flips and its reading and writing of raw ICC profile
 * tags. MD5 and the flips are compared with fixed expected values. The tag tests work on a
 * built-in profile copied into a temporary folder, reading tags through the engine but checking
 * the file's raw bytes against the ICC layout directly. Since they change that file in place, the
 * order of steps within a test matters: the bytes needed for comparison are taken before a write.
 */
#include <cstring>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/Md5.h"
#include "tests/engine/icc/EngineTestSupport.h"

using namespace enginetest;

namespace {

// For the 80-byte case the tenth piece covers bytes 63 to 69, straddling the edge of the first
// 64-byte block. Empty input skips the loop, so MD5Final alone must give the digest.
QByteArray md5Hex(const QByteArray& data) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    // Fed in uneven pieces so that blocks are split across calls.
    for (int at = 0; at < data.size(); at += 7)
        MD5Update(&ctx, data.constData() + at, unsigned(std::min(7, int(data.size()) - at)));
    MD5Final(&ctx);
    return QByteArray(reinterpret_cast<const char*>(ctx.digest), 16).toHex();
}

TEST(TrelmoMd5, ReproducesTheReferenceDigests) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {QByteArray("1234567890").repeated(8), "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases)
        EXPECT_EQ(md5Hex(input), digest) << input.constData();
}

TEST(TrelmoByteOrder, FlipsWholeElementsOnly) {
    EXPECT_EQ(FlipLong(0x01020304), 0x04030201);
    // The swapped value 0x8012 has its top bit set, so the expected result is sign-extended to
    // -32750, not 32786.
    EXPECT_EQ(FlipShort(0x1280), int(int16_t(0x8012)));
    EXPECT_EQ(FlipShort(0x7F01), 0x017F);
    float f = 1.5f, back = FlipFloat(FlipFloat(f));
    EXPECT_EQ(back, f);
    char b[6] = {1, 2, 3, 4, 5, 6};
    // Six bytes hold one whole 4-byte element, which is reversed; the trailing 5 and 6 stay in
    // place.
    FlipBuffer(b, 6, 4);
    EXPECT_EQ(QByteArray(b, 6), QByteArray("\x04\x03\x02\x01\x05\x06", 6));
    FlipBuffer(b, 6, 3);   // not a supported size: untouched
    EXPECT_EQ(QByteArray(b, 6), QByteArray("\x04\x03\x02\x01\x05\x06", 6));
}

class TrelmoRawTags : public ::testing::Test {
protected:
    // Each test gets a new fixture and so a fresh copy of the profile, which it may overwrite
    // without affecting the others.
    void SetUp() override { path = writeFile(dir, "p.icc", builtin("sRGB Profile.icc")); }
    QByteArray bytes() const {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Asks twice: a null buffer yields the tag's size, then a buffer of that size is filled. If
    // the first call fails, out keeps its old contents and error holds that call's answer.
    bool get(unsigned sig, QByteArray* out, int* error) {
        unsigned size = 0;
        const QByteArray p = QFile::encodeName(path);
        if (!ICC_PB_getProfileTag(p.constData(), sig, &size, nullptr, error))
            return false;
        out->resize(int(size));
        return ICC_PB_getProfileTag(p.constData(), sig, &size, out->data(), error);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(TrelmoRawTags, ReadsTagsAsStoredAndReportsMissingOnes) {
    QByteArray tag;
    // Starts at a value neither outcome uses, so the 0 below shows that the call set it.
    int error = 5;
    ASSERT_TRUE(get(0x77747074u /* wtpt */, &tag, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(tag.left(4), "XYZ ");
    // Four bytes of type, four reserved and three 4-byte numbers.
    EXPECT_EQ(tag.size(), 20);
    EXPECT_FALSE(get(0x76636774u /* vcgt */, &tag, &error));
    EXPECT_EQ(error, -1);
    path = dir.filePath("missing.icc");
    EXPECT_FALSE(get(0x77747074u, &tag, &error));
    EXPECT_EQ(error, -1);
}

// The profile ID is the MD5 of the file with flags, intent and ID taken as zero.
QByteArray expectedId(QByteArray b) {
    // The array is taken by value, so the caller's bytes keep their flags, intent and ID.
    std::memset(b.data() + 44, 0, 4);
    std::memset(b.data() + 64, 0, 4);
    std::memset(b.data() + 84, 0, 16);
    return QCryptographicHash::hash(b, QCryptographicHash::Md5);
}

TEST_F(TrelmoRawTags, AddingATagPutsItLastAndRecomputesTheProfileId) {
    const QByteArray before = bytes();
    // The tag count follows the 128-byte header; entries of 12 bytes (signature, offset, size)
    // start at 132, so the added one is expected at 132 + 12 * count.
    const uint32_t count = icsBe32(reinterpret_cast<const unsigned char*>(before.constData()) + 128);
    const QByteArray vcgt = vcgtTable(3, 2, [](int, int i) { return unsigned(i * 0x7FFF); });
    ASSERT_TRUE(addTag(path, 0x76636774u, vcgt));
    const QByteArray after = bytes();
    const auto* p = reinterpret_cast<const unsigned char*>(after.constData());
    EXPECT_EQ(icsBe32(p + 128), count + 1);
    EXPECT_EQ(icsBe32(p + 132 + 12 * count), 0x76636774u);
    EXPECT_EQ(icsBe32(p), uint32_t(after.size()));
    EXPECT_EQ(after.mid(84, 16), expectedId(after));
    QByteArray read;
    int error;
    ASSERT_TRUE(get(0x76636774u, &read, &error));
    EXPECT_EQ(read, vcgt);
    // Replacing by data of the same size keeps the length.
    ASSERT_TRUE(addTag(path, 0x76636774u, vcgtTable(3, 2, [](int, int) { return 7u; })));
    // Both tags are 18 + 3 * 3 * 2 = 36 bytes long, but their contents differ, so the ID has to be
    // worked out anew.
    EXPECT_EQ(bytes().size(), after.size());
    EXPECT_EQ(bytes().mid(84, 16), expectedId(bytes()));
}

// Damaged files answer an error and are never read past their end.
TEST_F(TrelmoRawTags, DamagedProfilesAnswerErrors) {
    QByteArray good = bytes();
    // Every change starts from the intact bytes, so damage does not add up from one case to the
    // next. True means the read both failed and set error to -1.
    auto damaged = [&](auto change) {
        QByteArray b = good;
        change(b);
        writeFile(dir, "p.icc", b);
        QByteArray tag;
        int error = 0;
        bool ok = get(0x77747074u, &tag, &error);
        return !ok && error == -1;
    };
    auto* g = reinterpret_cast<unsigned char*>(good.data());
    const uint32_t count = icsBe32(g + 128);
    int wtpt = -1;
    for (uint32_t i = 0; i < count; i++)
        if (icsBe32(g + 132 + 12 * i) == 0x77747074u)
            wtpt = int(i);
    // The entry's index places the damage below; without it the writes would land on the wrong
    // bytes.
    ASSERT_GE(wtpt, 0);
    // Shorter than the 128-byte header, so there is not even a tag count to read.
    EXPECT_TRUE(damaged([](QByteArray& b) { b.truncate(100); }));
    EXPECT_TRUE(damaged([&](QByteArray& b) {
        // Byte 4 of the entry is the tag's offset, here sent far beyond the file's end.
        icsPutBe32(reinterpret_cast<unsigned char*>(b.data()) + 136 + 12 * wtpt, 0x7FFFFFF0u);
    }));
    EXPECT_TRUE(damaged([&](QByteArray& b) {
        // Byte 8 is the size. Added to an offset in 32 bits it would wrap: 0x200 + 0xFFFFFFF0
        // gives 0x1F0, which looks as if it lay inside the file.
        icsPutBe32(reinterpret_cast<unsigned char*>(b.data()) + 140 + 12 * wtpt, 0xFFFFFFF0u);
    }));
    EXPECT_TRUE(damaged([](QByteArray& b) {
        // A count of 5000 claims a table of 60000 bytes.
        icsPutBe32(reinterpret_cast<unsigned char*>(b.data()) + 128, 5000);
    }));
    // A buffer smaller than the tag is refused.
    writeFile(dir, "p.icc", good);
    char small[4];
    // With a buffer given, size carries its capacity in: 4 bytes against the tag's 20.
    unsigned size = sizeof small;
    int error = 0;
    EXPECT_FALSE(ICC_PB_getProfileTag(QFile::encodeName(path).constData(), 0x77747074u, &size,
                                      small, &error));
    // A rewrite of a damaged file leaves it as it was.
    QByteArray broken = good;
    icsPutBe32(reinterpret_cast<unsigned char*>(broken.data()) + 140 + 12 * wtpt, 0xFFFFFFF0u);
    writeFile(dir, "p.icc", broken);
    EXPECT_FALSE(addTag(path, 0x76636774u, QByteArray(20, 'x')));
    // Comparing the whole file also shows that the header's size and ID were not rewritten before
    // the failure.
    EXPECT_EQ(bytes(), broken);
}

}   // namespace
