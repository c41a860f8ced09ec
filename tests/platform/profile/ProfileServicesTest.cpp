#include "platform/profile/ProfileServices.h"

#include "platform/profile/IccContainer.h"
#include "tests/support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <lcms2.h>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

using namespace qprofile;
using qdisplay::GammaTable;

namespace {

class PlatformProfileServices : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::unique_ptr<qdisplay::DisplayServices> displays = makeDisplays();
    ProfileServices services{*displays, root + "/config/quello/display-profiles.json"};
    qdisplay::DisplayInfo main = displays->activeDisplays().at(0);
    qdisplay::DisplayInfo wide = displays->activeDisplays().at(1);

    std::unique_ptr<qdisplay::DisplayServices> makeDisplays()
    {
        QDir(dir.path()).mkpath("state");
        return qdisplay::DisplayServices::createVirtual("", root + "/state");
    }

    // A profile file with an optional 'vcgt'.
    std::string writeProfile(const std::string& name, const GammaTable* curves)
    {
        IccContainer c;
        c.header().version = 0x02400000;
        c.header().deviceClass = sig("mntr");
        c.header().colorSpace = sig("RGB ");
        c.header().pcs = sig("XYZ ");
        if (curves)
            c.setTag(sig("vcgt"), encodeVcgt(*curves));
        const std::string path = root + "/" + name;
        EXPECT_TRUE(c.save(path));
        return path;
    }
};

GammaTable darkening()
{
    GammaTable t = GammaTable::identity();
    for (auto* ch : {&t.red, &t.green, &t.blue})
        for (auto& v : *ch)
            v = uint16_t(v * 3 / 4);
    return t;
}

} // namespace

TEST_F(PlatformProfileServices, DefaultProfileComesFromThePanel)
{
    const std::string path = services.currentProfilePath(main.uuid);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, root + "/state/" + main.uuid + "-default.icc");
    EXPECT_TRUE(isReadableProfile(path));
    EXPECT_NE(services.currentProfilePath(wide.uuid), path);

    // Full RGB white maps to the D50 white of the connection space: the colorants
    // were adapted, and they add up.
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(profile, nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM toXyz = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(toXyz, nullptr);
    const double rgb[3] = {1, 1, 1};
    cmsCIEXYZ out{};
    cmsDoTransform(toXyz, rgb, &out, 1);
    EXPECT_NEAR(out.X, 0.9642, 2e-3);
    EXPECT_NEAR(out.Y, 1.0, 2e-3);
    EXPECT_NEAR(out.Z, 0.8249, 2e-3);
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    ASSERT_NE(red, nullptr);
    EXPECT_GT(red->X, red->Z * 5);
    cmsDeleteTransform(toXyz);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);

    EXPECT_EQ(services.associatedProfiles(main.uuid), std::vector<std::string>{path});
    EXPECT_EQ(services.currentProfilePath("00000000-0000-0000-0000-000000000000"), "");
}

TEST_F(PlatformProfileServices, SettingAProfileLoadsItsCurvesAndIsRemembered)
{
    const GammaTable curves = darkening();
    const std::string calibrated = writeProfile("calibrated.icc", &curves);
    const std::string plain = writeProfile("plain.icm", nullptr);

    ASSERT_EQ(services.setDisplayProfile(wide.uuid, calibrated), kProfileSuccess);
    EXPECT_EQ(services.currentProfilePath(wide.uuid), calibrated);
    const auto loaded = displays->gammaTable(wide.id);
    for (std::size_t i = 0; i < 256; i += 5)
        EXPECT_NEAR(loaded->green[i], curves.green[i], 1) << i; // through the 1024-entry ramp
    EXPECT_EQ(displays->gammaTable(main.id), GammaTable::identity()); // the other display is untouched

    // A profile without curves loads the identity.
    ASSERT_EQ(services.setDisplayProfile(wide.uuid, plain), kProfileSuccess);
    EXPECT_EQ(displays->gammaTable(wide.id), GammaTable::identity());

    // Associations survive the services object; newest first.
    ProfileServices again(*displays, services.storePath());
    EXPECT_EQ(again.currentProfilePath(wide.uuid), plain);
    EXPECT_EQ(again.associatedProfiles(wide.uuid), (std::vector<std::string>{plain, calibrated}));

    // A deleted profile drops out; with none left the default answers.
    QFile::remove(QString::fromStdString(plain));
    EXPECT_EQ(again.currentProfilePath(wide.uuid), calibrated);
    QFile::remove(QString::fromStdString(calibrated));
    EXPECT_EQ(again.currentProfilePath(wide.uuid), again.defaultProfilePath(wide.uuid));
}

