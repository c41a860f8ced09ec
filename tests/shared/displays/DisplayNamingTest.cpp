#include "shared/displays/DisplayNaming.h"

#include "FakeDisplays.h"

#include <gtest/gtest.h>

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
