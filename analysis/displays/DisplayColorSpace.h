#pragma once
// The colour space of the display a window stands on, made from that display's
// ICC profile, so that patches are painted in the display's own device values.

#include <QByteArray>
#include <QRect>
#include <QString>

#include <memory>

class QWidget;

namespace App {

// A colour space made from ICC profile data that Little CMS accepted as an RGB
// profile. Immutable; callers share it.
class NSColorSpace {
public:
    // Null when the data is no readable RGB profile.
    static std::shared_ptr<const NSColorSpace> FromICCData(const QByteArray& data);
    // The built-in sRGB space, for a main screen that has no profile of its own.
    static std::shared_ptr<const NSColorSpace> SRGB();

    ~NSColorSpace();
    const QByteArray& iccData() const { return mData; }
    // The profile's description text ('desc' in English), possibly empty.
    QString description() const { return mDescription; }
    // The Little CMS profile handle, owned by this object.
    void* profile() const { return mProfile; }

private:
    NSColorSpace(QByteArray data, void* profile, QString description);
    NSColorSpace(const NSColorSpace&) = delete;
    NSColorSpace& operator=(const NSColorSpace&) = delete;

    QByteArray mData;
    void* mProfile;
    QString mDescription;
};

// The main display's colour space: its current profile, else sRGB.
std::shared_ptr<const NSColorSpace> MainScreenColorSpace();

// The colour space of the display under the window's frame (global coordinates):
// its current profile's, or the main screen's when it has none or its profile
// file can't be read or is no RGB profile. Never fails.
std::shared_ptr<const NSColorSpace> DoGetNSColorSpaceForWindow(const QRect& frame);
std::shared_ptr<const NSColorSpace> DoGetNSColorSpaceForWindow(const QWidget& window);

} // namespace App
