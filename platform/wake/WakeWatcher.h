#pragma once
// Tells when the computer has woken from sleep: logind's PrepareForSleep(false)
// signal on the system bus. Tests call deliverWake() in its place.

#include <QObject>

#include <functional>
#include <memory>

namespace qwake {

class WakeWatcher : public QObject {
    Q_OBJECT
public:
    // Listens on the system bus when listen is true (the program); tests pass false.
    explicit WakeWatcher(std::function<void()> onWake, bool listen = true);
    ~WakeWatcher() override;
    // True when the subscription to logind's signal was made.
    bool listening() const { return mListening; }
    // The test hook: behaves as a wake signal.
    void deliverWake();

private slots:
    void prepareForSleep(bool start);

private:
    std::function<void()> mOnWake;
    bool mListening = false;
};

} // namespace qwake
