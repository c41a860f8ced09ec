// Settings files of any content, as a damaged disk or another program may leave
// them, read by a store at start-up. Whatever the file held, the store must come
// up, and the file it writes back must read again without a message. The files
// are held in memory, read and written through the same rules as on disk.
//
// Each program's store is a target of its own (XmlPreferencesFuzz.cpp,
// UtilityPrefsFuzz.cpp), so that neither waits on the other's reading.
#pragma once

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

namespace settingsfuzz {

inline const QString kCompany = QStringLiteral("Veltrano");

// The settings files live in memory; only the (empty) settings folders are
// made once on disk, as the stores look for them there.
struct Sandbox {
    QTemporaryDir root; // removed with everything in it when the process ends
    FilesInMemory files;
    int messages = 0;
    std::unique_ptr<quello::ScopedMessageHandler> capture;
    QString file;

    Sandbox(const QString& application, const QString& fileName)
    {
        qputenv("XDG_CONFIG_HOME", root.path().toUtf8());
        PreferencesFiles::setInstance(&files);
        Preferences::SetWriterNameSource([] { return QStringLiteral("Fuzz"); });
        capture = std::make_unique<quello::ScopedMessageHandler>([this](const std::string&) { ++messages; });
        file = PreferencesUtils::GetFolderItemForPreferencesFile(kCompany, application, fileName);
    }

    // The input becomes the store's file; nothing else is left from the last one.
    void Place(const uint8_t* data, size_t size)
    {
        files.clear();
        files.write(file, QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    }

    // What the store wrote is its own file: it reads back silently. Every getter
    // reads the file anew, through the same reader a new store uses.
    template <class Read> void ReadsBackSilently(Read read)
    {
        messages = 0;
        read();
        if (messages != 0)
            __builtin_trap();
    }
};

} // namespace settingsfuzz
