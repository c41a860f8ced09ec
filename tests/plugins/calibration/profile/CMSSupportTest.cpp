#include "plugins/calibration/profile/BrevonTarget.h"
#include "plugins/calibration/profile/CMSSupport.h"
#include "plugins/calibration/display/VideoCardUtils.h"
#include "plugins/calibration/variants/CCalG.h"
#include "tests/plugins/calibration/display/VirtualWorldFixture.h"
#include "tests/plugins/calibration/host/TestHost.h"
#include "tests/support/HostileFiles.h"

#include "platform/clock/Clock.h"

#include <QFile>
#include <QFileInfo>

#include <lcms2.h>

#include <fstream>

using namespace curvant;
namespace fs = std::filesystem;

namespace {

class ProfileServicesTest : public testhost::VirtualWorldTest {
protected:
    void SetUp() override
    {
        // A reload's pauses between its tries pass at once.
        realClock_ = qclock::Clock::setInstance(&clock_);
        VirtualWorldTest::SetUp();
        ASSERT_EQ(gamma_.CreateDefault(), 0);
        gamma_.SetCorrectedPhosphors({41.2, 21.3, 1.9}, {35.8, 71.5, 11.9}, {18.0, 7.2, 95.0});
        gamma_.SetCorrectedBlack({0.2, 0.21, 0.25});
        gamma_.SetCorrectedWhite({95.0, 100.0, 108.9});
        gamma_.mGrayBalanced = 5; // 16-bit tables
    }
    void TearDown() override
    {
        VirtualWorldTest::TearDown();
        qclock::Clock::setInstance(realClock_);
    }
    qdisplay::TransferTable loaded() { return *displays_->transferTable(main_.id, 256); }

    // A gentle non-identity table in the display.
    void loadCurve()
    {
        GammaTable t;
        for (int i = 0; i < 256; ++i)
            t.entries[i][1] = t.entries[i][2] = t.entries[i][3] = uint16_t(i * 240);
        for (int i = 0; i < 256; ++i)
            t.entries[i][3] = uint16_t(i * 200);
        ASSERT_EQ(SetDevGammaTable(main_.uuid, t, 0, true), 0);
    }

    qclock::FakeClock clock_;
    qclock::Clock* realClock_ = nullptr;
    CCalG gamma_;
};

} // namespace

TEST_F(ProfileServicesTest, SavedProfileBecomesTheDisplaysAndItsCurvesReload)
{
    loadCurve();
    const auto calibrated = loaded();
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "My Display.ICM", 1, true), 0);
    const std::string path = dir_ + "/icc/My Display.icc";
    ASSERT_TRUE(fs::exists(path));
    char where[1024];
    ASSERT_TRUE(gamma_.GetProfilePath(where));
    EXPECT_EQ(std::string(where), path);
    EXPECT_EQ(profiles_->currentProfilePath(main_.uuid), path);

    // The profile opens in Little CMS; its card table and its copy are identical.
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    cmsCloseProfile(h);
    auto icc = qprofile::IccContainer::fromFile(path);
    ASSERT_TRUE(icc);
    ASSERT_TRUE(icc->hasTag(qprofile::sig("vcgt")));
    EXPECT_EQ(icc->tagData(qprofile::sig("vcgt"))->size(), 1554u);
    EXPECT_EQ(*icc->tagData(qprofile::sig("vcgt")), *icc->tagData(qprofile::sig("VT00")));

    // The private block reads back through the target object.
    BrevonTarget reader;
    reader.SetPath(path.c_str());
    ASSERT_EQ(reader.OpenTarget(), 0);
    ASSERT_EQ(reader.ReadTarget(), 0);
    EXPECT_EQ(reader.PD_GetVersion(), 5u);
    EXPECT_EQ(reader.PD_GetGrayBalanced(), 5);
    EXPECT_EQ(reader.PD_GetTargetKelvin(), 6500);
    EXPECT_NEAR(reader.PD_GetTargetGamma(), 2.2, 1e-4);
    EXPECT_DOUBLE_EQ(reader.GetWhiteLuminance(), 100.0);
    EXPECT_EQ(gamma_.GetProfileMonitorName(), main_.productName + "-1");

    // Measuring with a linear table, then reloading the curves from the profile.
    ASSERT_EQ(gamma_.SetLinear(), 0);
    EXPECT_NEAR(loaded().blue[255], 1.0, 1e-6);
    EXPECT_EQ(LoadLUTFromProfile(&gamma_), 0);
    const auto restored = loaded();
    for (int i = 0; i < 256; i += 17) {
        EXPECT_NEAR(restored.red[i], calibrated.red[i], 1.0 / 65535) << i;
        EXPECT_NEAR(restored.blue[i], calibrated.blue[i], 1.0 / 65535) << i;
    }
}

