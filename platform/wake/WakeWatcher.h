#pragma once
// Tells when the computer has woken from sleep: logind's PrepareForSleep(false)
// signal on the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the system's own).
// The bus is asked and connected on a thread of the watcher's own, with a limit
// (a bus that takes the connection and then stalls holds nobody); onSettled is
// then told, on the watcher's thread, whether the watcher listens. Without a
// system bus nothing is ever told of a wake.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace qwake {

class WakeWatcher : public QObject {
    Q_OBJECT
public:
    explicit WakeWatcher(std::function<void()> onWake, std::function<void(bool listening)> onSettled = {});
    ~WakeWatcher() override;
    // True once the subscription to logind's signal was made.
    bool listening() const { return mListening; }

private slots:
    void prepareForSleep(bool start);

private:
    std::function<void()> mOnWake;
    std::function<void(bool)> mOnSettled;
    QString mConnectionName;
    std::atomic<bool> mListening{false};
    std::unique_ptr<QThread> mThread;
};

} // namespace qwake
