#pragma once
// System-wide named mutexes between the suite's programs ("QuelloC",
// "QuelloCTarsel", "QuelloCUtility", "QuelloCBusy"). Each is an advisory
// flock() on "<name>.lock" in the per-user folder qworld::stateDir() + "/locks"
// (0700), or, where a run under another account left that folder as its own,
// in "quello-locks" of the runtime folder. A lock file of another account in the
// user's folder (root's, left by an older version's run with `sudo -E`) is replaced
// by one of the user's, unless a process holds it right now. Root run with the
// user's folders takes the user's locks, and makes its lock files the user's: one
// copy runs per set of user folders, whoever starts it. The kernel frees the lock when the
// holding process dies, so a crash never leaves a name taken. Every NamedMutex
// object has its own open file, so two objects of one name conflict even inside
// one process.

#include <string>

namespace qsync {

class NamedMutex {
public:
    // Names are plain: letters, digits, '.', '_' and '-' (no '/', not "." or
    // ".."); anything else throws std::invalid_argument. Nothing is opened yet.
    explicit NamedMutex(std::string name);
    ~NamedMutex(); // leaves the mutex if held
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    const std::string& name() const { return name_; }

    // Takes the mutex without waiting. Answers true when this object now holds
    // it (entering again while holding it counts, like a re-entrant mutex);
    // false when another object or process holds it, or no lock file can be had
    // safely.
    bool tryLock();
    // The same, telling a lock that another object or process holds from a lock
    // file that cannot be had (no folder of the user's for it, say): Unavailable,
    // with the file and the reason in *why when given.
    enum class Entry { Entered, HeldElsewhere, Unavailable };
    Entry tryEnter(std::string* why = nullptr);
    // Leaves once; the lock goes when every enter has been left. Does nothing
    // when not held.
    void unlock();
    bool isHeld() const { return depth_ > 0; }

    // True when another object or process holds the name right now (false while
    // this object holds it). The static form probes with a file of its own, so
    // it answers true for any holder, this process's objects included.
    bool isLockedElsewhere() const;
    static bool isLockedElsewhere(const std::string& name);

    // The lock file's path for a name, in the folder the locks are taken in now.
    static std::string lockPath(const std::string& name);

private:
    std::string name_;
    int fd_ = -1;
    int depth_ = 0;
};

} // namespace qsync