TEST_F(ProfileServicesTest, FileNamesStayInTheProfileFolder)
{
    struct Case {
        const char* name;
        const char* file; // nullptr: refused
    };
    for (const Case& c : {Case{"Plain", "Plain.icc"}, Case{"x.icc", "x.icc"}, Case{"x.ICM", "x.icc"},
                          Case{"x.tgt", "x.tgt.icc"}, Case{"../../evil", nullptr}, Case{"..", nullptr},
                          Case{"a/b", "a-b.icc"}}) {
        EXPECT_EQ(ProfileFileNameFor(c.name), c.file ? c.file : "") << c.name;
    }
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "first", 1, false), 0);
    testhost::ScopedTestHost host;
    EXPECT_EQ(SaveProfileToDisk(&gamma_, "../../evil", 1, false), kVTIFailedToSaveProfileToFile);
    char where[1024];
    ASSERT_TRUE(gamma_.GetProfilePath(where));
    EXPECT_EQ(std::string(where), dir_ + "/icc/first.icc"); // the old location stays
    EXPECT_FALSE(fs::exists(dir_ + "/evil.icc"));
    ASSERT_FALSE(host.state().reports.empty());
    EXPECT_EQ(host.state().reports.back().err, kVTIFailedToSaveProfileToFile);
}

TEST_F(ProfileServicesTest, NothingWrittenAnswersTheFailureCode)
{
    // A corrected curve of fewer than two points cannot be written in curve form.
    testhost::ScopedTestHost host;
    host.state().strings = {{9, "Could not save"}};
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "kept", 1, false), 0);
    EXPECT_EQ(SaveProfileToDisk(&gamma_, "curves", 0, false), kVTIFailedToWriteTag);
    EXPECT_FALSE(fs::exists(dir_ + "/icc/curves.icc"));
    char where[1024];
    ASSERT_TRUE(gamma_.GetProfilePath(where));
    EXPECT_EQ(std::string(where), dir_ + "/icc/kept.icc");
    const auto& r = host.state().reports.back();
    EXPECT_EQ(r.message, "Could not save >>>file://" + dir_ + "/icc/curves.icc<<<");
    EXPECT_EQ(r.line, 131);
}

TEST_F(ProfileServicesTest, ReloadFailureIsReportedButAnswersZero)
{
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "broken", 1, true), 0);
    std::ofstream(dir_ + "/icc/broken.icc", std::ios::trunc) << "no longer a profile";
    testhost::ScopedTestHost host;
    host.state().strings = {{7, "Reload failed"}};
    EXPECT_EQ(LoadLUT(main_.uuid), -99);
    EXPECT_EQ(LoadLUTFromProfile(&gamma_), 0);
    const auto& r = host.state().reports.back();
    EXPECT_EQ(r.message, "Reload failed (262215143)");
    EXPECT_EQ(r.err, -99);
    EXPECT_EQ(r.line, 354);
    // Associating a file that is no profile is refused.
    EXPECT_FALSE(SetProfileForDisplay(dir_ + "/icc/broken.icc", main_.id));
}

