#pragma once
// What the X server shows on the screen of a program under test, read back pixel
// by pixel (the pixels a sensor on the display would see): lines of one colour,
// a patch over a whole display.

#include "tests/analysis/program/ProgramUnderTest.h"

#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace programtest {

// The colour every pixel of the lines has; nullopt where they differ (or cannot
// be read), with the first odd one in `odd`.
std::optional<std::uint32_t> OneColour(const ProgramUnderTest& program, const std::vector<QRect>& lines,
                                       std::string& odd);

// A rectangle as X tools write it: "WxH+X+Y".
std::string Describe(const QRect& r);

// The edges of a rectangle, one pixel wide, inside it.
std::vector<QRect> InnerEdges(const QRect& r);

// A patch over the whole display: its edges and its centre lines all in one
// colour other than black (a black patch says nothing of its place).
bool SeeWholeDisplayPatch(const ProgramUnderTest& program, const QRect& display, std::string& odd);

} // namespace programtest
