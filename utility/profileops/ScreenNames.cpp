/*
 * Joins a screen's localized name to the Mac model from the display platform, which is not
 * consulted for an empty name.
 */
#include "utility/profileops/ScreenNames.h"

#include "shared/displays/DisplayNaming.h"
#include "shared/displays/DisplayPlatform.h"

namespace ProfileOps {

QString ShownScreenName(const QString& localizedName)
{
    if (localizedName.isEmpty())
        return localizedName;
    return DeviceSupportMac::ShownScreenName(localizedName, quello::DisplayPlatform::instance().macModel());
}

} // namespace ProfileOps
