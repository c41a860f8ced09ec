/*
 * Gives a program test's virtual main display a known, non-linear calibration: the curves are
 * built here, stored in a display profile, and compared with the table the display reports once
 * that profile is set.
 */
#include "tests/analysis/program/CalibratedDisplay.h"

#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"
#include "platform/world/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace programtest {

qdisplay::GammaTable ProfileCurves()
{
    qdisplay::GammaTable t = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The last entry, 255, gives v = 0.92, hence red 60292, green 58483 and blue 56675;
        // unequal channels make a swapped pair show up.
        const double v = std::pow(i / 255.0, 1.2) * 0.92;
        t.red[i] = std::uint16_t(std::lround(65535.0 * v));
        t.green[i] = std::uint16_t(std::lround(65535.0 * v * 0.97));
        t.blue[i] = std::uint16_t(std::lround(65535.0 * v * 0.94));
    }
    return t;
}

void CalibrateMainDisplay(const QString& root, const std::string& fileName,
                          std::unique_ptr<qdisplay::DisplayServices>& displays, qdisplay::DisplayInfo& display)
{
    displays = qdisplay::DisplayServices::createVirtual(qworld::worldFile(), qworld::stateDir());
    ASSERT_TRUE(displays);
    display = *displays->mainDisplay();
    qprofile::IccContainer profile;
    profile.header().version = 0x02400000;
    profile.header().deviceClass = qprofile::sig("mntr");
    profile.header().colorSpace = qprofile::sig("RGB ");
    profile.header().pcs = qprofile::sig("XYZ ");
    profile.setTag(qprofile::sig("vcgt"), qprofile::encodeVcgt(ProfileCurves()));
    const std::string path = root.toStdString() + "/data/icc/" + fileName;
    ASSERT_TRUE(profile.save(path));
    // The profile is handed over by its path, so it has to be saved first.
    ASSERT_EQ(qprofile::ProfileServices(*displays).setDisplayProfile(display.uuid, path), 0);
    // An absent table is compared as a default one instead of being dereferenced.
    ASSERT_EQ(displays->gammaTable(display.id).value_or(qdisplay::GammaTable{}), ProfileCurves());
}

} // namespace programtest
