// Settings files of any content, as a damaged disk or another program may leave
// them, read by both programs' stores at start-up. Whatever the file held, the
// store must come up, and the file it writes back must read again without a
// message. The files are held in memory, read and written through the same
// rules as on disk.
#include "shared/settings/MessageHook.h"
#include "shared/settings/PreferencesFiles.h"
#include "shared/settings/PreferencesUtils.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/XmlPreferences.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The settings files live in memory; only the (empty) settings folders are
// made once on disk, as the stores look for them there.
struct Sandbox {
    QTemporaryDir root; // removed with everything in it when the process ends
    FilesInMemory files;
    int messages = 0;
    std::unique_ptr<quello::ScopedMessageHandler> capture;
    QString analysisFile;
    QString utilityFile;

    Sandbox()
    {
        qputenv("XDG_CONFIG_HOME", root.path().toUtf8());
        PreferencesFiles::setInstance(&files);
        Preferences::SetWriterNameSource([] { return QStringLiteral("Fuzz"); });
        capture = std::make_unique<quello::ScopedMessageHandler>([this](const std::string&) { ++messages; });
        analysisFile = PreferencesUtils::GetFolderItemForPreferencesFile(QStringLiteral("Veltrano"), QStringLiteral("Quello"),
                                                                         QStringLiteral("Preferences.xml"));
        utilityFile = PreferencesUtils::GetFolderItemForPreferencesFile(
            QStringLiteral("Veltrano"), QString::fromLatin1(QCU_Prefs::kApplicationFolder), QStringLiteral("Preferences"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sandbox sandbox;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    sandbox.files.clear();
    sandbox.files.write(sandbox.analysisFile, bytes);
    sandbox.files.write(sandbox.utilityFile, bytes);

    XmlPreferences analysis(QStringLiteral("Veltrano"), QStringLiteral("Quello"), QStringLiteral("Preferences.xml"));
    QCU_Prefs utility(QStringLiteral("Veltrano"), QString::fromLatin1(QCU_Prefs::kApplicationFolder),
                      QStringLiteral("Preferences"));
    // What the stores wrote is their own file: it reads back silently. Every
    // getter reads the file anew, through the same reader a new store uses.
    sandbox.messages = 0;
    // Forced values hold whatever the file said.
    if (analysis.GetValue(QStringLiteral("suctionCup")) != QStringLiteral("False"))
        __builtin_trap();
    utility.GetValue(QStringLiteral("RecalDays"));
    if (sandbox.messages != 0)
        __builtin_trap();
    return 0;
}
