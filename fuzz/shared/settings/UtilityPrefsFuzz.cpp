// QuelloUtility's settings store (Preferences) on a file of any content.
#include "PreferencesFuzz.h"

// The static sandbox sets up its folder and message handler once per process, while each input
// replaces the settings file and is read by a new store.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString application = QString::fromLatin1(QCU_Prefs::kApplicationFolder);
    static settingsfuzz::Sandbox sandbox(application, QStringLiteral("Preferences"));
    sandbox.Place(data, size);
    QCU_Prefs store(settingsfuzz::kCompany, application, QStringLiteral("Preferences"));
    sandbox.ReadsBackSilently([&] { store.GetValue(QStringLiteral("RecalDays")); });
    return 0;
}
