// A .cube table's numbers against printf's "%7.6f" in the "C" locale: the ties (the odd
// multiples of 1/128, where the sixth decimal goes to the even digit) and the floats
// either side of each, the ends of the range, what lies outside it, and a sweep of the
// floats between 0 and 1.

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lut/CubeNumbers.h"

namespace {

std::string printed(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%7.6f", double(v));
    return text;
}

std::string written(float v) {
    char text[trelmo::kCubeValueMax];
    return std::string(text, trelmo::writeCubeValue(text, v));
}

float fromBits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(CubeNumbers, WritesWhatPrintfWritesInTheCLocale) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::vector<float> values = {0.0f, -0.0f, 1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f),
                                 0.9999995f, 0.9999994f, 0.0000005f, 0.0000015f, 4.9e-7f, 5.1e-7f,
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                                 -1e-9f, -0.5f, 1.5f, 200.0f, std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f, 0.1f, 1.0f / 3.0f};
    for (int j = 1; j < 128; j += 2) {
        const float tie = float(j) / 128.0f;
        values.insert(values.end(), {tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 1.0f)});
    }
    for (float v : values)
        EXPECT_EQ(written(v), printed(v)) << "bits " << std::hex << [&] {
            uint32_t b;
            std::memcpy(&b, &v, sizeof b);
            return b;
        }();
    // Every 509th float from 0 to 1: each exponent, a spread of mantissas.
    int differ = 0;
    for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 509) {
        const float v = fromBits(bits);
        if (written(v) != printed(v) && differ++ < 10)
            ADD_FAILURE() << "bits " << std::hex << bits << ": \"" << written(v) << "\", printf \"" << printed(v) << "\"";
    }
    EXPECT_EQ(differ, 0);
}

// A row of points is written as each value alone, held within 0..1 as the export holds
// it, with its separators: points of usual values four at a time, a NaN or -0 among
// them (which the clamp keeps), values outside 0..1, and the points after the last four.
TEST(CubeNumbers, APointsRowIsWrittenAsEachValueAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double special[] = {nan, -nan, -0.0, 0.0, -1e-300, 1e-300, -2.5, 1.0, std::nextafter(1.0, 2.0), 7.0,
                              0.9999995, 0.0000005, 0.5, 1.0 / 3.0, std::numeric_limits<double>::infinity()};
    std::vector<double> values;
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 24);
    };
    for (int i = 0; i < 65 * 3 * 6; i++)
        values.push_back(next() * 1.2 - 0.1);
    // Specials alone in a group of four points, and beside usual values, in every place of
    // a point; the last row's last point too.
    for (size_t i = 0; i < std::size(special); i++)
        values[size_t(40 * i + i % 3)] = special[i];
    values.back() = -0.0;
    for (int points : {65, 64, 3, 1, 0}) {
        for (size_t row = 0; row + size_t(points) * 3 <= values.size(); row += size_t(points) * 3 + 1) {
            std::string expected;
            for (int k = 0; k < 3 * points; k++) {
                expected += written(float(std::clamp(values[row + size_t(k)], 0.0, 1.0)));
                expected += k % 3 == 2 ? '\n' : ' ';
            }
            std::vector<char> text(size_t(points) * 3 * (trelmo::kCubeValueMax + 1) + 1);
            const std::size_t length = trelmo::writeCubePoints(text.data(), values.data() + row, points);
            EXPECT_EQ(std::string(text.data(), length), expected) << points << " points from " << row;
            if (points == 0)
                break;
        }
    }
}

}   // namespace
