/*
 * Routes speech, sounds and beeps through one replaceable output. Callers ask Sounds() for it and
 * get the installed output, or else a system one built on first use. For speech and sounds the
 * system output looks for a command-line program at each call and starts it detached. A failure is
 * noted at most once for speech and once for sounds, through a hook held here.
 */
#include "utility/state/Sounds.h"

#include "platform/launch/UserEnvironment.h"
#include "shared/ui/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace utility {

namespace {

std::function<void(const QString&)>& NoteHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

class SystemSounds final : public SoundOutput {
public:
    void Speak(const QString& text) override
    {
        const QString speaker = QStandardPaths::findExecutable(QStringLiteral("spd-say"));
        if (speaker.isEmpty()) {
            NoteOnce(mSpeechNoted, QStringLiteral("No speech output installed (spd-say); nothing is spoken."));
            return;
        }
        // Queued: speech already in progress is not interrupted. Arguments go as a
        // list, so the text is never read by a shell.
        qlaunch::startDetached(speaker, {QStringLiteral("--wait"), QStringLiteral("--"), text});
    }

    void PlaySound(const QString& name) override
    {
        QString player = QStandardPaths::findExecutable(QStringLiteral("paplay"));
        if (player.isEmpty())
            player = QStandardPaths::findExecutable(QStringLiteral("aplay"));
        const QString file = SoundFile(name);
        if (player.isEmpty() || file.isEmpty()) {
            NoteOnce(mSoundNoted, QStringLiteral("No sound output installed (paplay, aplay) or no sound file; no "
                                                 "sound is played."));
            return;
        }
        qlaunch::startDetached(player, {file});
    }

    void Beep() override
    {
        // With a plain QCoreApplication, or no application object at all, the cast gives null and
        // nothing sounds.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
            qui::DoBeep();
    }

private:
    static void NoteOnce(bool& noted, const QString& text)
    {
        if (noted)
            return;
        // Set even when no hook is installed, so a hook that arrives after the first failure does
        // not hear of it; install the hook before asking for speech or sounds.
        noted = true;
        if (NoteHook())
            NoteHook()(text);
    }

    // The program's sound resources lie in share/quello/sounds beside the program's folder.
    static QString SoundFile(const QString& name)
    {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quello/sounds/") + name;
        return QFile::exists(path) ? QDir::cleanPath(path) : QString();
    }

    bool mSpeechNoted = false;
    bool mSoundNoted = false;
};

SoundOutput*& Installed()
{
    static SoundOutput* installed = nullptr;
    return installed;
}

} // namespace

SoundOutput& Sounds()
{
    if (Installed() != nullptr)
        return *Installed();
    static SystemSounds system;
    return system;
}

SoundOutput* SetSounds(SoundOutput* output)
{
    // Null when the system output was in use. Passing it back restores that output, so nested
    // replacements can be undone in reverse order.
    SoundOutput* previous = Installed();
    Installed() = output;
    return previous;
}

void SetSoundNoteHook(std::function<void(const QString&)> hook)
{
    NoteHook() = std::move(hook);
}

} // namespace utility
