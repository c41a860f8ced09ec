/*
 * Checks how the stored sensor model and the utility's high-brightness setting become App's
 * backlight flags, and how popup rows translate to firmware modes and back. The fixture writes
 * both settings, reopens the stores and passes the values to App::DeriveSensorOptions; the tests
 * then read the result from App's static fields, which each derivation sets anew.
 */
#include "ShellFixture.h"

#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/XmlPreferences.h"
#include "analysis/state/TextCatalogue.h"

#include <optional>

namespace {

class SensorOptionsTest : public ShellTest {
protected:
    // Stores the two settings (none: the key stays at its default) and derives the
    // options as the start-up does, from freshly opened stores.
    void derive(const std::optional<QString>& exactSensor, const std::optional<QString>& highBrightness)
    {
        const QString app = globals::GetApplicationNameForTarselPrefsFolder();
        {
            // The inner block destroys both writing stores before the same ones are opened again,
            // so the values read below come from storage and not from these objects.
            XmlPreferences own(globals::kCompanyName, app, CONSTs::IDS_PrefsFileName());
            own.SetValue("exactSensor", exactSensor.value_or("0"), true);
            QCU_Prefs utility(App::kCompanyName(), "QuelloUtility", CONSTs::IDS_PrefsFileName());
            utility.SetValue("hasHighBrightness", highBrightness.value_or("False"), true);
        }
        XmlPreferences own(globals::kCompanyName, app, CONSTs::IDS_PrefsFileName());
        QCU_Prefs utility(App::kCompanyName(), "QuelloUtility", CONSTs::IDS_PrefsFileName());
        // The second setting goes in as a callable, so it is looked up only if the derivation asks
        // for it.
        App::DeriveSensorOptions(own.GetValueInteger("exactSensor"),
                                 [&] { return utility.GetValueBoolean("hasHighBrightness"); });
    }
};

TEST_F(SensorOptionsTest, ExactSensorSettingDecidesTheBacklightFlags)
{
    struct Case {
        std::optional<QString> exactSensor;
        std::optional<QString> highBrightness;
        std::int64_t model;
        bool oled;
        bool miniLed;
        bool high;
    };
    // Model 2 has high brightness even when the utility says "False"; model 3 follows the utility,
    // where "TRUE" and "true" count but "yes" does not. Model 4 is kept as 4 with all flags off,
    // and an empty or non-numeric text reads as model 0.
    const Case cases[] = {
        {"1", "True", 1, true, true, false},
        {"2", "False", 2, true, true, true},
        {"2", std::nullopt, 2, true, true, true},
        {"3", "TRUE", 3, true, true, true},
        {"3", "true", 3, true, true, true},
        {"3", "yes", 3, true, true, false},
        {"3", std::nullopt, 3, true, true, false},
        {"0", "True", 0, false, false, false},
        {"4", "True", 4, false, false, false},
        {"", "True", 0, false, false, false},
        {"sensor", "True", 0, false, false, false},
    };
    for (const Case& c : cases) {
        derive(c.exactSensor, c.highBrightness);
        const std::string label =
            c.exactSensor.value_or("-").toStdString() + "/" + c.highBrightness.value_or("-").toStdString();
        EXPECT_EQ(App::m_exactSensor, c.model) << label;
        EXPECT_EQ(App::fHasOLEDDisplayType, c.oled) << label;
        EXPECT_EQ(App::fHasMiniLEDDisplayType, c.miniLed) << label;
        EXPECT_EQ(App::fHasHighBrightnessDisplayType, c.high) << label;
        EXPECT_EQ(App::HasHighBrightness(), c.high) << label;
    }
}

TEST_F(SensorOptionsTest, UtilitySettingIsAskedOnlyForModelThree)
{
    int asked = 0;
    auto probe = [&] {
        ++asked;
        return true;
    };
    // The probe would answer true, but for these models it must not even be called.
    for (std::int64_t model : {0, 1, 2, 4})
        App::DeriveSensorOptions(model, probe);
    EXPECT_EQ(asked, 0);
    App::DeriveSensorOptions(3, probe);
    EXPECT_EQ(asked, 1);
}

TEST_F(SensorOptionsTest, BacklightRowsAndModesMapBothWays)
{
    // The index is the popup row and the value its mode: row 0 is mode 2, row 2 is mode 0. Mode 4
    // has no row, so row 4 is mode 5.
    const std::int64_t modes[] = {2, 1, 0, 3, 5, 6};
    for (std::int64_t row = 0; row < 6; ++row) {
        EXPECT_EQ(App::IndexBacklightPopupToFirmware(row), modes[row]) << row;
        EXPECT_EQ(App::IndexFirmwareToBacklightPopup(modes[row]), row) << row;
    }
    // No row selected, or rows and modes outside the table: the first row, mode 2's row.
    for (std::int64_t row : {-1, 6, 100})
        EXPECT_EQ(App::IndexBacklightPopupToFirmware(row), 0) << row;
    // The 0 expected here is a row, not a mode. Mode 7 thus becomes row 0, and row 0 turns back
    // into mode 2, as the next check shows.
    for (std::int64_t mode : {-1, 4, 7, 1000})
        EXPECT_EQ(App::IndexFirmwareToBacklightPopup(mode), 0) << mode;
    EXPECT_EQ(App::IndexBacklightPopupToFirmware(App::IndexFirmwareToBacklightPopup(7)), 2);
    EXPECT_FALSE(App::IsBigSurOrLaterOnIntel());
    EXPECT_TRUE(App::UseMeasurementAutoscaling());
}

} // namespace
