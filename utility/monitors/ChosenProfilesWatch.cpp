#include "utility/monitors/ChosenProfilesWatch.h"

#include "platform/profile/ProfileServices.h"

#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace UtilityMonitors {

ChosenProfilesWatch::ChosenProfilesWatch(std::function<void()> lost) : mLost(std::move(lost))
{
    connect(&mWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { PostCheck(); });
    Arm();
}

void ChosenProfilesWatch::PostCheck()
{
    // A burst of changes (a folder above the file is a busy one) is looked at once.
    if (mCheckPending)
        return;
    mCheckPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mCheckPending = false;
            Check();
        },
        Qt::QueuedConnection);
}

namespace {

// The folders whose change can take the path away or bring it: its nearest folder
// that exists and every folder above it. A folder made after the start (the
// settings' folder at the first choice) is seen as it comes, and a folder moved away
// with the file in it (a parent renamed, a disk's folder unmounted) as it goes.
void addChain(QStringList& folders, const QString& path)
{
    QFileInfo folder(path);
    while (!folder.isDir() && !folder.isRoot() && folder.absolutePath() != folder.absoluteFilePath())
        folder = QFileInfo(folder.absolutePath());
    for (;;) {
        folders << folder.absoluteFilePath();
        if (folder.isRoot() || folder.absolutePath() == folder.absoluteFilePath())
            break;
        folder = QFileInfo(folder.absolutePath());
    }
}

// The version of the file as it stands: a file replaced or written anew has another.
std::string FileVersion(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) +
           '.' + std::to_string(st.st_mtim.tv_nsec);
}

} // namespace

bool ChosenProfilesWatch::Arm()
{
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    mSettings = FileVersion(profiles.storePath());
    mChosen.clear();
    QStringList folders;
    addChain(folders, QFileInfo(QString::fromStdString(profiles.storePath())).absolutePath());
    for (const qdisplay::DisplayInfo& display : profiles.displays().activeDisplays()) {
        const std::string chosen = profiles.chosenProfilePath(display);
        if (chosen.empty())
            continue;
        mChosen.insert(chosen);
        addChain(folders, QFileInfo(QString::fromStdString(chosen)).absolutePath());
    }
    folders.removeDuplicates();
    folders.sort();
    // Compared with the folders wanted last, not with those the watcher took: a
    // folder that cannot be watched (no inotify left) is only noticed at the next
    // reload, and does not bring look after look.
    if (folders == mFolders)
        return false;
    mFolders = folders;
    if (const QStringList watched = mWatcher.directories(); !watched.isEmpty())
        mWatcher.removePaths(watched);
    mWatcher.addPaths(folders);
    return true;
}

void ChosenProfilesWatch::Check()
{
    // A file that goes while the folders are armed anew is one of those chosen before.
    const std::set<std::string> before = mChosen;
    const std::string settingsBefore = mSettings;
    // What changed while new folders were not yet watched (the settings written into
    // a folder just made) is looked at once more.
    const bool moved = Arm();
    bool gone = false;
    for (const std::string& path : before)
        gone = gone || !QFileInfo::exists(QString::fromStdString(path));
    // Where the settings were written anew or new folders are watched, a choice may
    // have gone before this thread came to look at it (the settings written into a
    // folder just made, then the profile deleted): the settings themselves tell, and
    // the lost choices are settled alike.
    const bool rewritten = moved || mSettings != settingsBefore;
    if ((gone || rewritten) && mLost)
        mLost();
    // A file that goes while the lost ones are settled is still among those armed
    // above, which the next look compares with.
    if (gone || moved)
        PostCheck();
}

} // namespace UtilityMonitors
