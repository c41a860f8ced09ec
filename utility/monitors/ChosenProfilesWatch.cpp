#include "utility/monitors/ChosenProfilesWatch.h"

#include "platform/profile/ProfileServices.h"

#include <QFileInfo>
#include <QStringList>

namespace UtilityMonitors {

ChosenProfilesWatch::ChosenProfilesWatch(std::function<void()> lost) : mLost(std::move(lost))
{
    connect(&mWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { Check(); });
    Arm();
}

void ChosenProfilesWatch::Arm()
{
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    mChosen.clear();
    QStringList folders{QFileInfo(QString::fromStdString(profiles.storePath())).absolutePath()};
    for (const qdisplay::DisplayInfo& display : profiles.displays().activeDisplays()) {
        const std::string chosen = profiles.chosenProfilePath(display);
        if (chosen.empty())
            continue;
        mChosen.insert(chosen);
        folders << QFileInfo(QString::fromStdString(chosen)).absolutePath();
    }
    folders.removeDuplicates();
    if (const QStringList watched = mWatcher.directories(); !watched.isEmpty())
        mWatcher.removePaths(watched);
    // A folder that cannot be watched (none yet, no inotify left) is only noticed at
    // the next reload.
    for (const QString& folder : folders)
        if (QFileInfo(folder).isDir())
            mWatcher.addPath(folder);
}

void ChosenProfilesWatch::Check()
{
    bool gone = false;
    for (const std::string& path : mChosen)
        gone = gone || !QFileInfo::exists(QString::fromStdString(path));
    if (gone && mLost)
        mLost();
    Arm();
}

} // namespace UtilityMonitors
