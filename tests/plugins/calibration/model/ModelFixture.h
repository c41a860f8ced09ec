#pragma once
// A calibration object on the main display of a private virtual world.

#include "plugins/calibration/display/PlatformAccess.h"
#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/Services.h"
#include "plugins/calibration/variants/CCalG.h"
#include "platform/display/DisplayServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace curvant::testing {

// CCalG with the protected state open to the tests.
struct ProbeG : CCalG {
    using Gamma::mCorrectedRamps;
    using Gamma::mTargetKelvin;
    using Gamma::mTargetWhitePoint;
    using Gamma::mUncorrectedRamps;
    using Gamma::uncRed;
    using Gamma::uncGra;
    using Gamma::invUncRed;
    using Gamma::mRedCorrection;
    using Gamma::mGreenCorrection;
    using Gamma::mUndoRedTarget;
    using Gamma::mResetRedTarget;
    using Gamma::mGlobalCurve;
};

// An additive panel: sRGB primaries (Y of white 100), each channel output = drive^2.2.
struct AdditivePanel {
    double gamma[3] = {2.2, 2.2, 2.2};
    xyzColor primary[3] = {{41.24, 21.26, 1.93}, {35.76, 71.52, 11.92}, {18.05, 7.22, 95.05}};

    xyzColor light(double r, double g, double b) const
    {
        const double lin[3] = {std::pow(r, gamma[0]), std::pow(g, gamma[1]), std::pow(b, gamma[2])};
        xyzColor c;
        for (int k = 0; k < 3; ++k) {
            c.X += primary[k].X * lin[k];
            c.Y += primary[k].Y * lin[k];
            c.Z += primary[k].Z * lin[k];
        }
        return c;
    }
    xyzColor white() const { return light(1, 1, 1); }
    // Levels 1..n of n evenly spaced drive steps (the black is not measured here).
    std::vector<xyzColor> greyRamp(int n) const
    {
        std::vector<xyzColor> ramp;
        for (int i = 1; i <= n; ++i)
            ramp.push_back(light(double(i) / n, double(i) / n, double(i) / n));
        return ramp;
    }
    std::vector<xyzColor> channelRamp(int channel, int n) const
    {
        std::vector<xyzColor> ramp;
        for (int i = 1; i <= n; ++i) {
            double d[3] = {0, 0, 0};
            d[channel] = double(i) / n;
            ramp.push_back(light(d[0], d[1], d[2]));
        }
        return ramp;
    }
    // Stores the single colours an uncalibrated display gives.
    void measureInto(Gamma& g) const
    {
        g.SetPhosphors(primary[0], primary[1], primary[2]);
        g.SetUncorrectedBlack({0, 0, 0});
        g.SetUncorrectedWhite(white());
        g.SetUncorrectedGray(light(128 / 255.0, 128 / 255.0, 128 / 255.0));
    }
};

class VirtualWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        displays = qdisplay::DisplayServices::createVirtual("", dir.path().toStdString());
        SetPlatformServices(displays.get(), nullptr);
        main = displays->activeDisplays().at(0);
    }
    void TearDown() override { SetPlatformServices(nullptr, nullptr); }

    QTemporaryDir dir;
    std::unique_ptr<qdisplay::DisplayServices> displays;
    qdisplay::DisplayInfo main;
};

} // namespace curvant::testing
