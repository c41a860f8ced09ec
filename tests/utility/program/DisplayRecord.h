#pragma once
// A record of the main calibration program's display database that marks a
// display as one to calibrate, under the name the user gave it.

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace utilitytest {

inline QByteArray CalibratedDisplayRecord(const std::string& uuid, const QString& userName)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DisplayInformation DisplayName=\"x\">"
                     "<Record DateTime=\"now\">";
    const std::vector<std::pair<const char*, QByteArray>> keys = {
        {"UUID", QByteArray::fromStdString(uuid)}, {"DisplayNameUser", userName.toUtf8()},
        {"DisplayType", "1"}, {"DisplayTechnology", "2"}, {"BacklightTechnology", "2"}, {"UseThisDisplay", "1"},
        {"CertifyThisDisplay", "0"}, {"HasBrightness", "0"}, {"HasContrast", "1"}, {"HasBacklight", "0"},
        {"HasKelvinPresets", "1"}, {"HasKelvinSlider", "0"}, {"HasRGBSliders", "1"},
    };
    for (const auto& [key, value] : keys)
        xml += QByteArray("<") + key + ">" + value + "</" + key + ">";
    return xml + "</Record></DisplayInformation>";
}

} // namespace utilitytest
