/*
 * Writes five sample profiles into a temporary folder, points the profile services at it, opens
 * the browser window over them and saves a picture with one row selected. The folders set before
 * are read first and put back once the window is gone.
 */
#include "utility/browser/BrowserScreenshot.h"

#include "utility/app/UtilityApp.h"
#include "utility/browser/ProfileManagement.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"
#include "platform/timer/TimerService.h"
#include "shared/ui/Screenshots.h"

#include <QTemporaryDir>

namespace ProfileBrowser {

bool TakeBrowserScreenshot(const QString& folder, const char* name)
{
    QTemporaryDir samples;
    // Nothing has been changed yet, so this return has nothing to put back.
    if (!samples.isValid())
        return false;
    auto& profiles = qprofile::ProfileServices::instance();
    const std::vector<std::string> folders = profiles.profileFolders();
    const std::vector<qdisplay::VirtualDisplaySpec> world = qdisplay::defaultWorld();
    const char* names[] = {"Studio_low", "Studio_med", "Studio_high", "Office", "Wide Gamut Proof"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string path = samples.filePath(QString::fromLatin1(names[i]) + QStringLiteral(".icc")).toStdString();
        // The panels repeat when there are fewer displays than names: with two, the five profiles
        // take panels 0, 1, 0, 1, 0.
        qprofile::writePanelProfile(world[i % world.size()].panel, names[i], path);
    }
    profiles.setProfileFolders({samples.path().toStdString()});
    // The list's layout of a run's first opening.
    if (UtilityApp* app = AppOrNull(); app && app->fProfileListWidths.isEmpty())
        app->fProfileListWidths = QStringLiteral("72%,28%");
    bool saved = false;
    {
        // The inner block destroys the window before the folders are put back and before the
        // temporary folder is deleted.
        ProfileManagement window;
        window.Open();
        // The list is read on a worker thread: the shot waits for the whole of it,
        // ten seconds at most.
        qtimer::TimerService& timers = qtimer::TimerService::instance();
        for (const std::int64_t until = timers.nowMs() + 10000; window.ProfilesListLoading() && timers.nowMs() < until;)
            timers.allowEventsFor(20);
        // A window that stood down is not pictured, and the result stays false.
        if (!window.fStoodDown) {
            ListBox* list = window.ProfilesListBox();
            for (int i = 0; i < list->rowCount(); ++i)
                if (list->cellText(i, 0) == QLatin1String("Studio_med"))
                    list->setListIndex(i);
            saved = qui::saveWindowShot(&window, folder, name);
        }
        window.Close();
    }
    profiles.setProfileFolders(folders);
    return saved;
}

} // namespace ProfileBrowser
