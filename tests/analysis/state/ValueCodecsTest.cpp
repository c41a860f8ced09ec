/*
 * Checks how colour values are turned into text and back: fields are joined by semicolons, and
 * readers take the number at the start of each. Every test runs under the C locale and again under
 * a German one, where the decimal sign is a comma, to show that the format doesn't depend on the
 * locale. The fixture switches both the C library and Qt, then sets them back.
 */
#include "analysis/state/ValueCodecs.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

class TarselValueCodecsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Copied into a string because a later setlocale call may overwrite the text the pointer
        // refers to.
        mPrevious = std::setlocale(LC_ALL, nullptr);
        const char* locale = GetParam();
        if (std::string(locale) != "C") {
            if (std::setlocale(LC_ALL, locale) == nullptr)
                GTEST_SKIP() << locale << " is not installed (scripts/install-deps.sh generates it)";
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        }
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, mPrevious.c_str());
        QLocale::setDefault(QLocale::c());
    }

private:
    std::string mPrevious;
};

TEST_P(TarselValueCodecsTest, WritersUseFourDecimalsAndADot)
{
    EXPECT_EQ(Utils::XYZ2Str({95.04712, 100, 108.883}), "95.0471;100.0000;108.8830");
    EXPECT_EQ(Utils::Lab2Str({52.5, -3.14159, 18.0}), "52.5000;-3.1416;18.0000");
    EXPECT_EQ(Utils::XYZ2Str({0, 0.5, 1.23456}), "0.0000;0.5000;1.2346");
    // -0.00004 rounds to zero and must also lose its sign; plain printf formatting would give
    // "-0.0000".
    EXPECT_EQ(Utils::XYZ2Str({12345.6, 0.00004, -0.00004}), "12345.6000;0.0000;0.0000");
    EXPECT_EQ(Utils::RGB2Str(0xFF0700), "255;007;000");
    EXPECT_EQ(Utils::RGB2Str(0x80002A00u), "000;042;000") << "alpha is ignored";
    EXPECT_EQ(Utils::DeltaE2Str(1.23456), "1.2346");
    EXPECT_EQ(Utils::DeltaE2Str(0), "0.0000");
}

TEST_P(TarselValueCodecsTest, ReadersTakeTheLeadingNumberOfEachField)
{
    // Missing or unreadable fields give 0 and a fourth is ignored. In a triple the comma ends the
    // number, so "1,5" reads as 1, whereas Str2DeltaE below takes it as 1.5.
    const struct {
        const char* text;
        double X, Y, Z;
    } triples[] = {
        {"", 0, 0, 0},          {"1.5", 1.5, 0, 0},        {"1;2", 1, 2, 0},
        {";;5", 0, 0, 5},       {"1;2;3;4", 1, 2, 3},      {"1,5;2;3", 1, 2, 3},
        {"-3.1416;x;7e1", -3.1416, 0, 70},
        {"2\xC2\xB5m;\xD9\xA3;4\xEF\xBC\x95", 2, 0, 4},   // 2µm, an Arabic-Indic 3, 4 and a full-width 5
    };
    for (const auto& c : triples) {
        const XYZColor xyz = Utils::Str2XYZ(c.text);
        EXPECT_EQ(xyz.X, c.X) << c.text;
        EXPECT_EQ(xyz.Y, c.Y) << c.text;
        EXPECT_EQ(xyz.Z, c.Z) << c.text;
    }
    const Types::LabColor lab = Utils::Str2Lab("1;0;0");
    EXPECT_EQ(lab.L, 1.0);
    EXPECT_EQ(lab.a, 0.0);

    EXPECT_EQ(Utils::Str2DeltaE("1,5"), 1.5);
    EXPECT_EQ(Utils::Str2DeltaE("abc"), 0.0);
    EXPECT_EQ(Utils::Str2RGB("255;007;000"), 0xFF0700);
    EXPECT_EQ(Utils::Str2RGB("12.9;0;0"), std::int64_t{12} << 16);
    // Channels are not clamped: 256 in green is 256 * 256 = 65536, the same value as a red of 1.
    EXPECT_EQ(Utils::Str2RGB("0;256;0"), 65536);
    EXPECT_EQ(Utils::Str2RGB("0;0;0"), 0);
    EXPECT_EQ(Utils::Str2RGB("-1;0;0"), -65536);
}

TEST_P(TarselValueCodecsTest, WrittenValuesReadBack)
{
    const XYZColor written{-12.345678, 0.000049, 98765.43215};
    const XYZColor read = Utils::Str2XYZ(Utils::XYZ2Str(written));
    // Half of the last written decimal is the most that rounding can lose: 0.000049 is written as
    // "0.0000" and comes back as 0.
    EXPECT_NEAR(read.X, written.X, 0.00005);
    EXPECT_NEAR(read.Y, written.Y, 0.00005);
    EXPECT_NEAR(read.Z, written.Z, 0.00005);
    EXPECT_LT(read.X, 0.0);
    for (std::uint32_t rgb : {0x000000u, 0x123456u, 0xFFFFFFu, 0x00FF01u})
        EXPECT_EQ(Utils::Str2RGB(Utils::RGB2Str(rgb)), static_cast<std::int64_t>(rgb));
    EXPECT_EQ(Utils::Str2DeltaE(Utils::DeltaE2Str(2.71828)), 2.7183);
}

INSTANTIATE_TEST_SUITE_P(TarselLocales, TarselValueCodecsTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "de_DE.UTF-8" can't serve as one.
                             return info.index == 0 ? std::string("C") : std::string("German");
                         });

} // namespace
