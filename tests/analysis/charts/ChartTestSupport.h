#pragma once
// Test support of the chart layer and its users: a QGuiApplication for fonts and
// drawing, and a fixed text measure (6 pixels a character, lines 14 pixels high)
// so that laid-out sizes are the same on every machine.

#include "analysis/charts/LabelTable.h"

#include <QGuiApplication>

#include <memory>

namespace charttest {

inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "charts-test";
    static char* argv[] = {name, nullptr};
    if (!qGuiApp)
        new QGuiApplication(argc, argv); // lives for the test program
}

class FixedTextMeasure {
public:
    FixedTextMeasure()
    {
        EnsureGuiApplication();
        charts::SetTextMeasure([](const QString&, double, const QString& text) {
            return QSizeF(6.0 * text.size(), 14.0);
        });
    }
    ~FixedTextMeasure() { charts::SetTextMeasure({}); }
    FixedTextMeasure(const FixedTextMeasure&) = delete;
    FixedTextMeasure& operator=(const FixedTextMeasure&) = delete;
};

} // namespace charttest
