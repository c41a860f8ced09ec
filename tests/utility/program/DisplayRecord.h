#pragma once
// The display-database record a main program leaves for a display the user chose
// to calibrate, as the tests of the utility started as a process lay it out in
// the private home.

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace utilitytest {

inline QByteArray DisplayRecord(const std::string& uuid, const QString& userName)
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
