#pragma once
// Covers the display under test with black and draws the sensor's outline in its
// middle, where the user hangs the sensor.

#include "analysis/guidance/GuidanceSupport.h"

#include <QWidget>

class wndTarget final : public QWidget, public guidance::Implicit<wndTarget> {
public:
    wndTarget();
    void Open();
    // The outline's top-left corner in window coordinates.
    QPoint OutlineOrigin() const;
    const qdisplay::Rect& Placed() const { return mPlaced; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qdisplay::Rect mPlaced;
};
