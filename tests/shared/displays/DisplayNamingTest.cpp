#include "shared/displays/DisplayNaming.h"

#include "FakeDisplays.h"

#include "platform/display/DisplayServices.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/displays/DisplayPlatform.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

#include <optional>

namespace {

using displays_test::FakePlatform;

class DisplaysNaming : public ::testing::Test {
protected:
    void SetUp() override { mScope = std::make_unique<quello::ScopedDisplayPlatform>(&platform); }
    void TearDown() override { mScope.reset(); }

    // A display whose product-name dictionary lacks "en_US" and whose screen has the given name.
    void addUnnamed(std::uint32_t id, const QString& screenName, bool withDictionary = true)
    {
        quello::ActiveDisplay display;
        display.handle = id;
        if (withDictionary)
            display.productNames = std::map<QString, QString>{{QStringLiteral("de_DE"), QStringLiteral("Anzeige")}};
        platform.displays->push_back(display);
        platform.screenList->push_back(quello::Screen{screenName, id});
    }

    QString name(std::uint32_t id)
    {
        bool flag = true;
        const QString result = DeviceSupport::GetMonitorNameNEW(id, flag);
        EXPECT_FALSE(flag);
        return result;
    }

    FakePlatform platform;

private:
    std::unique_ptr<quello::ScopedDisplayPlatform> mScope;
};

TEST_F(DisplaysNaming, NumbersTheProductNameByPosition)
{
    platform.add(7, QStringLiteral("First"));
    platform.add(9, QStringLiteral("P"));
    EXPECT_EQ(name(9), "P-2");
    EXPECT_EQ(name(7), "First-1");
    EXPECT_EQ(name(8), "UNKNOWN-X");
}

TEST_F(DisplaysNaming, BuiltInDisplayIsNamedAfterTheComputer)
{
    platform.add(1, QStringLiteral("External"));
    addUnnamed(2, QStringLiteral("Built-in Retina Display"));
    platform.model = QStringLiteral("iMac21,1");
    EXPECT_EQ(name(2), "iMac-2");
    platform.model = QStringLiteral("MacBookPro18,3");
    EXPECT_EQ(name(2), "Color LCD-2");
}

TEST_F(DisplaysNaming, UnknownProductNamesFallBackToTheScreenName)
{
    addUnnamed(1, QString());                          // no "en_US" name, no screen name
    addUnnamed(2, QString(), /*withDictionary=*/false); // no name dictionary at all
    platform.add(3, QStringLiteral("unknown panel"));
    platform.add(4, QStringLiteral("Unknown panel"));
    (*platform.screenList)[3].localizedName = QStringLiteral("Screen S");
    (*platform.screenList)[2].localizedName.clear();
    EXPECT_EQ(name(1), "UNKNOWN-1");
    EXPECT_EQ(name(2), "UNKNOWN-X-2");
    EXPECT_EQ(name(3), "unknown panel-3");
    EXPECT_EQ(name(4), "Screen S-4");
}

TEST_F(DisplaysNaming, ScreenIsFoundByItsDisplayNumber)
{
    // Mirroring leaves fewer screens than displays; the number still pairs them.
    addUnnamed(1, QString());
    addUnnamed(2, QString());
    platform.screenList = std::vector<quello::Screen>{{QStringLiteral("Second"), 2u}};
    EXPECT_EQ(name(2), "Second-2");
    EXPECT_EQ(name(1), "UNKNOWN-1");
}

TEST_F(DisplaysNaming, NoDisplayListGivesUnknown)
{
    platform.displays.reset();
    EXPECT_EQ(name(1), "UNKNOWN-X");
    QString make = "x", model = "y";
    EXPECT_EQ(App::GetMonitorMakeModelUsingBetterDisplayID(1, make, model), -1);
    EXPECT_TRUE(make.isEmpty() && model.isEmpty());
}

TEST_F(DisplaysNaming, MakeAndModelComeFromVendorAndScreen)
{
    platform.add(5, QStringLiteral("ignored"), 0x10AC);
    (*platform.screenList)[0].localizedName = QStringLiteral("S");
    platform.add(6, QStringLiteral("Other"), (17 << 10) | (12 << 5) | 15);
    QString make, model;
    EXPECT_EQ(App::GetMonitorMakeModelUsingBetterDisplayID(5, make, model), 0);
    EXPECT_EQ(make, "Dell");
    EXPECT_EQ(model, "S");
    EXPECT_EQ(App::GetMonitorMakeModelUsingBetterDisplayID(6, make, model), 0);
    EXPECT_EQ(make, "QLO");

    EXPECT_EQ(App::GetMonitorMakeModelUsingBetterDisplayID(99, make, model), -1);
    EXPECT_TRUE(make.isEmpty() && model.isEmpty());

    // A display that no screen shows on has no make and model.
    platform.screenList->clear();
    EXPECT_EQ(App::GetMonitorMakeModelUsingBetterDisplayID(5, make, model), -1);
    EXPECT_TRUE(make.isEmpty());
}

TEST_F(DisplaysNaming, FinalEnglishNameRenamesOnlyTheWholeBuiltInName)
{
    struct Case {
        const char* macModel;
        const char* in;
        const char* out;
    } cases[] = {
        {"MacBookPro18,3", "built-in retina display", "Built-in Display"},
        {"iMac21,1", "Built-in Retina Display", "iMac"},
        {"MacBookPro18,3", "Built-in Liquid Retina XDR Display", "Built-in Liquid Retina XDR Display"},
        {"MacBookPro18,3", "Built-in Retina Display-1", "Built-in Retina Display-1"},
        {"iMac21,1", "", ""},
    };
    for (const Case& c : cases) {
        platform.model = QString::fromLatin1(c.macModel);
        QString name = QString::fromLatin1(c.in);
        App::GetFinalEnglishMacDisplayName(name);
        EXPECT_EQ(name, QString::fromLatin1(c.out)) << c.in;
    }
}

TEST_F(DisplaysNaming, GenericPlugAndPlayNames)
{
    for (const char* generic : {"Generic PnP", "generic pnp monitor-2", "PLUG AND PLAY MONITOR", "My Default Monitor"})
        EXPECT_TRUE(App::DisplayNameHasGenericPNP(QString::fromLatin1(generic))) << generic;
    for (const char* specific : {"Color LCD", "", "Generic", "Plug and Play"})
        EXPECT_FALSE(App::DisplayNameHasGenericPNP(QString::fromLatin1(specific))) << specific;
}

} // namespace

