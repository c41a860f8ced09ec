// Publishing the displays' profiles through the profile services, on the virtual
// world's back end (a record beside the world's state), and taking over a profile
// the user chose in the desktop's colour settings. The X atoms and colord are tried
// on real servers by the utility's program tests.

#include "platform/profile/ProfilePublishing.h"
#include "platform/profile/ProfileServices.h"

#include "platform/profile/IccContainer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace qprofile;
using qdisplay::GammaTable;

namespace {

GammaTable Scaled(int numerator)
{
    GammaTable t = GammaTable::identity();
    for (auto* channel : {&t.red, &t.green, &t.blue})
        for (auto& v : *channel)
            v = uint16_t(v * numerator / 8);
    return t;
}

class ProfilePublishing : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::unique_ptr<qdisplay::DisplayServices> displays = MakeDisplays();
    std::string record = virtualPublishedPath(displays->virtualWorld()->stateFilePath());
    std::unique_ptr<ProfileServices> services = MakeServices();
    qdisplay::DisplayInfo main = displays->activeDisplays().at(0);
    qdisplay::DisplayInfo wide = displays->activeDisplays().at(1);
    std::string calA = WriteProfile("CalA.icc", Scaled(7));
    std::string calB = WriteProfile("CalB.icc", Scaled(6));
    std::string calC = WriteProfile("CalC.icc", Scaled(5));

    std::unique_ptr<qdisplay::DisplayServices> MakeDisplays()
    {
        QDir(dir.path()).mkpath("state");
        return qdisplay::DisplayServices::createVirtual("", root + "/state");
    }

    std::unique_ptr<ProfileServices> MakeServices()
    {
        auto made = std::make_unique<ProfileServices>(*displays, root + "/config/quello/display-profiles.json");
        made->setPublisher(createProfilePublisher(*displays));
        return made;
    }

    std::string WriteProfile(const std::string& name, const GammaTable& curves)
    {
        IccContainer c;
        c.header().version = 0x02400000;
        c.header().deviceClass = sig("mntr");
        c.header().colorSpace = sig("RGB ");
        c.header().pcs = sig("XYZ ");
        c.setTag(sig("vcgt"), encodeVcgt(curves));
        const std::string path = root + "/" + name;
        EXPECT_TRUE(c.save(path));
        return path;
    }

    // What the desktop's colour settings do when the user picks a profile there.
    void ChooseInTheDesktop(const std::string& uuid, const std::string& path)
    {
        QFile file(QString::fromStdString(record));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject colord = json.value("colord").toObject();
        colord.insert(QString::fromStdString(uuid), QString::fromStdString(path));
        json.insert("colord", colord);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(json).toJson());
    }
};

} // namespace

// Every change publishes all displays at once, in the world's order: a display
// without a chosen profile (only its default) publishes none, and forgetting a
// display's profile takes it away.
TEST_F(ProfilePublishing, EveryChangePublishesEachDisplaysChosenProfile)
{
    ASSERT_EQ(services->setDisplayProfile(wide.uuid, calB), kProfileSuccess);
    VirtualPublished published = readVirtualPublished(record);
    EXPECT_EQ(published.xAtoms, (std::vector<std::string>{"", calB}));
    EXPECT_EQ(published.colord, (std::map<std::string, std::string>{{wide.uuid, calB}}));

    ASSERT_EQ(services->setDisplayProfile(main.uuid, calA), kProfileSuccess);
    published = readVirtualPublished(record);
    EXPECT_EQ(published.xAtoms, (std::vector<std::string>{calA, calB}));
    EXPECT_EQ(published.colord, (std::map<std::string, std::string>{{main.uuid, calA}, {wide.uuid, calB}}));

    ASSERT_TRUE(services->clearDisplayProfile(wide.uuid));
    EXPECT_EQ(readVirtualPublished(record).xAtoms, (std::vector<std::string>{calA, ""}));
}

