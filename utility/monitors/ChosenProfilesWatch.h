#pragma once
// The displays' chosen profiles, watched through their folders (inotify): a chosen
// profile's file deleted or moved away is noticed when it goes, not at the next
// reload of the curves, so that the user hears of it and the display gets the
// profile before it everywhere at once. The folder of the displays' profile
// settings is watched too: a new choice is rewritten there, and the watch follows it.
// Each of these folders is watched with the folders above it, so that one made after
// the start, or one moved away with the chosen file in it, is seen as it happens.

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

#include <functional>
#include <set>
#include <string>

namespace UtilityMonitors {

class ChosenProfilesWatch final : public QObject {
public:
    // lost runs on this thread whenever a watched chosen profile's file is gone, and
    // whenever the settings are written anew or other folders are watched (a choice's
    // file may have gone before it was looked at); it settles whatever choice is
    // lost, and finds none else.
    explicit ChosenProfilesWatch(std::function<void()> lost);

private:
    // Watches the folders of the chosen profiles as they are now; true when the
    // watched folders changed.
    bool Arm();
    void Check();
    void PostCheck();

    std::function<void()> mLost;
    QFileSystemWatcher mWatcher;
    std::set<std::string> mChosen;
    QStringList mFolders;
    // The settings file's version when the folders were last armed.
    std::string mSettings;
    bool mCheckPending = false;
};

} // namespace UtilityMonitors