// A display that went away while its curves were reloaded, or its profile's name
// looked up, is no error to show: nothing is reported, and the reload answers a
// failure. A report that remains says what failed in words, also from a host
// without texts of its own.
TEST_F(ProfileServicesTest, ADisplayGoneMidWayIsNoReportAndReportsSayWords)
{
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "gone", 1, true), 0);
    testhost::ScopedTestHost host;
    std::string path, name, ext;
    ASSERT_EQ(GetMonitorProfileName(main_.uuid, &path, &name, &ext), 0);
    EXPECT_EQ(name, "gone");

    qdisplay::VirtualWorld* world = displays_->virtualWorld();
    ASSERT_TRUE(world);
    ASSERT_TRUE(world->removeDisplay(main_.id));
    EXPECT_NE(LoadLUT(main_.uuid), 0);
    EXPECT_EQ(LoadLUTFromProfile(&gamma_), 0);
    EXPECT_EQ(GetMonitorProfileName(main_.uuid, &path, &name, &ext), 0);
    EXPECT_EQ(name, "unknown");
    EXPECT_TRUE(host.state().reports.empty()) << host.state().reports.front().message;

    // Still connected, with a profile that is no longer one: the report has words.
    const std::string wide = displays_->activeDisplays().at(0).uuid;
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "wide", 1, false), 0);
    ASSERT_EQ(profiles_->setDisplayProfile(wide, dir_ + "/icc/wide.icc"), qprofile::kProfileSuccess);
    std::ofstream(dir_ + "/icc/wide.icc", std::ios::trunc) << "no longer a profile";
    EXPECT_NE(LoadLUT(wide), 0);
    ASSERT_EQ(host.state().reports.size(), 1u);
    EXPECT_EQ(host.state().reports.back().message,
              "The display's calibration curves could not be loaded from its profile (262215143)");
}

// The reload after a measurement needs no store it can write: the display's profile
// is its current one already, so its curves come back with no report. A newly saved
// profile that the store cannot keep is reported as not set.
TEST_F(ProfileServicesTest, AStoreThatCannotBeWrittenKeepsNoCurvesFromTheDisplay)
{
    loadCurve();
    const auto calibrated = loaded();
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "stored", 1, true), 0);
    const QString storeFolder = QFileInfo(QString::fromStdString(profiles_->storePath())).path();
    ASSERT_TRUE(QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::ExeOwner));
    testhost::ScopedTestHost host;
    {
        testsupport::ObeyFileModes asTheUser;
        ASSERT_EQ(gamma_.SetLinear(), 0);
        EXPECT_EQ(LoadLUT(main_.uuid), 0);
        EXPECT_TRUE(host.state().reports.empty()) << host.state().reports.back().message;
        const auto restored = loaded();
        for (int i = 0; i < 256; i += 17)
            EXPECT_NEAR(restored.blue[i], calibrated.blue[i], 1.0 / 65535) << i;

        EXPECT_EQ(SaveProfileToDisk(&gamma_, "unstored", 1, true), kVTIFailedToSetProfile);
    }
    QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(host.state().reports.empty()) << "a profile the store could not keep was taken as set";
    EXPECT_EQ(host.state().reports.back().err, kVTIFailedToSetProfile);
    EXPECT_TRUE(fs::exists(dir_ + "/icc/unstored.icc"));
}

TEST_F(ProfileServicesTest, ProfileNameAndExtension)
{
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "Short", 1, true), 0);
    std::string path, name, ext;
    EXPECT_EQ(GetMonitorProfileName(main_.uuid, &path, &name, &ext), 0);
    EXPECT_EQ(name, "Short");
    EXPECT_EQ(ext, ".icc");
    EXPECT_EQ(path, dir_ + "/icc/Short.icc");
    fs::copy_file(path, dir_ + "/icc/Other.profile");
    ASSERT_TRUE(SetProfileForDisplay(dir_ + "/icc/Other.profile", main_.id));
    GetMonitorProfileName(main_.uuid, nullptr, &name, &ext);
    EXPECT_EQ(name, "Other.profile");
    EXPECT_EQ(ext, "");
}