// Whose choice counts when the desktop's default differs from the utility's: the
// user's latest one.
TEST_F(ProfilePublishing, TheLatestChoiceOfEitherSideIsTheDisplaysProfile)
{
    struct Case {
        const char* what;
        bool utilityChoseFirst;  // the utility chose calA (and handed it over) before
        bool desktopChoseAfter;  // the user then chose calC in the desktop
        bool setAsAfter;         // and then calB in the utility
        const std::string* expected;
    };
    const Case cases[] = {
        {"a choice in the desktop after the utility's is taken over", true, true, false, &calC},
        {"a Set As after the desktop's choice replaces it there too", true, true, true, &calB},
        {"a display without a profile of the utility's takes the desktop's", false, true, false, &calC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QString::fromStdString(record));
        services = MakeServices();
        ASSERT_TRUE(services->clearDisplayProfile(main.uuid));
        if (c.utilityChoseFirst) {
            ASSERT_EQ(services->setDisplayProfile(main.uuid, calA), kProfileSuccess);
        }
        if (c.desktopChoseAfter)
            ChooseInTheDesktop(main.uuid, calC);
        if (c.setAsAfter) {
            ASSERT_EQ(services->setDisplayProfile(main.uuid, calB), kProfileSuccess);
        }
        (void)services->adoptDesktopChoices();

        EXPECT_EQ(services->currentProfilePath(main.uuid), *c.expected);
        EXPECT_EQ(readVirtualPublished(record).colord[main.uuid], *c.expected);
        EXPECT_EQ(readVirtualPublished(record).xAtoms.at(0), *c.expected);
        const std::optional<GammaTable> loaded = displays->gammaTable(main.id);
        ASSERT_TRUE(loaded);
        const GammaTable want = *c.expected == calA ? Scaled(7) : *c.expected == calB ? Scaled(6) : Scaled(5);
        EXPECT_LE(std::abs(int(loaded->red[200]) - int(want.red[200])), 2) << "the curves are another profile's";
        // Taken over once, it stays: nothing more to take over.
        EXPECT_TRUE(services->adoptDesktopChoices().empty());
    }
}

// Before any hand-over the utility's own choice stands: a profile the desktop held
// before the utility ever ran does not replace it.
TEST_F(ProfilePublishing, TheUtilitysChoiceStandsBeforeAnyHandOver)
{
    // The desktop's default, from before the utility ever published.
    QDir().mkpath(QString::fromStdString(root + "/state"));
    QFile file(QString::fromStdString(record));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"colord", QJsonObject{{QString::fromStdString(main.uuid),
                                                                  QString::fromStdString(calC)}}}})
                   .toJson());
    file.close();
    // The utility's choice, stored without publishing (another program's services).
    ProfileServices quiet(*displays, root + "/config/quello/display-profiles.json");
    ASSERT_EQ(quiet.setDisplayProfile(main.uuid, calA), kProfileSuccess);

    EXPECT_TRUE(services->adoptDesktopChoices().empty());
    services->publishProfiles();
    EXPECT_EQ(services->currentProfilePath(main.uuid), calA);
    EXPECT_EQ(readVirtualPublished(record).colord[main.uuid], calA);
}

// A choice in the desktop the utility cannot or need not take over: a file it
// cannot read as a profile is said (with the reason) and answered with the
// display's own profile, which goes back to the desktop, once; the same profile
// under another file (a byte copy) changes nothing.
TEST_F(ProfilePublishing, AChoiceInTheDesktopThatCannotBeTakenOverIsSaidAndSettled)
{
    const std::string copy = root + "/copy/CalA.icc";
    QDir().mkpath(QString::fromStdString(root + "/copy"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(calA), QString::fromStdString(copy)));
    const std::string text = root + "/notes.icc";
    {
        QFile f(QString::fromStdString(text));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a profile at all\n");
    }
    const struct {
        const char* what;
        std::string desktops;
        const char* reason; // "" where nothing is refused
        std::string colordAfter;
    } cases[] = {
        {"a file that is gone", root + "/gone.icc", "gone.icc", calA},
        {"a file that is no profile", text, "no ICC profile", calA},
        {"a copy of the utility's profile", copy, "", copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QString::fromStdString(record));
        services = MakeServices();
        ASSERT_EQ(services->setDisplayProfile(main.uuid, calB), kProfileSuccess);
        ASSERT_EQ(services->setDisplayProfile(main.uuid, calA), kProfileSuccess);
        ChooseInTheDesktop(main.uuid, c.desktops);

        std::vector<ProfileServices::RefusedChoice> refused;
        EXPECT_TRUE(services->adoptDesktopChoices(&refused).empty());
        if (*c.reason) {
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0].displayUuid, main.uuid);
            EXPECT_EQ(refused[0].profilePath, c.desktops);
            EXPECT_NE(refused[0].reason.find(c.reason), std::string::npos) << refused[0].reason;
        } else {
            EXPECT_TRUE(refused.empty());
        }
        EXPECT_EQ(services->chosenProfilePath(main.uuid), calA);
        EXPECT_EQ(readVirtualPublished(record).colord[main.uuid], c.colordAfter);
        // Said once: the choice counts as answered.
        refused.clear();
        EXPECT_TRUE(services->adoptDesktopChoices(&refused).empty());
        EXPECT_TRUE(refused.empty());
    }
}
