#pragma once
// A world of the test's own for the programs' virtual world: its displays where
// the test puts them, as a world file the programs read (QUELLO_VIRTUAL_WORLD).

#include "tests/support/PrivateWorld.h"

#include <QFile>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace testsupport {

// A world file whose displays have these rectangles (device pixels), with one
// sensor; its path, empty when it cannot be written.
inline QString WorldOf(const std::vector<QRect>& displays)
{
    QStringList described;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const QRect& d = displays[i];
        described << QStringLiteral(R"({"output": "DP-%1", "bounds": [%2, %3, %4, %5],
            "red": [0.64, 0.33], "green": [0.30, 0.60], "blue": [0.15, 0.06], "gamma": 2.2,
            "presets": [{"name": "Standard", "white": [0.3127, 0.329], "whiteLuminance": 160, "blackLuminance": 0.16}]})")
                         .arg(i + 1)
                         .arg(d.x())
                         .arg(d.y())
                         .arg(d.width())
                         .arg(d.height());
    }
    const QString path = QString::fromStdString(testsupport::makeTempFolder("quello-scaled-world")) +
                         QStringLiteral("/world.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write((QStringLiteral(R"({"displays": [)") + described.join(QStringLiteral(", ")) +
                QStringLiteral(R"(], "sensors": ["QuelloR"]})"))
                   .toUtf8());
    return file.error() == QFile::NoError ? path : QString();
}

} // namespace testsupport
