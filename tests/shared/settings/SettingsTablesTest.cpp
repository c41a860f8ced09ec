/*
 * Checks the keys and defaults that the two settings stores write to their files, and how stored
 * numbers are turned into display, sensor and table choices. A test puts a file in place or leaves
 * none, constructs a store, and reads the file back through FileEntries, so it sees what
 * construction alone has written. The expected lists are compared as wholes, which makes the order
 * of the keys part of what is checked.
 */
#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/XmlPreferences.h"

#include "tests/shared/settings/SettingsFixture.h"

#include <QDomDocument>

namespace {

class QuelloSettingsTablesTest : public SettingsFixture {
protected:
    // Turns each direct child of the root element into "tag=text" in document order; attributes
    // are left out. Unreadable XML, which includes a missing file because that reads as no bytes,
    // is recorded as a failure and gives an empty list.
    QStringList FileEntries(const QString& path) const
    {
        QDomDocument document;
        EXPECT_TRUE(document.setContent(ReadAll(path)));
        QStringList entries;
        for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            entries << e.tagName() + "=" + e.text();
        return entries;
    }
    QString AnalysisFile() const { return Folder("Veltrano", "Quello") + "/Preferences.xml"; }
    QString UtilityFile() const { return Folder("Veltrano", "QuelloUtility") + "/Preferences.xml"; }
};

const QStringList kAnalysisFile{
    "firstRun=True", "maxDeltaE=30", "startupCounter=0", "suctionCup=False", "followSteps=False",
    "showRGBSliders=False", "sensorPort=0", "sensorType=3", "ICC_FileVersion=0", "CAM_Mode=0",
    "profileLocation=1", "LCD_Native=False", "netbook_left=100", "netbook_top=100", "netbook_controls=False",
    "otherTarget=", "geekLuminance=False", "QU_Check=True", "QU_CheckAfter=XXXXXXXX", "shareInformation=True",
    "backlightType=2", "Dark_Mode=False", "Cont_Meas_Precal=True", "ossivarModalAnimationStyle=0",
    "brightnessTargetPosition=0", "precalTargetPosition=0", "ossivarDisableMainSlide=0", "hasHighBrightness=False",
    "exactSensor=0", "lutEnabled=0", "lutRes=1", "lutColorSpace=2", "lutUseCalibration=True", "lutUseLightness=True",
    "lutChromaPercent=10"};

// The lut keys here have the same defaults as in the analysis list, but lutEnabled is in that list
// alone. A default changed in one list may need the same change in the other.
const QStringList kUtilityFile{
    "RecalDays=30", "AmbientLevel=0", "ActivityIndicator=1", "StartupDialogs=Always", "DismissDialogs=30",
    "MeasureAmbient=10", "CheckCertification=1", "CheckRecalibration=1", "LoadLookUpTables=1", "CertifyVericor=7",
    "CertifyPlenova=180", "CalibrationOn=True", "NotificationsOnStartup=True", "AllowWhatsNewChecking=True",
    "WhatsNewVersionLastSeen=0.0", "WhatsNewVersionCurrent=0.0", "WhatsNewExpiration=0.0", "WhatsNewURL=",
    "WhatsNewReason=", "hasHighBrightness=False", "exactSensor=0", "lutRes=1", "lutColorSpace=2",
    "lutUseCalibration=True", "lutUseLightness=True", "lutChromaPercent=10"};

TEST_F(QuelloSettingsTablesTest, FreshStartWritesEveryKeyInOrder)
{
    // One file name is given with its extension and the other without; both stores must end up at
    // Preferences.xml in their own folder.
    XmlPreferences analysis("Veltrano", "Quello", "Preferences.xml");
    QCU_Prefs utility("Veltrano", QCU_Prefs::kApplicationFolder, "Preferences");
    EXPECT_EQ(FileEntries(AnalysisFile()), kAnalysisFile);
    EXPECT_EQ(FileEntries(UtilityFile()), kUtilityFile);
    EXPECT_TRUE(ReadAll(UtilityFile()).contains("App=\"TestWriter\""));
    EXPECT_TRUE(mMessages.empty());

    // What the shell reads at start-up from a fresh file.
    EXPECT_EQ(XmlPreferences::DisplayTypeFromSetting(analysis.GetValueInteger("backlightType")), 2);
    // A fresh exactSensor is 0, which needs no question about high brightness, so a null callback
    // is acceptable here.
    const auto kinds = XmlPreferences::DisplayKindsFromSensor(analysis.GetValueInteger("exactSensor"), nullptr);
    EXPECT_FALSE(kinds.oled || kinds.miniLED || kinds.highBrightness);
}

TEST_F(QuelloSettingsTablesTest, AnalysisProgramForcesTwoValuesAfterEveryRead)
{
    WriteAll(AnalysisFile(), "<Preferences><suctionCup>True</suctionCup><profileLocation>0</profileLocation>"
                             "<backlightType>7</backlightType><custom>kept</custom></Preferences>");
    XmlPreferences prefs("Veltrano", "Quello", "Preferences.xml");
    // Read straight after construction, so the two forced values must already be on disk and not
    // just corrected in memory.
    const QStringList entries = FileEntries(AnalysisFile());
    EXPECT_TRUE(entries.contains("suctionCup=False"));
    EXPECT_TRUE(entries.contains("profileLocation=1"));
    EXPECT_TRUE(entries.contains("backlightType=7")) << "the file keeps the value it held";
    // A key the table does not know survives the rewrite and comes after the known ones.
    EXPECT_EQ(entries.last(), "custom=kept");

    // Another writer puts the value back: every read corrects it again.
    WriteAll(AnalysisFile(), "<Preferences><suctionCup>True</suctionCup></Preferences>");
    EXPECT_EQ(prefs.GetValue("suctionCup"), "False");
    // The rewritten file has no backlightType. The reading comes out as type 0, not as the 2 that
    // a fresh file starts with.
    EXPECT_EQ(XmlPreferences::DisplayTypeFromSetting(prefs.GetValueInteger("backlightType")), 0);
}

TEST_F(QuelloSettingsTablesTest, DisplayTypeAndKindsFromTheirSettings)
{
    // The settings on either side of the range 0 to 6 fall back to 0: 6 stays 6, but 7 and -1 give
    // 0.
    const struct {
        std::int64_t setting, type;
    } types[] = {{-1, 0}, {0, 0}, {2, 2}, {6, 6}, {7, 0}};
    for (const auto& c : types)
        EXPECT_EQ(XmlPreferences::DisplayTypeFromSetting(c.setting), c.type) << c.setting;

    int asked = 0;
    const auto utilityHasHighBrightness = [&] {
        ++asked;
        return true;
    };
    // Only sensor 3 leaves high brightness to the callback, and asks once. Sensor 2 has it without
    // asking, sensor 1 lacks it without asking, and 0 and 4 set no kind at all.
    const struct {
        std::int64_t sensor;
        bool oled, miniLED, high;
        int asks;
    } kinds[] = {{1, true, true, false, 0}, {2, true, true, true, 0}, {3, true, true, true, 1}, {4, false, false, false, 0}, {0, false, false, false, 0}};
    for (const auto& c : kinds) {
        // The counter is shared by all cases through the lambda, so without this reset the one
        // question for sensor 3 would be counted again for sensor 4.
        asked = 0;
        const auto k = XmlPreferences::DisplayKindsFromSensor(c.sensor, utilityHasHighBrightness);
        EXPECT_EQ(k.oled, c.oled) << c.sensor;
        EXPECT_EQ(k.miniLED, c.miniLED) << c.sensor;
        EXPECT_EQ(k.highBrightness, c.high) << c.sensor;
        EXPECT_EQ(asked, c.asks) << c.sensor;
    }
}

TEST_F(QuelloSettingsTablesTest, UtilityFileGainsMissingKeysAndKeepsItsValues)
{
    WriteAll(UtilityFile(), "<Preferences App=\"QuelloUtility\"><RecalDays>14</RecalDays>"
                            "<hasHighBrightness>True</hasHighBrightness><exactSensor>7</exactSensor></Preferences>");
    QCU_Prefs prefs("Veltrano", QCU_Prefs::kApplicationFolder, "Preferences.xml");
    const QStringList entries = FileEntries(UtilityFile());
    // The file began with 3 of the 26 keys. An equal count means that the other 23 were added and
    // none of the three was written twice.
    EXPECT_EQ(entries.size(), kUtilityFile.size());
    EXPECT_EQ(entries.first(), "RecalDays=14");
    EXPECT_TRUE(entries.contains("MeasureAmbient=10"));
    EXPECT_TRUE(prefs.GetValueBoolean("hasHighBrightness"));
    // The stored 7 is read as -1, which marks an unknown model; 0 to 3 are read as themselves.
    EXPECT_EQ(QCU_Prefs::SensorModelFromSetting(prefs.GetValueInteger("exactSensor")), -1);
}

TEST_F(QuelloSettingsTablesTest, UtilityReadingsOfLutSettings)
{
    // Each step doubles the intervals between grid points: 16, 32 and 64 intervals need 17, 33 and
    // 65 points.
    EXPECT_EQ(QCU_Prefs::LutGridPoints(0), 17);
    EXPECT_EQ(QCU_Prefs::LutGridPoints(1), 33);
    EXPECT_EQ(QCU_Prefs::LutGridPoints(2), 65);
    // An unknown setting gives 33 points, the same as setting 1, which is the default in a fresh
    // file.
    EXPECT_EQ(QCU_Prefs::LutGridPoints(9), 33);
    EXPECT_EQ(QCU_Prefs::LutWorkingSpaceProfile(2), "Rec709-Rec1886.icc");
    EXPECT_EQ(QCU_Prefs::LutWorkingSpaceProfile(4), "SMPTE-C.icc");
    EXPECT_EQ(QCU_Prefs::LutWorkingSpaceProfile(7), "P3D65.icc");
    for (std::int64_t sensor : {0, 1, 2, 3})
        EXPECT_EQ(QCU_Prefs::SensorModelFromSetting(sensor), sensor);
}

} // namespace
