#pragma once
// colord, the desktop's colour daemon, on a test's private system bus with its
// state in a folder of the test's own. colord keeps its databases in /var/lib/colord
// and has no option to move them, so it runs as root in a mount namespace of its
// own with the private folder bound over that path: the machine's colord and its
// databases stay untouched, and the binding ends with the daemon. Root callers need
// no polkit, so the programs under test (root in CI) may make devices and profiles;
// polkit's daemon runs on the same bus where it is installed, and answers colord for
// every other account as the machine's rules say (no change of colord's without an
// administrator's password, which nobody gives here).
//
// The fixture also acts as the desktop's colour settings do: it reads a display
// device's default profile and makes another profile the default.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

class QProcess;

namespace testsupport {

class PrivateColord {
public:
    // Starts colord on the bus (its address) and waits up to timeoutMs for it to
    // take its name there.
    PrivateColord(const QString& busAddress, int timeoutMs);
    ~PrivateColord();
    PrivateColord(const PrivateColord&) = delete;
    PrivateColord& operator=(const PrivateColord&) = delete;

    // Why colord cannot run here this way ("" when it can): not root, no unshare,
    // colord not installed, no /var/lib/colord to bind over.
    static QString missing();

    // Empty once colord answers on the bus; else why not.
    const QString& failure() const { return mFailure; }

    // The file of the default profile of the display device colord holds for the X
    // output (its XRANDR_name); "" when there is no such device or it has no profile.
    QString defaultProfileOf(const QString& outputName) const;
    // The number of display devices for the output.
    int devicesOf(const QString& outputName) const;
    // The ids of all display devices colord holds.
    QStringList displayDeviceIds() const;
    // What the desktop's own colour service does for an X output (as xiccd or a
    // desktop's colour plug-in): a display device with the output's XRANDR_name.
    // Empty when done, else what failed.
    QString makeDisplayDevice(const QString& outputName);
    // What the desktop's colour settings do when the user picks a profile for the
    // output's display: the profile file made known to colord, added to the device
    // as a hard relation and made its default. Empty when done, else what failed.
    QString chooseDefault(const QString& outputName, const QString& profileFile);

    // colord's own log (its --verbose output), for the message of a failure.
    QString log() const;

private:
    QString call(const QString& object, const QString& interface, const QString& method, const QVariantList& arguments,
                 QVariant* answer) const;
    // The object paths of the display devices for the output; all of them for a null name.
    QStringList displayDevices(const QString& outputName) const;

    bool NameOwned(const QString& name) const;
    // polkit's daemon on the bus, where installed, waited for until endUs.
    void StartPolkit(const QString& busAddress, std::int64_t endUs);

    std::unique_ptr<QProcess> mDaemon;
    std::unique_ptr<QProcess> mPolkit;
    QString mFolder;
    QString mConnectionName;
    QString mFailure;
};

} // namespace testsupport
