#pragma once
// The measured display of a program test's world calibrated by a profile whose
// curves differ from the identity, so that the table the display holds tells
// whether a test left it linear.

#include "platform/display/DisplayServices.h"

#include <QString>

#include <memory>
#include <string>

namespace programtest {

qdisplay::GammaTable ProfileCurves();

// In the program's fresh root, before it starts (ProgramUnderTest::start's
// preparation): the world's main display given a profile of that file name with
// ProfileCurves(), and holding them. displays is the world of that root (the
// process-wide services stay bound to the first test's); display its main display.
// Records a fatal failure where it cannot.
void CalibrateMainDisplay(const QString& root, const std::string& fileName,
                          std::unique_ptr<qdisplay::DisplayServices>& displays, qdisplay::DisplayInfo& display);

} // namespace programtest
