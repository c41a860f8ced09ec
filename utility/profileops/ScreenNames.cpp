#include "utility/profileops/ScreenNames.h"

#include "shared/displays/DisplayNaming.h"

namespace ProfileOps {

QString ShownScreenName(const QString& localizedName)
{
    if (localizedName.isEmpty() ||
        localizedName.compare(DeviceSupportMac::kBuiltInRetinaDisplay(), Qt::CaseInsensitive) != 0)
        return localizedName;
    return DeviceSupportMac::kColorLCD();
}

} // namespace ProfileOps
