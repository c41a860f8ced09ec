#pragma once
// What display naming, the display database and the display-list look-up learn
// from the system: the active displays, the screens the desktop shows on them, and
// the computer's model and processor. One instance serves the process; tests
// install their own.

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qdisplay {
class DisplayServices;
struct DisplayInfo;
} // namespace qdisplay

namespace quello {

struct ActiveDisplay {
    std::uint32_t handle = 0;       // the display id
    std::int64_t vendorNumber = 0;  // EDID manufacturer id word
    std::int64_t modelNumber = 0;   // EDID product code
    // Product names by locale code ("en_US"); none when the display tells no name.
    std::optional<std::map<QString, QString>> productNames;
    // The output's connector ("DP-1", "XWAYLAND0"); "" where the system names none.
    QString connector;
};

struct Screen {
    QString localizedName;                    // may be empty
    std::optional<std::uint32_t> screenNumber; // the display id it shows on
};

class DisplayPlatform {
public:
    virtual ~DisplayPlatform() = default;

    // The active displays in naming order (SortInNamingOrder); none when the list
    // can't be had.
    virtual std::optional<std::vector<ActiveDisplay>> activeDisplays() = 0;
    // The screens of those displays in the same order; none when they can't be had.
    virtual std::optional<std::vector<Screen>> screens() = 0;
    // The computer's model identifier.
    virtual QString macModel() = 0;
    // The process runs as Arm code.
    virtual bool isARM() = 0;
    // 1 when the process runs translated on another processor; 0 otherwise.
    virtual int isTranslated() = 0;

    // The process's platform: over qdisplay::DisplayServices::instance() unless a
    // test installed another.
    static DisplayPlatform& instance();
    // Installs a platform (null restores the default); the caller keeps ownership.
    static DisplayPlatform* setInstance(DisplayPlatform* platform);

    // A platform over given display services (kept by reference). The displays' EDID
    // product names are their "en_US" names and their screens' names; a display
    // whose EDID names nothing has no product names and an unnamed screen.
    static std::unique_ptr<DisplayPlatform> over(qdisplay::DisplayServices& displays);
};

// The order in which both programs number the displays ("Name-1", "Name-2"): by
// place on the desktop, left to right, then top to bottom; displays at one place
// (mirrored) by their id. The system lists the primary display first, so its order
// changes when the user makes another display primary; the place does not, and
// each program computes it alike from what the X server says. The connector is no
// better key: a cable moved to another port or a dock that numbers its ports anew
// changes it, while the user still sees the display where it stands.
void SortInNamingOrder(std::vector<qdisplay::DisplayInfo>& displays);

// Installs a platform for the life of a scope.
class ScopedDisplayPlatform {
public:
    explicit ScopedDisplayPlatform(DisplayPlatform* platform) : mPrevious(DisplayPlatform::setInstance(platform)) {}
    ~ScopedDisplayPlatform() { DisplayPlatform::setInstance(mPrevious); }
    ScopedDisplayPlatform(const ScopedDisplayPlatform&) = delete;
    ScopedDisplayPlatform& operator=(const ScopedDisplayPlatform&) = delete;

private:
    DisplayPlatform* mPrevious;
};

} // namespace quello
