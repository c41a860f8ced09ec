#include "shared/displays/CMSSupport.h"

namespace CMSSupport {

// The calibration object answers in UTF-8, which QString has already taken in;
// there is no encoding label left to set.
void GetProfileName(DisplayInfo::DisplayObject& display, QString& name, QString& extension)
{
    display.GetProfileName(name, extension);
}

void GetProfilePath(DisplayInfo::DisplayObject& display, QString& path)
{
    path = display.GetProfilePath();
}

} // namespace CMSSupport
