#pragma once
// Tells when the computer has woken from sleep: logind's PrepareForSleep(false)
// signal on the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the system's own).
// Without a system bus nothing is ever told; listening() says so.

#include <QObject>

#include <functional>

namespace qwake {

class WakeWatcher : public QObject {
    Q_OBJECT
public:
    explicit WakeWatcher(std::function<void()> onWake);
    ~WakeWatcher() override;
    // True when the subscription to logind's signal was made.
    bool listening() const { return mListening; }

private slots:
    void prepareForSleep(bool start);

private:
    std::function<void()> mOnWake;
    bool mListening = false;
};

} // namespace qwake
