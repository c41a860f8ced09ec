#pragma once
// Speech and sounds of the utility: the debug mode's spoken timer names, the
// timers' "click.wav" and the system beep. The real output speaks through
// speech-dispatcher's spd-say and plays sounds with paplay or aplay when they are
// installed; when one is missing its calls do nothing, and the first such call
// says so once through the note hook (the application points it at its log).
// Tests install a RecordingSounds.

#include <QString>

#include <functional>
#include <vector>

namespace utility {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Speaks without interrupting speech already in progress.
    virtual void Speak(const QString& text) = 0;
    // Plays a sound resource of the program by its file name.
    virtual void PlaySound(const QString& name) = 0;
    virtual void Beep() = 0;
};

// The output in use: the system's unless a test installed another.
SoundOutput& Sounds();
// Installs an output (null restores the system's); answers the previous one. The
// caller keeps ownership.
SoundOutput* SetSounds(SoundOutput* output);

// Where the system output says once that it cannot speak or play sounds.
void SetSoundNoteHook(std::function<void(const QString&)> hook);

class RecordingSounds final : public SoundOutput {
public:
    struct Call {
        enum Kind { Speak, Sound, Beep } kind;
        QString text;
        bool operator==(const Call&) const = default;
    };
    void Speak(const QString& text) override { calls.push_back({Call::Speak, text}); }
    void PlaySound(const QString& name) override { calls.push_back({Call::Sound, name}); }
    void Beep() override { calls.push_back({Call::Beep, QString()}); }
    std::vector<Call> calls;
};

// Installs an output for the life of a scope.
class ScopedSounds {
public:
    explicit ScopedSounds(SoundOutput& output) : mPrevious(SetSounds(&output)) {}
    ~ScopedSounds() { SetSounds(mPrevious); }
    ScopedSounds(const ScopedSounds&) = delete;
    ScopedSounds& operator=(const ScopedSounds&) = delete;

private:
    SoundOutput* mPrevious;
};

} // namespace utility
