/*
 * Compares CIE2000::DeltaE2000 with a table of Lab pairs and their known differences, in both
 * orders because the difference must be symmetric.
 */
#include "analysis/colormath/CIE2000.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    double L1, a1, b1, L2, a2, b2;
    double expected;
};

TEST(TarselCIE2000Test, ReferencePairsInBothOrders)
{
    // Opposite hues make the mean hue ambiguous: moving b2 from 0.0010 to 0.0011 switches the side
    // it falls on, and the result jumps from 7.1792 to 7.2195.
    const Case cases[] = {
        {50, 0, 0, 50, 0, 0, 0.0},
        {50, 0, 0, 60, 0, 0, 9.4706},
        {100, 0, 0, 0, 0, 0, 100.0},
        {50, 2.6772, -79.7751, 50, 0, -82.7485, 2.0425},
        {50, 0, 0, 50, -1, 2, 2.3669},
        // Around the boundary of the hue mean.
        {50, 2.49, -0.001, 50, -2.49, 0.0009, 7.1792},
        {50, 2.49, -0.001, 50, -2.49, 0.0010, 7.1792},
        {50, 2.49, -0.001, 50, -2.49, 0.0011, 7.2195},
        {50, 2.49, -0.001, 50, -2.49, 0.0012, 7.2195},
        {50, -0.001, 2.49, 50, 0.0009, -2.49, 4.8045},
        {50, 2.5, 0, 73, 25, -18, 27.1492},
        {50, 2.5, 0, 50, 3.1736, 0.5854, 1.0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a1 << "," << c.b1 << " vs " << c.a2 << "," << c.b2);
        // 5e-5 is half a unit of the fourth decimal, the precision of the table.
        EXPECT_NEAR(CIE2000::DeltaE2000(c.L1, c.a1, c.b1, c.L2, c.a2, c.b2), c.expected, 5e-5);
        EXPECT_NEAR(CIE2000::DeltaE2000(c.L2, c.a2, c.b2, c.L1, c.a1, c.b1), c.expected, 5e-5);
    }
}

} // namespace