TEST_F(PlatformProfileServices, RefusedProfilesChangeNothing)
{
    const GammaTable curves = darkening();
    const std::string good = writeProfile("good.icc", &curves);
    ASSERT_EQ(services.setDisplayProfile(main.uuid, good), kProfileSuccess);
    const auto before = displays->gammaTable(main.id);

    QFile junk(dir.filePath("junk.icc"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no profile");
    junk.close();
    struct Case {
        std::string uuid, path;
        int status;
    };
    const Case cases[] = {
        {main.uuid, junk.fileName().toStdString(), kProfileUnreadable},
        {main.uuid, root + "/missing.icc", kProfileUnreadable},
        {main.uuid, root, kProfileUnreadable},
        {main.uuid, "", kProfileUnreadable},
        {"not-a-display", good, kProfileNoSuchDisplay},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services.setDisplayProfile(c.uuid, c.path), c.status) << c.path;
    EXPECT_EQ(displays->gammaTable(main.id), before);
    EXPECT_EQ(services.currentProfilePath(main.uuid), good);
    EXPECT_EQ(services.associatedProfiles("not-a-display"), std::vector<std::string>{});
}

TEST_F(PlatformProfileServices, ReassigningTheDefaultOnlyReloadsCurves)
{
    ASSERT_EQ(displays->setGammaTable(main.id, darkening()), qdisplay::kDisplaySuccess);
    const std::string def = services.currentProfilePath(main.uuid);
    ASSERT_EQ(services.setDisplayProfile(main.uuid, def), kProfileSuccess);
    EXPECT_EQ(displays->gammaTable(main.id), GammaTable::identity());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(services.storePath())));
}

namespace {

std::string readBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(unreadable)");
}

bool near(const std::optional<GammaTable>& loaded, const GammaTable& curves)
{
    if (!loaded)
        return false;
    for (std::size_t i = 0; i < 256; ++i)
        if (std::abs(int(loaded->red[i]) - int(curves.red[i])) > 1 ||
            std::abs(int(loaded->green[i]) - int(curves.green[i])) > 1 ||
            std::abs(int(loaded->blue[i]) - int(curves.blue[i])) > 1)
            return false;
    return true;
}

} // namespace

