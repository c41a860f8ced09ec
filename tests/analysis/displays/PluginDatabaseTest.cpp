// The display database over the calibration plug-in's own display objects, loaded
// into a runtime as the program loads it, on the built-in virtual world.
#include "analysis/displays/DisplayInfoWriter.h"

#include "analysis/state/ProgramUtilities.h"
#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "shared/displays/PluginDisplayObject.h"
#include "shared/plugins/PluginLoader.h"
#include "tests/support/PrivateWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Keeps the private world's root folder together with the runtime the plug-in is loaded into.
struct Host {
    std::string root;
    qplugin::Runtime runtime;
};

// Made on first use and shared by the whole process. It is never deleted, so the runtime is not
// torn down during exit.
Host& host()
{
    static Host* h = [] {
        // The braces initialize in order, so the private world is entered before the runtime is
        // constructed.
        auto* result = new Host{testsupport::enterPrivateWorld("quello-plugin-db"), {}};
        const std::string folder = quello::pluginFolder();
        const auto loaded = result->runtime.load(folder + "/Curvant.so");
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda
        // has to return one.
        EXPECT_TRUE(loaded.ok) << loaded.error;
        return result;
    }();
    return *h;
}

// A new tracker of the active displays, as each start of the program makes one.
std::unique_ptr<DisplayInfo::PluginDisplayTracker> startTracker()
{
    // Only the tracker is new at each start; the runtime and the loaded plug-in are shared.
    auto& runtime = host().runtime;
    qplugin::ObjectRef tracker = runtime.create("CurvantTracker");
    std::vector<qplugin::Value> args{qplugin::Value::ofInteger(0)};
    runtime.callByName(tracker.get(), "Initialize", args);
    return std::make_unique<DisplayInfo::PluginDisplayTracker>(runtime, tracker);
}

TEST(DisplaysPluginDatabase, RecordsOfThePluginsDisplaysSurviveARestart)
{
    // Enters the private world first, so that the display services queried below are the virtual
    // ones.
    host();
    // Keeps the number texts compared below independent of the machine's locale.
    QLocale::setDefault(QLocale::c());
    const auto displays = qdisplay::DisplayServices::instance().activeDisplays();
    ASSERT_EQ(displays.size(), 2u);

    auto tracker = startTracker();
    DisplayInfo::WriteDatabase("Veltrano", "Quello", *tracker);
    DisplayInfo::DisplayObject* first = tracker->GetFirstGammaObject();
    ASSERT_TRUE(first);
    DisplayInfo::DisplayObject* second = tracker->GetNextGammaObject(first);
    ASSERT_TRUE(second);
    // Two displays are active, so asking for the one after the second ends the walk with null.
    EXPECT_FALSE(tracker->GetNextGammaObject(second));
    EXPECT_EQ(first->Property("mDI_Index"), 0);
    EXPECT_EQ(second->Property("mDI_Index"), 1);
    EXPECT_EQ(DisplayInfo::GetValue(*first, "UUID"), QString::fromStdString(displays[0].uuid));
    EXPECT_EQ(DisplayInfo::GetValue(*second, "ResolutionHorizontal"), "2560");
    EXPECT_EQ(DisplayInfo::GetValue(*second, "DesktopLocationLeft"), "1920");
    EXPECT_EQ(DisplayInfo::GetValue(*second, "ColorDepth"), "8");
    EXPECT_EQ(DisplayInfo::GetValue(*second, "DisplayName"), "QLO Quello W27-2");
    // 458F is QLO at five bits a letter, counting A as 1: 17 * 1024 + 12 * 32 + 15 = 17807.
    EXPECT_EQ(DisplayInfo::GetValue(*second, "VID"), "458F");
    EXPECT_NE(DisplayInfo::GetValue(*second, "ProfileName"), "unknown");
    EXPECT_EQ(first->GetMonitorType(), -1);

    // The user names the wide display; the next start finds its record again.
    DisplayInfo::SetValue(*second, "DisplayNameUser", "Proofing");
    // SetValue changes the record in memory; WriteRecord puts it on disk for the next start to
    // find.
    DisplayInfo::WriteRecord("Veltrano", "Quello", *second);
    auto restarted = startTracker();
    DisplayInfo::WriteDatabase("Veltrano", "Quello", *restarted);
    DisplayInfo::DisplayObject* wide = restarted->GetNextGammaObject(restarted->GetFirstGammaObject());
    ASSERT_TRUE(wide);
    // Still two: the restart matched the displays to their records and did not append new ones.
    EXPECT_EQ(DisplayInfo::numRecords, 2);
    EXPECT_EQ(DisplayInfo::GetValue(*wide, "DisplayNameUser"), "Proofing");
    EXPECT_EQ(DisplayInfo::GetValue(*wide, "UUID"), QString::fromStdString(displays[1].uuid));

    QString computer = Utils::GetComputerName();
    Utils::ValidateFileName(computer);
    const QString folder = QString::fromStdString(host().root) + "/config/Veltrano/Quello/" +
        DisplayInfo::DatabaseFolderName();
    // The listing is sorted by name and compared whole, so an extra file left by the restart would
    // fail here too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{computer + "_Quello V24-1_Information.xml", computer + "_Quello W27-2_Information.xml"}));
}

} // namespace