namespace {

// The system lists the main display first; the suite numbers displays by their
// place, so a display keeps its number when another one becomes the main display.
TEST(DisplaysNamingOrder, NumbersFollowThePlaceNotTheMainDisplay)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    std::unique_ptr<qdisplay::DisplayServices> services =
        qdisplay::DisplayServices::createVirtual("", state.path().toStdString());
    ASSERT_TRUE(services);
    std::unique_ptr<quello::DisplayPlatform> platform = quello::DisplayPlatform::over(*services);
    quello::ScopedDisplayPlatform scope(platform.get());
    const std::vector<qdisplay::DisplayInfo> before = services->activeDisplays();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_LT(before[0].bounds.x, before[1].bounds.x) << "the default world's main display is the left one";
    const std::uint32_t left = before[0].id, right = before[1].id;
    const QString leftName = DeviceSupport::GetMonitorNameNEW(left);
    const QString rightName = DeviceSupport::GetMonitorNameNEW(right);
    EXPECT_TRUE(leftName.endsWith("-1")) << leftName.toStdString();
    EXPECT_TRUE(rightName.endsWith("-2")) << rightName.toStdString();

    // The left display unplugged and plugged in again: the system now lists the
    // right one first, as its main display.
    qdisplay::VirtualWorld* world = services->virtualWorld();
    ASSERT_TRUE(world);
    const qdisplay::VirtualDisplaySpec leftSpec = world->displaySpecs().front();
    ASSERT_TRUE(world->removeDisplay(left));
    ASSERT_TRUE(world->addDisplay(leftSpec));
    const std::vector<qdisplay::DisplayInfo> after = services->activeDisplays();
    ASSERT_EQ(after.size(), 2u);
    ASSERT_EQ(after.front().id, right) << "the right display is now the main one";
    EXPECT_EQ(DeviceSupport::GetMonitorNameNEW(left), leftName);
    EXPECT_EQ(DeviceSupport::GetMonitorNameNEW(right), rightName);
    EXPECT_EQ(DisplayInfo::ComposedDisplayName(right), DisplayInfo::ShownDisplayName(right, QString(), std::nullopt));
}