// A store that this user cannot write, in the ways a machine offers it: a lock file
// that a run under another account left behind, the store's folder made read-only,
// its disk full. The curve reload of the current profile writes nothing and loads
// the curves; a new profile's curves are loaded too, and where its association
// cannot be written the profile is the display's for this process and the caller
// learns which file and why.
TEST_F(PlatformProfileServices, AStoreThatCannotBeWrittenKeepsNoCurvesFromTheDisplay)
{
    const GammaTable firstCurves = darkening();
    GammaTable secondCurves = GammaTable::identity();
    for (auto& v : secondCurves.blue)
        v = uint16_t(v / 2);
    const std::string first = writeProfile("first.icc", &firstCurves);
    const std::string second = writeProfile("second.icc", &secondCurves);

    struct Case {
        const char* name;
        // Spoils the folder of an existing store; "" when done, else why it cannot be.
        std::function<QString(const QString& folder, std::unique_ptr<testsupport::SmallDisk>& disk)> spoil;
        int newProfileStatus;
        const char* reason; // in the report of the write that failed
    };
    const Case cases[] = {
        {"a lock file of another account",
         [](const QString& folder, auto&) {
             return testsupport::MakeOthersFile(folder + "/display-profiles.json.lock") ? QString()
                                                                                     : QString("no file of another account");
         },
         kProfileSuccess, ""},
        {"a read-only folder",
         [](const QString& folder, auto&) {
             return ::chmod(folder.toLocal8Bit().constData(), 0555) == 0 ? QString() : QString("no chmod");
         },
         kProfileNotStored, "Permission denied"},
        {"a full disk",
         [](const QString&, std::unique_ptr<testsupport::SmallDisk>& disk) {
             return !disk->mounted() ? disk->why() : disk->fill() ? QString() : QString("the disk did not fill");
         },
         kProfileNotStored, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString::fromStdString(root) + "/" + QString(c.name).replace(' ', '-') + "/quello";
        std::unique_ptr<testsupport::SmallDisk> disk;
        if (std::string(c.name) == "a full disk")
            disk = std::make_unique<testsupport::SmallDisk>(folder, 256);
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string store = folder.toStdString() + "/display-profiles.json";
        {
            ProfileServices setUp(*displays, store);
            ASSERT_EQ(setUp.setDisplayProfile(main.uuid, first), kProfileSuccess);
        }
        if (const QString why = c.spoil(folder, disk); !why.isEmpty()) {
            ::chmod(folder.toLocal8Bit().constData(), 0755);
            std::cout << "[  SKIPPED ] " << c.name << ": " << why.toStdString() << "\n";
            continue;
        }
        const std::string stored = readBytes(store);
        ASSERT_EQ(displays->setGammaTable(main.id, GammaTable::identity()), qdisplay::kDisplaySuccess);
        {
            testsupport::ObeyFileModes asTheUser;
            ProfileServices services(*displays, store);
            std::string why;
            // The reload: the current profile again.
            EXPECT_EQ(services.setDisplayProfile(main.uuid, first, &why), kProfileSuccess);
            EXPECT_TRUE(near(displays->gammaTable(main.id), firstCurves)) << "the reload left the curves out";
            EXPECT_EQ(why, "");
            EXPECT_EQ(readBytes(store), stored) << "the reload wrote the store";

            // A new profile: its curves whatever the store, and the reason when it was not kept.
            EXPECT_EQ(services.setDisplayProfile(main.uuid, second, &why), c.newProfileStatus);
            EXPECT_TRUE(near(displays->gammaTable(main.id), secondCurves)) << "the new profile's curves are missing";
            EXPECT_EQ(services.currentProfilePath(main.uuid), second);
            EXPECT_EQ(services.associatedProfiles(main.uuid), (std::vector<std::string>{second, first}));
            if (c.newProfileStatus == kProfileNotStored) {
                EXPECT_NE(why.find(store), std::string::npos) << why;
                EXPECT_NE(why.find(c.reason), std::string::npos) << why;
                EXPECT_EQ(readBytes(store), stored);
                // Another process (a fresh services object) still finds the stored one.
                EXPECT_EQ(ProfileServices(*displays, store).currentProfilePath(main.uuid), first);
            } else {
                EXPECT_EQ(why, "");
                EXPECT_EQ(ProfileServices(*displays, store).currentProfilePath(main.uuid), second);
            }
        }
        ::chmod(folder.toLocal8Bit().constData(), 0755);
        if (disk)
            disk->release();
    }
}

// A store written when a display's id was its EDID and its connector together: the
// entry is found by a lookup, which writes nothing, and moves to the display's own
// id at the next reload of its curves where the store can be written.
TEST_F(PlatformProfileServices, AnEntryUnderTheFormerIdIsFoundAndMovesAtTheReloadWhereTheStoreCanBeWritten)
{
    ASSERT_NE(main.formerUuid, main.uuid);
    const GammaTable curves = darkening();
    const std::string first = writeProfile("first.icc", &curves);
    const std::string other = writeProfile("other.icc", nullptr);
    const QByteArray former =
        QByteArray("{\"displays\": {\"") + main.formerUuid.c_str() + "\": {\"current\": \"" + first.c_str() +
        "\", \"history\": [\"" + first.c_str() + "\"]}, \"11111111-2222-5333-8444-555555555555\": {\"current\": \"" +
        other.c_str() + "\", \"history\": [\"" + other.c_str() + "\"]}}}";

    struct Case {
        const char* name;
        std::function<QString(const QString& folder, std::unique_ptr<testsupport::SmallDisk>& disk)> spoil;
        bool moves;
    };
    const Case cases[] = {
        {"a writable folder", [](const QString&, auto&) { return QString(); }, true},
        {"a read-only folder",
         [](const QString& folder, auto&) {
             return ::chmod(folder.toLocal8Bit().constData(), 0555) == 0 ? QString() : QString("no chmod");
         },
         false},
        {"a full disk",
         [](const QString&, std::unique_ptr<testsupport::SmallDisk>& disk) {
             return !disk->mounted() ? disk->why() : disk->fill() ? QString() : QString("the disk did not fill");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString::fromStdString(root) + "/former-" + QString(c.name).replace(' ', '-') + "/quello";
        std::unique_ptr<testsupport::SmallDisk> disk;
        if (std::string(c.name) == "a full disk")
            disk = std::make_unique<testsupport::SmallDisk>(folder, 256);
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string store = folder.toStdString() + "/display-profiles.json";
        {
            QFile f(QString::fromStdString(store));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(former), former.size());
        }
        if (const QString why = c.spoil(folder, disk); !why.isEmpty()) {
            ::chmod(folder.toLocal8Bit().constData(), 0755);
            std::cout << "[  SKIPPED ] " << c.name << ": " << why.toStdString() << "\n";
            continue;
        }
        {
            testsupport::ObeyFileModes asTheUser;
            ProfileServices services(*displays, store);
            EXPECT_EQ(services.currentProfilePath(main.uuid), first);
            EXPECT_EQ(services.associatedProfiles(main.uuid), std::vector<std::string>{first});
            // The other display's default: the entry is the one display's only.
            EXPECT_NE(services.currentProfilePath(wide.uuid), first);
            EXPECT_EQ(QByteArray::fromStdString(readBytes(store)), former) << "a lookup rewrote the store";
            // The curve reload.
            EXPECT_EQ(services.setDisplayProfile(main.uuid, first), kProfileSuccess);
            const QByteArray now = QByteArray::fromStdString(readBytes(store));
            if (c.moves) {
                EXPECT_TRUE(now.contains(QByteArray::fromStdString(main.uuid))) << now.toStdString();
                EXPECT_FALSE(now.contains(QByteArray::fromStdString(main.formerUuid))) << now.toStdString();
                EXPECT_TRUE(now.contains("11111111-2222-5333-8444-555555555555")) << "another entry was lost";
                // Found under its own id from now on, by any process.
                EXPECT_EQ(ProfileServices(*displays, store).currentProfilePath(main.uuid), first);
                // Forgetting the display forgets it wholly.
                EXPECT_TRUE(services.clearDisplayProfile(main.uuid));
                EXPECT_NE(ProfileServices(*displays, store).currentProfilePath(main.uuid), first);
            } else {
                EXPECT_EQ(now, former) << "a store that cannot be written was written";
                EXPECT_EQ(ProfileServices(*displays, store).currentProfilePath(main.uuid), first);
            }
        }
        ::chmod(folder.toLocal8Bit().constData(), 0755);
        if (disk)
            disk->release();
    }
}

// A rewritten store keeps the mode the user gave it; a new one is the user's alone.
TEST_F(PlatformProfileServices, ARewrittenStoreKeepsItsMode)
{
    const GammaTable curves = darkening();
    const std::string profile = writeProfile("kept-mode.icc", &curves);
    const std::string other = writeProfile("kept-mode-other.icc", nullptr);
    for (const unsigned mode : {0u, 0644u, 0640u, 0600u, 0664u}) {
        SCOPED_TRACE(mode == 0 ? std::string("a new store") : "mode " + QString::number(mode, 8).toStdString());
        const std::string folder = root + "/mode-" + std::to_string(mode);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        const std::string store = folder + "/display-profiles.json";
        if (mode != 0) {
            QFile f(QString::fromStdString(store));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{}");
            f.close();
            ASSERT_EQ(::chmod(store.c_str(), mode), 0);
        }
        ProfileServices services(*displays, store);
        ASSERT_EQ(services.setDisplayProfile(main.uuid, profile), kProfileSuccess);
        ASSERT_EQ(services.setDisplayProfile(wide.uuid, other), kProfileSuccess);
        struct stat st {};
        ASSERT_EQ(::stat(store.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode == 0 ? 0600u : mode);
        EXPECT_EQ(services.currentProfilePath(main.uuid), profile);
    }
}

namespace {

// Two monitors of one model whose EDIDs are byte for byte the same (no serial
// number), on the connectors VIRT-1 and VIRT-2.
std::unique_ptr<qdisplay::DisplayServices> TwinDisplays(const std::string& root)
{
    QDir(QString::fromStdString(root)).mkpath("twins-state");
    const std::string world = root + "/twins.json";
    QFile f(QString::fromStdString(world));
    if (!f.open(QIODevice::WriteOnly))
        return nullptr;
    const char* display = R"({"output": "%1", "bounds": [%2, 0, 1920, 1080],
        "edid": {"vendor": "QLO", "product": 9252, "serial": 0, "name": "Twin 24", "widthMm": 530, "heightMm": 300},
        "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06], "gamma": 2.2,
        "presets": [{"name": "Standard", "white": [0.3127, 0.329], "whiteLuminance": 160, "blackLuminance": 0.2}]})";
    f.write(QStringLiteral("{\"displays\": [%1, %2]}")
                .arg(QString::fromLatin1(display).arg("VIRT-1").arg(0), QString::fromLatin1(display).arg("VIRT-2").arg(1920))
                .toUtf8());
    f.close();
    return qdisplay::DisplayServices::createVirtual(world, root + "/twins-state");
}

} // namespace

// Twins: each keeps its profile through any unplugging and plugging in of the
// other, and through Set As while it is alone; looking a profile up never rewrites
// the store.
TEST_F(PlatformProfileServices, TwinMonitorsEachKeepTheirProfileThroughTheOthersUnplugging)
{
    std::unique_ptr<qdisplay::DisplayServices> twins = TwinDisplays(root);
    ASSERT_TRUE(twins);
    qdisplay::VirtualWorld* world = twins->virtualWorld();
    ASSERT_TRUE(world);
    const std::vector<qdisplay::VirtualDisplaySpec> specs = world->displaySpecs();
    ASSERT_EQ(specs.size(), 2u);
    ASSERT_EQ(specs[0].edid, specs[1].edid);
    const std::string store = root + "/twins/display-profiles.json";
    ProfileServices services(*twins, store);
    const GammaTable dark = darkening();
    const std::string a = writeProfile("A.icc", &dark);
    const std::string b = writeProfile("B.icc", nullptr);
    const std::string c = writeProfile("C.icc", nullptr);

    // The uuid each twin has now, by its connector; none when it is unplugged.
    const auto uuidOn = [&](const std::string& output) -> std::string {
        for (const qdisplay::DisplayInfo& d : twins->activeDisplays())
            for (const qdisplay::VirtualDisplaySpec& spec : world->displaySpecs())
                if (spec.outputName == output && spec.bounds == d.bounds)
                    return d.uuid;
        return {};
    };
    const auto unplug = [&](const std::string& output) {
        for (const qdisplay::DisplayInfo& d : twins->activeDisplays())
            if (d.uuid == uuidOn(output))
                return world->removeDisplay(d.id);
        return false;
    };
    const auto plug = [&](std::size_t which) { return world->addDisplay(specs[which]); };
    // What a reload at a display change does for every connected display: its
    // profile looked up, then set again.
    const auto reloadAll = [&] {
        for (const qdisplay::DisplayInfo& d : twins->activeDisplays())
            EXPECT_EQ(services.setDisplayProfile(d.uuid, services.currentProfilePath(d.uuid)), kProfileSuccess);
    };
    const auto expectProfiles = [&](const std::string& when, const std::string& first, const std::string& second) {
        SCOPED_TRACE(when);
        const std::string before = readBytes(store);
        if (!first.empty()) {
            EXPECT_EQ(services.currentProfilePath(uuidOn("VIRT-1")), first);
        }
        if (!second.empty()) {
            EXPECT_EQ(services.currentProfilePath(uuidOn("VIRT-2")), second);
        }
        EXPECT_EQ(readBytes(store), before) << "a lookup rewrote the store";
        reloadAll();
        if (!first.empty()) {
            EXPECT_EQ(ProfileServices(*twins, store).currentProfilePath(uuidOn("VIRT-1")), first);
        }
        if (!second.empty()) {
            EXPECT_EQ(ProfileServices(*twins, store).currentProfilePath(uuidOn("VIRT-2")), second);
        }
    };

    ASSERT_NE(uuidOn("VIRT-1"), uuidOn("VIRT-2"));
    ASSERT_EQ(services.setDisplayProfile(uuidOn("VIRT-1"), a), kProfileSuccess);
    ASSERT_EQ(services.setDisplayProfile(uuidOn("VIRT-2"), b), kProfileSuccess);
    expectProfiles("both connected", a, b);
    ASSERT_TRUE(unplug("VIRT-2"));
    expectProfiles("the second unplugged", a, "");
    ASSERT_TRUE(plug(1));
    expectProfiles("the second back", a, b);
    ASSERT_TRUE(unplug("VIRT-1"));
    expectProfiles("the first unplugged", "", b);
    ASSERT_EQ(services.setDisplayProfile(uuidOn("VIRT-2"), c), kProfileSuccess);
    expectProfiles("Set As on the second while alone", "", c);
    ASSERT_TRUE(plug(0));
    expectProfiles("the first back", a, c);
    ASSERT_TRUE(unplug("VIRT-2"));
    expectProfiles("the second unplugged again", a, "");
    ASSERT_TRUE(plug(1));
    expectProfiles("the second back again", a, c);
}

// A store this user cannot read: another account's file (as a run under root
// leaves it), or one that is no longer a list of display profiles. It is said in
// words, with the file, and never replaced by a store holding less: a new profile's
// curves are loaded, but its association is not written over the store.
TEST_F(PlatformProfileServices, AStoreThatCannotBeReadIsSaidAndKeptByteForByte)
{
    const GammaTable curves = darkening();
    const std::string first = writeProfile("first.icc", nullptr);
    const std::string chosen = writeProfile("chosen.icc", &curves);
    struct Case {
        const char* name;
        std::function<bool(const QString& store)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"a file the user cannot read", [](const QString& store) { return testsupport::MakeUnreadableFile(store); },
         "Permission denied"},
        {"no longer a list of display profiles",
         [](const QString& store) {
             QFile f(store);
             return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("{\"displays\": {\"x\": [") > 0;
         },
         "is no list of display profiles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string store = root + "/" + QString(c.name).replace(' ', '-').toStdString() + "/display-profiles.json";
        {
            ProfileServices setUp(*displays, store);
            ASSERT_EQ(setUp.setDisplayProfile(wide.uuid, first), kProfileSuccess);
        }
        ASSERT_TRUE(c.spoil(QString::fromStdString(store)));
        const std::string before = readBytes(store);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(displays->setGammaTable(main.id, GammaTable::identity()), qdisplay::kDisplaySuccess);
        {
            testsupport::ObeyFileModes asTheUser;
            ProfileServices services(*displays, store);
            const std::string problem = services.storeProblem();
            EXPECT_NE(problem.find(store), std::string::npos) << problem;
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;

            std::string why;
            EXPECT_EQ(services.setDisplayProfile(main.uuid, chosen, &why), kProfileNotStored);
            EXPECT_TRUE(near(displays->gammaTable(main.id), curves)) << "the chosen profile's curves are missing";
            EXPECT_NE(why.find(store), std::string::npos) << why;
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            services.clearDisplayProfile(wide.uuid);
            services.renameProfilePath(first, first + ".moved");
        }
        EXPECT_EQ(readBytes(store), before) << "the store was replaced";
    }
}

// A profile chosen while the store could not be written is stored at the next
// chance once it can be: the next look at the display's profile writes it, so the
// next start finds it.
TEST_F(PlatformProfileServices, AChoiceTheStoreCouldNotKeepIsStoredAtTheNextChance)
{
    const GammaTable curves = darkening();
    const std::string chosen = writeProfile("chosen.icc", &curves);
    const QString folder = QString::fromStdString(root) + "/read-only/quello";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string store = folder.toStdString() + "/display-profiles.json";
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0555), 0);
    {
        testsupport::ObeyFileModes asTheUser;
        ProfileServices services(*displays, store);
        std::string why;
        EXPECT_EQ(services.setDisplayProfile(main.uuid, chosen, &why), kProfileNotStored);
        // The folder is what cannot be written, not a lock file that does not exist.
        EXPECT_EQ(why, "cannot write in the folder " + folder.toStdString() + ": Permission denied");
        EXPECT_EQ(services.currentProfilePath(main.uuid), chosen);

        ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0755), 0);
        EXPECT_EQ(services.currentProfilePath(main.uuid), chosen);
        EXPECT_EQ(ProfileServices(*displays, store).currentProfilePath(main.uuid), chosen)
            << "the choice was not stored once the folder could be written";
        EXPECT_EQ(services.setDisplayProfile(main.uuid, chosen, &why), kProfileSuccess);
    }
    ::chmod(folder.toLocal8Bit().constData(), 0755);
}

