// A sampled curve's words worked out eight at a time give the words worked out one by
// one, and Little CMS's own 16-bit evaluation of the curve, for tables of every kind of
// length and shape; the cells the words fall in are the same; and the floats of the
// words are those of one word at a time.
#include "engine/icc/SampledCurveWords.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Shape {
    const char* name;
    std::vector<uint16_t> (*entries)(size_t n);
};

std::vector<uint16_t> rising(size_t n) {
    std::vector<uint16_t> t(n);
    for (size_t i = 0; i < n; i++)
        t[i] = uint16_t(std::lround(std::pow(double(i) / double(n - 1), 2.2) * 65535.0));
    return t;
}

std::vector<uint16_t> falling(size_t n) {
    std::vector<uint16_t> t = rising(n);
    for (uint16_t& v : t)
        v = uint16_t(65535 - v);
    return t;
}

// Steps of any size up and down, from one end of the words to the other.
std::vector<uint16_t> jagged(size_t n) {
    std::vector<uint16_t> t(n);
    for (size_t i = 0; i < n; i++)
        t[i] = uint16_t(65535 - (i * i * 7919) % 65536 / (i % 3 + 1));
    if (n > 2) {
        t[1] = 65535;
        t[2] = 0;
    }
    return t;
}

std::vector<uint16_t> flat(size_t n) { return std::vector<uint16_t>(n, 12345); }

TEST(SampledCurveWords, LanesGiveEachWordAndCellAsOneWordAtATimeAndAsLittleCms) {
    const Shape shapes[] = {{"rising", rising}, {"falling", falling}, {"jagged", jagged}, {"flat", flat}};
    const size_t lengths[] = {2, 3, 17, 256, 777, 1024, 4096, 4097, 16385, 32767, 32768};
    for (const Shape& shape : shapes)
        for (size_t n : lengths) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(n) + " entries");
            const std::vector<uint16_t> table = shape.entries(n);
            std::vector<uint16_t> lanes(65536), alone(65536);
            std::vector<uint32_t> lanesCells, aloneCells;
            ASSERT_TRUE(trelmo::lerpEveryWord(table.data(), uint32_t(n), lanes.data(), lanesCells));
            ASSERT_TRUE(trelmo::lerpEveryWordAlone(table.data(), uint32_t(n), alone.data(), aloneCells));
            EXPECT_TRUE(lanes == alone);
            EXPECT_TRUE(lanesCells == aloneCells);
            cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(n), table.data());
            ASSERT_TRUE(curve);
            int differ = 0;
            for (uint32_t w = 0; w < 65536; w++)
                differ += lanes[w] != cmsEvalToneCurve16(curve, uint16_t(w)) ? 1 : 0;
            cmsFreeToneCurve(curve);
            EXPECT_EQ(differ, 0);
            // Each cell start is the first word of a cell above the word before it.
            for (size_t i = 0; i < lanesCells.size(); i++) {
                const uint32_t w = lanesCells[i];
                EXPECT_GT(w, i == 0 ? 0u : lanesCells[i - 1]);
            }
        }
    // Tables the interpolation does not take.
    const uint16_t one[1] = {7};
    std::vector<uint16_t> out(65536);
    std::vector<uint32_t> cells;
    EXPECT_FALSE(trelmo::lerpEveryWord(one, 1, out.data(), cells));
    const std::vector<uint16_t> longest = rising(32769);
    EXPECT_FALSE(trelmo::lerpEveryWord(longest.data(), 32769, out.data(), cells));
}

TEST(SampledCurveWords, LanesGiveEachWordsFloat) {
    std::vector<uint16_t> words(65536 + 5);
    for (size_t i = 0; i < words.size(); i++)
        words[i] = uint16_t(i * 40503u);
    for (size_t count : {size_t(0), size_t(7), size_t(8), size_t(65536 + 5)}) {
        std::vector<float> lanes(count), alone(count);
        trelmo::wordValues(words.data(), lanes.data(), count);
        trelmo::wordValuesAlone(words.data(), alone.data(), count);
        EXPECT_EQ(std::memcmp(lanes.data(), alone.data(), count * sizeof(float)), 0) << count << " words";
        for (size_t i = 0; i < count; i++)
            if (alone[i] != float(words[i]) / 65535.0f) {
                ADD_FAILURE() << "word " << words[i];
                break;
            }
    }
}

}   // namespace
