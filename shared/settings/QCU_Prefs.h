#pragma once
// The utility's settings, <company>/QuelloUtility/Preferences.xml. Both programs
// open a store on this file; the display-analysis program only reads it.

#include "shared/settings/Preferences.h"

#include <cstdint>
#include <span>

class QCU_Prefs : public Preferences {
public:
    struct Default {
        const char* key;
        const char* text;
    };

    // The utility's own folder name inside the company folder.
    static constexpr const char* kApplicationFolder = "QuelloUtility";

    // Whose file it is: the utility mends a broken file (a copy kept aside, its
    // settings written anew); the display-analysis program, a reader, leaves it
    // for the utility and only says what it found.
    enum class Role { Owner, Reader };
    QCU_Prefs(const QString& company, const QString& application, const QString& fileName, Role role = Role::Owner);

    void SetDefaultValues() override;

    // The defaults in the order they are set.
    static std::span<const Default> Defaults();

    // Readings of single settings that both programs share.
    // exactSensor at the utility's start-up: 0 to 3, anything else gives -1.
    static std::int64_t SensorModelFromSetting(std::int64_t exactSensor);
    // lutRes: grid points per axis of the 3D-LUT export.
    static int LutGridPoints(std::int64_t lutRes);
    // lutColorSpace: the working-space profile the 3D-LUT export targets.
    static QString LutWorkingSpaceProfile(std::int64_t lutColorSpace);
};
