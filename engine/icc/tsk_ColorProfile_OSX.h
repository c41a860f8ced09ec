#pragma once

// The engine's link to the system's colour management: the profile assigned to a display
// and the system's profile folders. On this platform the folders are the ICC folders of
// the XDG data directories, and the display-profile assignments are those of the
// platform's profile services, the registry every program of the suite uses: a display
// is known by its position in the active display list (getSysProfile) or by its display
// id (setSysProfile). The registry is the platform library's, where the process has it
// (platform/profile/DisplayProfileHook.h): the engine's library alone has no displays.

#include <set>

#include <QString>

#include "engine/icc/tsk_ColorProfileIF.h"

class tsk_ColorProfile_OSX {
public:
    static bool getSysProfile(unsigned n, QString* path, int* error);
    static bool setSysProfile(unsigned display, const QString& path, int* error);
    // The id of the first display that holds the point; 0 where none does.
    static unsigned displayAtPoint(QPoint point);
    static tsk_ColorProfileIF* createSysProfile() { return nullptr; }
    static tsk_ColorProfileIF* createMonitorProfile(QPoint) { return nullptr; }
    static tsk_ColorProfileIF* createMonitorProfileFromId(unsigned) { return nullptr; }
    static tsk_ColorProfileIF::ProfileList getProfileInfoList() { return {}; }

    static QString profileBasePath(tsk_ColorProfileIF::eProfileDomain domain);
    static QString profileBasePath_User();
    static QString profileBasePath_Local();
    static QString profileBasePath_System();
    // The profile folder of a domain code (-32763 user, -32765 local, -32766 system) into
    // the caller's buffer; 0 on success, -1 for an unknown domain or a buffer too small.
    static int profileBasePath(short domain, char* buffer, unsigned size);
    static QString profileGenericRGBPath();
    static QString profileIsoCoatedCMYKPath();

    static unsigned ColorSpace(unsigned space) { return space; }
    static unsigned ProfileClass(unsigned cls) { return cls; }
    static unsigned TagID(unsigned tag) { return tag; }
    static std::set<unsigned> ColorSpaces(const std::set<tsk_ColorProfileIF::eColorSpace>& s);
    static std::set<unsigned> ProfileClasses(const std::set<tsk_ColorProfileIF::eProfileClass>& s);

    // Forgets the cached folders (tests point the folders elsewhere).
    static void resetFolderCache();

private:
    static QString lookup(QString& cache, short domain);
    static QString sUser, sLocal, sSystem;
};