// A chosen profile whose file is gone: the one before it in the display's history
// becomes its chosen profile in the store, the lost one stays in the history, and
// each loss is answered once; with nothing left before it the default answers.
TEST_F(PlatformProfileServices, AChosenProfileWhoseFileIsGoneGivesWayToTheOneBeforeItInTheStore)
{
    const std::string before = writeProfile("Before.icc", nullptr);
    const std::string lost = writeProfile("Lost.icc", nullptr);
    const std::string alone = writeProfile("Alone.icc", nullptr);
    ASSERT_EQ(services.setDisplayProfile(main.uuid, before), kProfileSuccess);
    ASSERT_EQ(services.setDisplayProfile(main.uuid, lost), kProfileSuccess);
    ASSERT_EQ(services.setDisplayProfile(wide.uuid, alone), kProfileSuccess);
    EXPECT_TRUE(services.settleLostChoices().empty());

    ASSERT_EQ(::unlink(lost.c_str()), 0);
    ASSERT_EQ(::unlink(alone.c_str()), 0);
    const std::vector<ProfileServices::LostChoice> found = services.settleLostChoices();
    ASSERT_EQ(found.size(), 2u);
    for (const ProfileServices::LostChoice& choice : found) {
        if (choice.displayUuid == main.uuid) {
            EXPECT_EQ(choice.lostPath, lost);
            EXPECT_EQ(choice.nowPath, before);
        } else {
            EXPECT_EQ(choice.displayUuid, wide.uuid);
            EXPECT_EQ(choice.lostPath, alone);
            EXPECT_EQ(choice.nowPath, "");
        }
    }
    // The store names a file that is there; a second services object reads it so.
    QFile store(QString::fromStdString(services.storePath()));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(store.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\"current\": \"") + QString::fromStdString(before)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(lost))) << "the lost file left the history";
    EXPECT_EQ(services.chosenProfilePath(main.uuid), before);
    EXPECT_EQ(services.currentProfilePath(wide.uuid), services.defaultProfilePath(wide.uuid));
    EXPECT_TRUE(services.settleLostChoices().empty()) << "a loss answered twice";
}

