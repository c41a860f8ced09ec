// The library's decimal writer against printf in the "C" locale: the same text for
// every width and precision the files use, across magnitudes, signs, ties and the
// values just beside them, where the quick path and the exact conversion share out
// the work.

#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/text/FixedDecimal.h"

namespace {

std::string printed(double v, int width, int precision) {
    char text[400];
    std::snprintf(text, sizeof text, "%*.*f", width, precision, v);
    return text;
}

TEST(FixedDecimal, WritesWhatPrintfWritesInTheCLocale) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int differ = 0;
    auto check = [&](double v, int width, int precision) {
        const std::string expected = printed(v, width, precision);
        const std::string written = trelmo::fixedText(v, width, precision);
        if (written != expected && differ++ < 10)
            ADD_FAILURE() << "%" << width << "." << precision << "f of " << v << ": \"" << written
                          << "\", printf \"" << expected << "\"";
    };
    // (width, precision) as the .cube rows, the CGATS columns and the spectra use them,
    // and the quick path's edges.
    const int formats[][2] = {{7, 6}, {7, 4}, {5, 2}, {6, 3}, {6, 4}, {3, 0}, {0, 0}, {0, 1}, {12, 5}, {1, 7}};
    for (const auto& f : formats) {
        const int width = f[0], precision = f[1];
        const double scale = std::pow(10.0, precision);
        for (int i = 0; i < 20000; i++) {
            const double v = unit(random) * std::pow(10.0, double(int(random() % 15) - 6));
            check(v, width, precision);
            // A tie at this precision and the doubles either side of it.
            const double tie = (std::floor(std::fabs(v) * scale) + 0.5) / scale;
            check(tie, width, precision);
            check(-tie, width, precision);
            check(std::nextafter(tie, 0.0), width, precision);
            check(std::nextafter(tie, 1e300), width, precision);
        }
        for (double v : {0.0, -0.0, 1e-300, -1e-7, 0.5, 1.5, 2.5, 9.99995, 999999.9999995, 1e12, -1e12, 1e300,
                         double(INFINITY), -double(INFINITY), double(NAN)})
            check(v, width, precision);
    }
    EXPECT_EQ(differ, 0);
}

}   // namespace