// The name both programs show: the one the user kept for the display, else the
// display's composed name now, or for a display that names itself nowhere its
// connector, as the messages name it (its composed name, "UNKNOWN-X-n", stays the
// one records are kept under). Only a name the program wrote is the program's to
// replace: the mark it keeps tells, and where a record has no mark (an earlier
// version's) only the composed name itself is taken for the program's. A name the
// user typed that looks like an automatic one stays the user's.
TEST_F(DisplaysNaming, TheShownNameIsTheUsersOrTheDisplaysNameNow)
{
    platform.add(7, QStringLiteral("Studio 27"));
    platform.add(9, QStringLiteral("Studio 27"));
    addUnnamed(11, QString(), /*withDictionary=*/false);
    addUnnamed(13, QString(), /*withDictionary=*/false);
    platform.add(15, QStringLiteral("Office 24"));
    (*platform.displays)[3].connector = QStringLiteral("XWAYLAND1");
    (*platform.displays)[4].connector = QStringLiteral("DP-2");
    const QString second = DisplayInfo::ComposedDisplayName(9);
    ASSERT_TRUE(second.endsWith("Studio 27-2")) << second.toStdString();
    const QString unnamed = DisplayInfo::ComposedDisplayName(11);
    ASSERT_TRUE(unnamed.endsWith("UNKNOWN-X-3")) << unnamed.toStdString();
    const QString connected = DisplayInfo::ComposedDisplayName(13);
    ASSERT_TRUE(connected.endsWith("UNKNOWN-X-4")) << connected.toStdString();
    EXPECT_EQ(DeviceSupport::NamelessDisplayConnector(13), "XWAYLAND1");
    EXPECT_EQ(DeviceSupport::NamelessDisplayConnector(15), "") << "a display with a name of its own";
    EXPECT_EQ(DeviceSupport::NamelessDisplayConnector(11), "") << "a display without a connector";
    const QString office = DisplayInfo::ComposedDisplayName(15);
    const std::optional<QString> unmarked;
    // The program wrote another name, which the user then replaced.
    const std::optional<QString> users = QStringLiteral("Studio 27-2");
    struct Case {
        std::uint32_t id;
        const char* kept;
        std::optional<QString> written;
        QString shown;
    };
    const Case cases[] = {
        {9, "Left Studio", unmarked, "Left Studio"},
        {11, "Left Studio", users, "Left Studio"},
        {9, "", unmarked, second},
        {9, "", users, second},
        {9, "DisplayInfo.GetValue", unmarked, second}, // no record
        {9, "Studio 27-2", unmarked, second},
        {9, "studio 27-2", unmarked, second},
        // The program wrote it when the display was the first one.
        {9, "Studio 27-1", QStringLiteral("Studio 27-1"), second},
        // Typed by the user, however automatic it looks.
        {9, "Studio 27-1", unmarked, "Studio 27-1"},
        {9, "Studio 27-1", users, "Studio 27-1"},
        {9, "Studio 27", QStringLiteral("Studio 27-2"), "Studio 27"},
        {9, "studio 27", unmarked, "studio 27"},
        {11, "UNKNOWN-X-1", unmarked, "UNKNOWN-X-1"},
        {11, "UNKNOWN-X-1", QStringLiteral("UNKNOWN-X-1"), unnamed},
        // Named by its connector wherever the program's name stands.
        {13, "", unmarked, "XWAYLAND1"},
        {13, "UNKNOWN-X-4", unmarked, "XWAYLAND1"},
        {13, "UNKNOWN-X-2", QStringLiteral("UNKNOWN-X-2"), "XWAYLAND1"},
        {13, "Left Studio", users, "Left Studio"},
        {13, "UNKNOWN-X-2", unmarked, "UNKNOWN-X-2"},
        {15, "", unmarked, office},
        {11, "Unknown displayNameUser (-1)", users, "Unknown displayNameUser (-1)"},
        {9, "Studio 27 left", QStringLiteral("Studio 27-2"), "Studio 27 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayInfo::ShownDisplayName(c.id, QString::fromLatin1(c.kept), c.written), c.shown)
            << c.id << " " << c.kept << " written " << (c.written ? c.written->toStdString() : "(no mark)");
}

} // namespace