TEST_F(PlatformProfileServices, InstalledProfilesAcrossTheFolders)
{
    QDir(dir.path()).mkpath("user/sub/two");
    QDir(dir.path()).mkpath("user/shut");
    QDir(dir.path()).mkpath("system/colord");
    for (const char* name : {"user/b.icc", "user/A.ICM", "user/notes.txt", "user/sub/deep.icc", "user/sub/two/deeper.icc",
                             "user/shut/hidden.icc", "system/c.icc", "system/colord/d.icm"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Nothing of these is listed or blocks the walk: a link back up the tree, a
    // second way to a listed file, a FIFO and a folder that cannot be read.
    ASSERT_TRUE(QFile::link(dir.filePath("user"), dir.filePath("user/sub/two/loop")));
    ASSERT_TRUE(QFile::link(dir.filePath("system/c.icc"), dir.filePath("system/colord/same.icc")));
    ASSERT_EQ(::mkfifo(dir.filePath("user/sub/pipe.icc").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::chmod(dir.filePath("user/shut").toLocal8Bit().constData(), 0), 0);
    services.setProfileFolders({root + "/user", root + "/absent", root + "/system"});
    EXPECT_EQ(services.userProfileFolder(), root + "/user");
    std::vector<std::string> expected{root + "/user/A.ICM", root + "/user/b.icc"};
    // The super-user reads a folder of mode 0 all the same.
    if (::geteuid() == 0)
        expected.push_back(root + "/user/shut/hidden.icc");
    for (const char* name : {"/user/sub/deep.icc", "/user/sub/two/deeper.icc", "/system/c.icc", "/system/colord/d.icm"})
        expected.push_back(root + name);
    EXPECT_EQ(services.installedProfiles(), expected);
    ::chmod(dir.filePath("user/shut").toLocal8Bit().constData(), 0700);

    services.setProfileFolders({});
    setenv("QUELLO_PROFILE_FOLDERS", (root + "/system:" + root + "/user").c_str(), 1);
    EXPECT_EQ(services.userProfileFolder(), root + "/system");
    unsetenv("QUELLO_PROFILE_FOLDERS");
    const auto folders = services.profileFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[1], "/usr/local/share/color/icc");
    EXPECT_EQ(folders[2], "/usr/share/color/icc");
}

// A link to a folder is followed only into the colour folders: one link to "/" in the
// user's folder listed the whole disk (thousands of profiles, seconds to open the
// browser). A link to a profile file is listed wherever that file lies, and the walk
// reads only the entries of the colour folders.
TEST_F(PlatformProfileServices, FolderLinksLeadNowhereOutsideTheColourFolders)
{
    QDir(dir.path()).mkpath("user/sub");
    QDir(dir.path()).mkpath("system/vendor");
    QDir(dir.path()).mkpath("elsewhere/deep");
    for (const char* name : {"user/mine.icc", "system/vendor/v.icc", "elsewhere/linked.icc", "elsewhere/deep/far.icc"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), dir.filePath("user/root")));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("user/elsewhere")));
    ASSERT_TRUE(QFile::link(dir.filePath("system/vendor"), dir.filePath("user/sub/vendor")));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/linked.icc"), dir.filePath("user/linked.icc")));
    services.setProfileFolders({root + "/user", root + "/system"});
    const std::vector<std::string> expected{root + "/user/linked.icc", root + "/user/mine.icc",
                                            root + "/user/sub/vendor/v.icc"};
    EXPECT_EQ(services.installedProfiles(), expected);
    // The entries of user, user/sub, system/vendor (reached once) and system, with their
    // "." and ".." each: nothing of "/" nor of elsewhere.
    EXPECT_EQ(services.entriesReadByLastListing(), 7u + 3u + 3u + 3u);
}

