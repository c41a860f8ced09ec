#pragma once
// The running utility's door for a second start. Where the desktop has no status
// area (a Wayland desktop without one, say), the running copy's icon and menu are
// nowhere to be seen, and starting the utility again is how a user looks for it:
// the second start asks the running copy through a local socket in the user's
// private runtime folder, which then brings its status menu (Quit among its
// commands) onto the screen at the pointer. With a status area the menu is there to
// be clicked, and the second start says that a copy runs.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace utility {

// The socket's path: in the user's private folder of live state; empty when that
// folder cannot be had.
QString RunningCopySocketPath();

// What the running copy did when asked.
enum class RunningCopyAnswer {
    MenuShown,     // it had no status area and put its menu on the screen
    InStatusArea,  // its icon sits in a status area
    NoAnswer,      // no door, or no answer within the limit
};

// Asks the running copy to bring its menu onto the screen; waits at most limitMs
// (on the suite's clock) for its answer.
RunningCopyAnswer AskRunningCopyForItsMenu(std::int64_t limitMs);

// The door itself, open while the object lives. bringMenu answers whether the
// menu was put on the screen (false: it sits in a status area).
class RunningCopyDoor {
public:
    explicit RunningCopyDoor(std::function<bool()> bringMenu);
    ~RunningCopyDoor();
    RunningCopyDoor(const RunningCopyDoor&) = delete;
    RunningCopyDoor& operator=(const RunningCopyDoor&) = delete;

    // Whether the door is open (the socket listens).
    bool isOpen() const { return mFd >= 0; }

private:
    struct Caller;
    void acceptCallers();
    void readFrom(Caller& caller);
    void hangUp(Caller& caller);

    std::function<bool()> mBringMenu;
    QString mPath;
    int mFd = -1;
    std::unique_ptr<QSocketNotifier> mNotifier;
    // Each caller is heard as its words come, beside the others: one that says
    // nothing holds nobody up.
    std::vector<std::unique_ptr<Caller>> mCallers;
};

} // namespace utility
