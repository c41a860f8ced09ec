#pragma once
// Telling the rest of the desktop each display's profile, as the system's colour
// service does on the suite's original platform: a colour-managed program on Linux
// asks the X server's root window (the "ICC Profiles in X" convention, version 0.4)
// or colord, the desktop's colour daemon on the system bus, never the utility.
// Three back ends stand side by side behind one interface:
//   - X11IccAtoms.cpp: the root window's _ICC_PROFILE (first monitor) and
//     _ICC_PROFILE_n (monitor n) in the X server's own order of monitors (the
//     primary output first, then the server's order, as Xinerama lists them), and
//     _ICC_PROFILE_IN_X_VERSION; on the real desktop a monitor whose colord device
//     cannot be told among the compositor's gets none, as that device gets none;
//   - ColordDevices.cpp: colord's display device of each output (the one the desktop
//     made, found by its X output name or its EDID, else one made here) gets the
//     profile as its default; colord's own default, when the user changed it in the
//     desktop's colour settings, is read back as the user's latest choice;
//   - VirtualPublishedProfiles.cpp: the virtual world records what would be
//     published in a file beside its state, for tests to read.
// createProfilePublisher picks the back ends for the display services in use.
//
// Nothing here may hold a program up: colord is optional (no system bus, no daemon,
// a daemon that does not answer), it is spoken to on a thread of its own with a
// short limit on every call, and the X atoms are set whatever colord does. What the
// utility publishes it remembers, and it takes back only that: an atom or a default
// another program put there stays.

#include "platform/display/DisplayServices.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qprofile {

// One active display and the profile it has.
struct PublishedDisplay {
    qdisplay::DisplayInfo display;
    // The profile file; "" for a display without a profile of its own, whose
    // published profile is taken away.
    std::string profilePath;
    // The user chose this profile just now (Set As): it replaces whatever the
    // desktop's colour service holds, even a choice made there the utility has not
    // taken over yet.
    bool chosenNow = false;
};

// A display's profile as the user chose it in the desktop's colour settings.
struct DesktopChoice {
    std::string profilePath;
    // It replaced a profile the utility had handed over (or taken over) for the
    // display: the user's latest choice. False before any hand-over, when the
    // utility's own choice (if it has one) counts.
    bool sinceHandOver = false;
};

// Where a display's profile stands in the desktop's colour service, as last found.
enum class DesktopReach {
    Unknown,          // not asked yet, or nothing publishes to a colour service
    NoService,        // no colour service answers
    DesktopDevice,    // the device the desktop made for the display's X output
    CompositorDevice, // the device the compositor made for the monitor (a Wayland desktop)
    OwnDevice,        // a device the utility made, which no compositor made
    Undecided,        // the compositor has devices, and nothing tells which is the display's
};

struct DisplayReach {
    DesktopReach reach = DesktopReach::Unknown;
    // The colour service's id of the device that holds the profile, where one does.
    std::string deviceId;
};

// Reports that the desktop's colour service changed (a device or profile added, a
// default changed), for as long as the object lives.
class PublishingWatch {
public:
    virtual ~PublishingWatch();
};

class ProfilePublisher {
public:
    virtual ~ProfilePublisher();

    // Publishes every active display's profile at once: the whole set, so that a
    // monitor added, removed or moved in the server's order takes its profile with it.
    virtual void publish(const std::vector<PublishedDisplay>& displays) = 0;

    // The profile the user chose for the display in the desktop's colour settings
    // and the utility has not handed over or taken over: none where there is no
    // colour service, no device, no default, the profile last handed over or taken
    // over, or a profile the desktop only guessed (such as one made from the EDID).
    virtual std::optional<DesktopChoice> desktopChoice(const qdisplay::DisplayInfo& display);

    // The user's choice in the desktop's colour settings that the utility cannot
    // take over (its file cannot be read as a profile here) counts as answered: the
    // utility's own profile for the display goes back to the colour service in its
    // place, so that the two do not keep different profiles.
    virtual void refuseDesktopChoice(const qdisplay::DisplayInfo& display);

    // Where the display's profile stands in the desktop's colour service.
    virtual DisplayReach desktopReach(const qdisplay::DisplayInfo& display);

    // What the user should read about the colour service since the last call (a
    // profile handed to the compositor's device, a display whose device cannot be
    // told): each said once.
    virtual std::vector<std::string> takeDesktopNotes();

    // Calls changed (on the main thread, once for a burst of reports) whenever the
    // desktop's colour service reports a change; serviceCame when a colour service
    // came or came back (a device added, the service restarted) and was given the
    // displays' profiles again. Null where there is none to watch.
    virtual std::unique_ptr<PublishingWatch> watchDesktop(std::function<void(bool serviceCame)> changed);
};

// The back ends for these display services: the virtual world's record, or the X
// atoms on $DISPLAY together with colord on the system bus.
std::unique_ptr<ProfilePublisher> createProfilePublisher(qdisplay::DisplayServices& displays);

// The single back ends, for tests and the factory.
// The X atoms on the named X server ("" = $DISPLAY); null when it cannot be opened.
std::unique_ptr<ProfilePublisher> createX11IccAtoms(const std::string& xDisplayName = {});
// colord on the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the system's own). The
// displays' X output names come from the named X server ("" = $DISPLAY). What was
// last handed to colord for each display is remembered in syncFile (for the next
// start); "" keeps it in memory only.
std::unique_ptr<ProfilePublisher> createColordDevices(const std::string& xDisplayName, const std::string& syncFile);
// The record of the virtual world: a JSON file at recordPath.
std::unique_ptr<ProfilePublisher> createVirtualPublishedProfiles(const std::string& recordPath);

// The record the virtual back end keeps, as tests read it:
// { "xAtoms": [profile of display 0 or "", ...],      (the world's order)
//   "colord": { "<display UUID>": profile },           (the desktop's default)
//   "handedOver": { "<display UUID>": profile } }      (last handed over or taken over)
// A test stands in for the user of the desktop's colour settings by writing a
// display's "colord" entry.
struct VirtualPublished {
    std::vector<std::string> xAtoms;
    std::map<std::string, std::string> colord;
};
VirtualPublished readVirtualPublished(const std::string& recordPath);

// The virtual world's record beside its state file.
std::string virtualPublishedPath(const std::string& stateFilePath);

} // namespace qprofile
