#pragma once
// The display-analysis program's own settings: Veltrano/<program folder>/Preferences.xml.
// After every read the suction-cup flag is forced off and the profile location
// forced to 1, whatever the file says; both reach the file at the next write.

#include "shared/settings/Preferences.h"

#include <cstdint>
#include <functional>
#include <span>

class XmlPreferences : public Preferences {
public:
    struct Default {
        const char* key;
        const char* text;
    };

    XmlPreferences(const QString& company, const QString& application, const QString& fileName);

    void ReadFile() override;
    void SetDefaultValues() override;
    // A hook for further defaults between shareInformation and backlightType; this
    // program sets none.
    virtual void SetDefaultFennickValues();

    // The defaults before and after the hook, in the order they are set.
    static std::span<const Default> DefaultsBeforeHook();
    static std::span<const Default> DefaultsAfterHook();

    // The start-up reading of backlightType: 0 to 6, anything else gives 0.
    static std::int64_t DisplayTypeFromSetting(std::int64_t backlightType);

    struct DisplayKinds {
        bool oled = false;
        bool miniLED = false;
        bool highBrightness = false;
    };
    // The display-kind flags that follow from exactSensor. The utility's
    // hasHighBrightness is asked for only when exactSensor is 3.
    static DisplayKinds DisplayKindsFromSensor(std::int64_t exactSensor,
                                               const std::function<bool()>& utilityHasHighBrightness);

private:
    // The forced profile location belongs to current systems only; every system
    // this program runs on counts as current.
    static bool SystemIsCurrent() { return true; }
};
