// The engine's profile layer over profiles that no code of ours wrote, each answer
// compared with what Little CMS reads from the same file.

#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/lut/CalibrationCurves.h"
#include "tests/platform/profile/RealProfileCorpus.h"

using realprofiles::Profile;

namespace {

struct ProfileFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// What Little CMS makes of a text for its ASCII answer: one byte per character, and
// we compare only what both sides can spell in ASCII.
std::string asciiOnly(const QString& text) {
    std::string out;
    for (QChar c : text)
        out += c.unicode() < 0x80 ? char(c.unicode()) : '?';
    return out;
}
std::string asciiOnly(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

void checkFactory(const ProfileFile& f, cmsHPROFILE h) {
    std::unique_ptr<tsk_ColorProfileIF> p(
        tsk_ColorProfileIF::createProfile(QString::fromStdString(f.path), false));
    ASSERT_TRUE(p);
    EXPECT_EQ(unsigned(p->profileClass()), unsigned(cmsGetDeviceClass(h)));
    EXPECT_EQ(unsigned(p->dataColorSpace()), unsigned(cmsGetColorSpace(h)));
    EXPECT_EQ(unsigned(p->profileConnectionSpace()), unsigned(cmsGetPCS(h)));

    // Whole tags through the raw reader, and the calibration curves from 'vcgt'.
    for (cmsInt32Number i = 0; i < cmsGetTagCount(h); ++i) {
        const auto sig = cmsGetTagSignature(h, cmsUInt32Number(i));
        SCOPED_TRACE("tag " + std::to_string(unsigned(sig)));
        const cmsUInt32Number size = cmsReadRawTag(h, sig, nullptr, 0);
        std::vector<char> theirs(size), ours(size);
        cmsReadRawTag(h, sig, theirs.data(), size);
        unsigned got = 0;
        int error = 0;
        ASSERT_TRUE(p->getProfileTag(unsigned(sig), &got, nullptr, &error)) << error;
        ASSERT_EQ(got, size);
        ASSERT_TRUE(p->getProfileTag(unsigned(sig), &got, ours.data(), &error)) << error;
        EXPECT_TRUE(ours == theirs);
    }

    // Last: once Little CMS has decoded a tag, it answers raw reads with its own encoding.
    char text[1024] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_EQ(asciiOnly(p->description()), asciiOnly(std::string(text)));
}

// Counts the table 'vcgt' tags compared.
void checkCalibrationCurves(const ProfileFile& f, cmsHPROFILE h, int* tables) {
    unsigned size = 0;
    int error = 0;
    if (!ICC_PB_getProfileTag(f.path.c_str(), unsigned(cmsSigVcgtTag), &size, nullptr, &error))
        return;
    QByteArray tag(int(size), '\0');
    EXPECT_TRUE(ICC_PB_getProfileTag(f.path.c_str(), unsigned(cmsSigVcgtTag), &size, tag.data(), &error));
    const auto* lcms = static_cast<cmsToneCurve**>(cmsReadTag(h, cmsSigVcgtTag));
    const CalibrationCurves curves = CalibrationCurves::fromVcgt(tag);
    const bool table = size >= 12 && tag.at(11) == '\0';
    if (!lcms || !table) {
        EXPECT_TRUE(curves.isEmpty());   // the formula kind gives no curves
        return;
    }
    ASSERT_FALSE(curves.isEmpty());
    // Little CMS keeps the table as it is, so the points must be its entries exactly.
    for (int ch = 0; ch < 3; ch++) {
        const std::vector<xyPair>& points = curves.points(ch);
        ASSERT_EQ(points.size(), cmsGetToneCurveEstimatedTableEntries(lcms[ch]));
        const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(lcms[ch]);
        for (std::size_t i = 0; i < points.size(); i++) {
            const double theirs = table[i] / 65535.0;
            ASSERT_NEAR(points[i].y, theirs, 1e-6) << "channel " << ch << " entry " << i;
            ASSERT_NEAR(curves.apply(ch, points[i].x), theirs, 1e-6);
        }
    }
    ++*tables;
}

void checkRawTable(const ProfileFile& f, cmsHPROFILE h) {
    std::vector<char> bytes(f.bytes.begin(), f.bytes.end());
    ICS_PROFILE table{};
    ASSERT_EQ(ICC_PB_Load_Profile(bytes.data(), bytes.size(), &table), kIcsOk);
    ASSERT_EQ(table.tagCount, cmsGetTagCount(h));
    for (long i = 0; i < table.tagCount; i++) {
        const auto sig = cmsGetTagSignature(h, cmsUInt32Number(i));
        EXPECT_EQ(table.tagSignature[i], unsigned(sig));
        EXPECT_EQ(table.tagSize[i], cmsReadRawTag(h, sig, nullptr, 0));
    }
    ICC_PB_DisposeProfileInMemory(&table);
}

void checkProfileId(const ProfileFile& f) {
    std::array<uint8_t, 16> stored{}, ours{};
    std::copy(f.bytes.begin() + 84, f.bytes.begin() + 100, stored.begin());
    // Before version 4 the field was reserved, and some files carry other bytes there.
    if (f.bytes[8] >= 4 && realprofiles::nonZero(stored)) {
        ICC_PB_ComputeProfileID(f.bytes.data(), f.bytes.size(), ours.data());
        EXPECT_EQ(ours, stored);
    }
    const realprofiles::LcmsId lcms = realprofiles::lcmsProfileId(f.bytes);
    if (!lcms.comparable)
        return;
    ASSERT_FALSE(lcms.saved.empty());
    ICC_PB_ComputeProfileID(lcms.saved.data(), lcms.saved.size(), ours.data());
    EXPECT_EQ(ours, lcms.id);
}

void checkAll(const std::vector<ProfileFile>& files, int* tables) {
    for (const ProfileFile& f : files) {
        SCOPED_TRACE(f.path);
        ASSERT_GE(f.bytes.size(), 128u);
        const auto h = realprofiles::openLcms(f.bytes);
        ASSERT_TRUE(h);
        checkRawTable(f, h.get());
        checkFactory(f, h.get());
        checkProfileId(f);
        checkCalibrationCurves(f, h.get(), tables);
    }
}

}   // namespace

TEST(TrelmoRealProfiles, InstalledProfilesReadAsLittleCmsReadsThem) {
    std::vector<ProfileFile> files;
    for (const std::string& path : realprofiles::installedPaths())
        files.push_back({path, realprofiles::readAll(path)});
    if (files.empty())
        GTEST_SKIP() << "no installed profiles: install icc-profiles-free (/usr/share/color/icc) "
                        "or name folders in QUELLO_ICC_CORPUS";
    int tables = 0;
    checkAll(files, &tables);
}

TEST(TrelmoRealProfiles, MadeProfilesWithEveryVcgtForm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<ProfileFile> files;
    for (const Profile& p : realprofiles::generatedProfiles()) {
        const std::string path = dir.filePath(QString::fromStdString(p.name)).toStdString();
        QFile out(QString::fromStdString(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(p.bytes.data()), qint64(p.bytes.size()));
        out.close();
        files.push_back({path, p.bytes});
    }
    // Every made profile but the formula one carries a table.
    int tables = 0;
    checkAll(files, &tables);
    EXPECT_EQ(tables, int(files.size()) - 1);
}
