// QuelloTarsel's settings store (Preferences.xml) on a file of any content.
#include "PreferencesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static settingsfuzz::Sandbox sandbox(QStringLiteral("Quello"), QStringLiteral("Preferences.xml"));
    sandbox.Place(data, size);
    XmlPreferences store(settingsfuzz::kCompany, QStringLiteral("Quello"), QStringLiteral("Preferences.xml"));
    sandbox.ReadsBackSilently([&] {
        // Forced values hold whatever the file said.
        if (store.GetValue(QStringLiteral("suctionCup")) != QStringLiteral("False"))
            __builtin_trap();
    });
    return 0;
}