namespace {

// The real machine's side without an X server: one display with a 256-entry ramp.
class OneRealDisplay : public qdisplay::DisplayServices {
public:
    qdisplay::DisplayInfo info{7,    "11111111-2222-5333-8444-555555555555", {0, 0, 800, 600}, 0, 0, 0, "UNKNOWN", {},
                               true, "11111111-2222-5333-8444-555555555555", "Virtual-1"};
    GammaTable ramp = GammaTable::identity();
    bool isVirtual() const override { return false; }
    std::vector<qdisplay::DisplayInfo> activeDisplays() override { return {info}; }
    int hardwareGammaSize(uint32_t id) override { return id == info.id ? 256 : 0; }
    std::optional<GammaTable> hardwareRamp(uint32_t) override { return ramp; }
    int loadHardwareRamp(uint32_t, const GammaTable& r) override
    {
        ramp = r;
        return qdisplay::kDisplaySuccess;
    }
};

} // namespace

TEST(PlatformProfileServicesReal, DefaultIsAnSrgbProfileInTheCache)
{
    QTemporaryDir dir;
    setenv("XDG_CACHE_HOME", dir.path().toUtf8().constData(), 1);
    OneRealDisplay display;
    ProfileServices services(display, dir.filePath("store.json").toStdString());

    const std::string path = services.currentProfilePath(display.info.uuid);
    EXPECT_EQ(path, dir.filePath("quello/sRGB-default.icc").toStdString());
    cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
    cmsCloseProfile(p);

    // Re-assigning it (the curve reload) loads the identity over any curves.
    display.ramp = darkening();
    ASSERT_EQ(services.setDisplayProfile(display.info.uuid, path), kProfileSuccess);
    EXPECT_EQ(display.ramp, GammaTable::identity());
    unsetenv("XDG_CACHE_HOME");
}
