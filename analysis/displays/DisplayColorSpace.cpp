/*
 * Finds the ICC profile of the display under a window and wraps it, opened by Little CMS, in a
 * shared object. A step that yields no usable RGB profile falls through to the next: the window's
 * display, then the main display, then built-in sRGB. Profile bytes from a file and those of the
 * built-in space both go through FromICCData, so they meet the same checks.
 */
#include "analysis/displays/DisplayColorSpace.h"

#include "platform/display/DisplayServices.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Panelo.h"

#include <QWidget>

#include <lcms2.h>

#include <vector>

namespace App {

namespace {

QString descriptionOf(cmsHPROFILE profile)
{
    // The call without a buffer only asks for the size, which is in bytes, not characters.
    const cmsUInt32Number size = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0)
        return QString();
    // The extra zero element keeps the text terminated whatever the second call fills in;
    // fromWCharArray without a length reads up to that zero.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", text.data(), size);
    return QString::fromWCharArray(text.data());
}

// Profiles in the user's folders: regular files of profile size only.
QByteArray readProfileFile(const std::string& path)
{
    constexpr std::size_t kMaxProfileBytes = 256 * 1024 * 1024;
    const qfolders::UserFile file = qfolders::readUserFile(path, kMaxProfileBytes);
    // A failed read becomes an empty array, which FromICCData answers with null, so the callers
    // need no error path of their own.
    return file.ok() ? QByteArray::fromStdString(file.bytes) : QByteArray();
}

} // namespace

NSColorSpace::NSColorSpace(QByteArray data, void* profile, QString description)
    : mData(std::move(data)), mProfile(profile), mDescription(std::move(description))
{
}

// The handle is closed here and nowhere else once an object exists, so a pointer from profile()
// must not outlive the object.
NSColorSpace::~NSColorSpace()
{
    cmsCloseProfile(static_cast<cmsHPROFILE>(mProfile));
}

std::shared_ptr<const NSColorSpace> NSColorSpace::FromICCData(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data.constData(), static_cast<cmsUInt32Number>(data.size()));
    if (!profile)
        return nullptr;
    // Patches are given as device RGB: a profile of another colour space can't
    // describe this display.
    if (cmsGetColorSpace(profile) != cmsSigRgbData) {
        // No object owns the handle yet, so it has to be closed by hand on this path.
        cmsCloseProfile(profile);
        return nullptr;
    }
    return std::shared_ptr<const NSColorSpace>(new NSColorSpace(data, profile, descriptionOf(profile)));
}

std::shared_ptr<const NSColorSpace> NSColorSpace::SRGB()
{
    static const std::shared_ptr<const NSColorSpace> srgb = [] {
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        cmsUInt32Number size = 0;
        // The first save only measures; the second fills the array of that size. The space is then
        // reopened from these bytes so that iccData() has them too.
        cmsSaveProfileToMem(profile, nullptr, &size);
        QByteArray data(static_cast<qsizetype>(size), '\0');
        cmsSaveProfileToMem(profile, data.data(), &size);
        cmsCloseProfile(profile);
        return FromICCData(data);
    }();
    return srgb;
}

std::shared_ptr<const NSColorSpace> MainScreenColorSpace()
{
    std::optional<qdisplay::DisplayInfo> main;
    try {
        // A failed display query counts as having no main display and ends in sRGB.
        main = qdisplay::DisplayServices::instance().mainDisplay();
    } catch (const std::exception&) {
    }
    if (main) {
        std::string path;
        qprofile::panelo::GetProfilePath(main->id, path);
        if (!path.empty())
            if (auto space = NSColorSpace::FromICCData(readProfileFile(path)))
                return space;
    }
    return NSColorSpace::SRGB();
}

std::shared_ptr<const NSColorSpace> DoGetNSColorSpaceForWindow(const QRect& frame)
{
    const uint32_t displayId = qprofile::panelo::DisplayIDForWindow(frame.left(), frame.top(), frame.width(), frame.height());
    std::string path;
    qprofile::panelo::GetProfilePath(displayId, path);
    if (!path.empty())
        if (auto space = NSColorSpace::FromICCData(readProfileFile(path)))
            return space;
    return MainScreenColorSpace();
}

std::shared_ptr<const NSColorSpace> DoGetNSColorSpaceForWindow(const QWidget& window)
{
    return DoGetNSColorSpaceForWindow(window.frameGeometry());
}

} // namespace App
