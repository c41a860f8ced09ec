#pragma once
// The displays' chosen profiles, watched through their folders (inotify): a chosen
// profile's file deleted or moved away is noticed when it goes, not at the next
// reload of the curves, so that the user hears of it and the display gets the
// profile before it everywhere at once. The folder of the displays' profile
// settings is watched too: a new choice is rewritten there, and the watch follows it.

#include <QFileSystemWatcher>
#include <QObject>

#include <functional>
#include <set>
#include <string>

namespace UtilityMonitors {

class ChosenProfilesWatch final : public QObject {
public:
    // lost runs on this thread whenever a watched chosen profile's file is gone.
    explicit ChosenProfilesWatch(std::function<void()> lost);

private:
    // Watches the folders of the chosen profiles as they are now.
    void Arm();
    void Check();

    std::function<void()> mLost;
    QFileSystemWatcher mWatcher;
    std::set<std::string> mChosen;
};

} // namespace UtilityMonitors