namespace {

// The virtual displays, with one display left out of some listings: an output
// switched off and on again and again (a loose cable, a dock). Which listings leave
// it out is a pattern repeated over the calls, true for "there".
class ComingAndGoing : public qdisplay::DisplayServices {
public:
    ComingAndGoing(qdisplay::DisplayServices& inner, std::string uuid, std::vector<bool> pattern)
        : mInner(inner), mUuid(std::move(uuid)), mPattern(std::move(pattern))
    {
    }
    bool isVirtual() const override { return true; }
    std::vector<qdisplay::DisplayInfo> activeDisplays() override
    {
        std::vector<qdisplay::DisplayInfo> listed = mInner.activeDisplays();
        if (!mPattern[mCalls++ % mPattern.size()])
            std::erase_if(listed, [&](const qdisplay::DisplayInfo& d) { return d.uuid == mUuid; });
        return listed;
    }
    int hardwareGammaSize(uint32_t id) override { return mInner.hardwareGammaSize(id); }
    std::optional<qdisplay::GammaTable> hardwareRamp(uint32_t id) override { return mInner.hardwareRamp(id); }
    int loadHardwareRamp(uint32_t id, const qdisplay::GammaTable& ramp) override
    {
        return mInner.loadHardwareRamp(id, ramp);
    }
    qdisplay::VirtualWorld* virtualWorld() override { return mInner.virtualWorld(); }

private:
    qdisplay::DisplayServices& mInner;
    std::string mUuid;
    std::vector<bool> mPattern;
    std::size_t mCalls = 0;
};

} // namespace

// A display that comes and goes between the system's listings while its profile is
// looked up or its curves reloaded has not lost its profile: nothing is reported,
// whichever listings leave it out, and a reload that finds it there loads its
// curves. (Looked up a listing at a time, a display missing from one listing in
// the middle of a lookup and back at the next one was reported as having no
// profile, in a box of its own at every storm of re-plugs.)
TEST_F(ProfileServicesTest, ADisplayComingAndGoingDuringALookupIsNoReport)
{
    loadCurve();
    const double calibrated = loaded().blue[255];
    ASSERT_EQ(SaveProfileToDisk(&gamma_, "steady", 1, true), 0);
    const std::vector<std::vector<bool>> patterns = {
        {true, false},       {false, true},       {true, true, false},           {true, false, false},
        {true, true, true, false}, {false, true, true}, {true, false, true, true, false},
    };
    for (const std::vector<bool>& pattern : patterns) {
        std::string shown;
        for (bool there : pattern)
            shown += there ? '+' : '-';
        SCOPED_TRACE("listings " + shown);
        ComingAndGoing flapping(*displays_, main_.uuid, pattern);
        qprofile::ProfileServices profiles(flapping, profiles_->storePath());
        profiles.setProfileFolders({dir_ + "/icc"});
        SetPlatformServices(&flapping, &profiles);
        testhost::ScopedTestHost host;
        for (int i = 0; i < 12; ++i) {
            std::string path, name, ext;
            EXPECT_EQ(GetMonitorProfileName(main_.uuid, &path, &name, &ext), 0);
            EXPECT_TRUE(name == "steady" || name == "unknown") << name;
            ASSERT_EQ(displays_->setGammaTable(main_.id, qdisplay::GammaTable::identity()), qdisplay::kDisplaySuccess);
            if (LoadLUT(main_.uuid) == 0) {
                EXPECT_NEAR(loaded().blue[255], calibrated, 1e-4) << "a reload that answered success left no curves";
            }
        }
        EXPECT_TRUE(host.state().reports.empty()) << host.state().reports.front().message;
        SetPlatformServices(displays_.get(), profiles_.get());
    }
}
