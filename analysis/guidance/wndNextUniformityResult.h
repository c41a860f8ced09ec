#pragma once
// The review pause of the screen-uniformity test, one new window per brightness
// level; Next closes it and the test goes on.

#include "analysis/guidance/GuidanceFrame.h"

class QLabel;
class QPushButton;

class wndNextUniformityResult final : public guidance::GuidanceWindow {
public:
    // Made and opened; the caller sets the text and shows it modally.
    wndNextUniformityResult();

    QLabel* UniformityText = nullptr;
    QPushButton* Cancel = nullptr;

    void Cancel_Action();

protected:
    // Made for one showing only: it goes as by Next.
    void Discard() override { Cancel_Action(); }
};
