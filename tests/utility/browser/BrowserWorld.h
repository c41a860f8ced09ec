#pragma once
// The browser's tests share one private virtual world per test program (the display
// and profile services are made once per process): the built-in two-display world,
// and three profile folders standing for the user, local and system domains. The
// world's root is removed when the program ends.

#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "platform/profile/ProfileServices.h"
#include "utility/app/UtilityApp.h"
#include "utility/browser/BrowserSession.h"
#include "utility/browser/ProfileManagement.h"
#include "utility/displaymonitor/PluginTracker.h"
#include "utility/state/Globals.h"
#include "shared/plugins/PluginLoader.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace browsertest {

class BrowserWorld : public ::testing::Environment {
public:
    void SetUp() override
    {
        root() = testsupport::enterPrivateWorld("quello-browser");
        for (const char* sub : {"/local", "/system"})
            std::filesystem::create_directories(root() + sub);
        const std::string folders = user() + ":" + root() + "/local:" + root() + "/system";
        setenv("QUELLO_PROFILE_FOLDERS", folders.c_str(), 1);
        qprofile::ProfileServices::instance().setProfileFolders({user(), root() + "/local", root() + "/system"});
        // The suite's calibration plug-in gives the utility its display tracker.
        testsupport::ensureApplication();
        for (const std::string& e : quello::loadSuitePlugins(qplugin::Runtime::instance()).errors)
            ADD_FAILURE() << e;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root(), ec);
    }
    static std::string& root()
    {
        static std::string r;
        return r;
    }
    static std::string user() { return root() + "/data/icc"; }
    static std::string local() { return root() + "/local"; }
    static std::string system() { return root() + "/system"; }

    // Empties the three folders and forgets the displays' associations.
    static void clearProfiles()
    {
        for (const std::string& f : {user(), local(), system()}) {
            std::filesystem::remove_all(f);
            std::filesystem::create_directories(f);
        }
        auto& services = qprofile::ProfileServices::instance();
        for (const auto& d : services.displays().activeDisplays())
            services.clearDisplayProfile(d.uuid);
    }
    static std::string mainDisplayUuid()
    {
        return qdisplay::DisplayServices::instance().activeDisplays().at(0).uuid;
    }
};

// A browser window over the world's profile folders, with the application object
// as its opening leaves it and the other programs not running.
class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureApplication();
        BrowserWorld::clearProfiles();
        app_ = std::make_unique<UtilityApp>();
        app_->fProfileListWidths = QStringLiteral("72%,28%");
        app_->fSortColumn = 0;
        app_->fSortDirection = ProfileBrowser::sortDirectionValue(ProfileBrowser::SortDirection::Ascending);
        ProfileBrowser::resetServices();
        ProfileBrowser::services().MerloIsRunning = [] { return false; };
        ProfileBrowser::services().TarselIsRunning = [] { return false; };
        Globals::gGammaTracker = UtilityDisplays::NewPluginTracker(qplugin::Runtime::instance());
    }
    void TearDown() override
    {
        if (window_)
            window_->Close();
        window_.reset();
        ProfileBrowser::resetServices();
        app_.reset();
        Globals::gGammaTracker.reset();
    }

    std::string userProfile(const std::string& file, const fixtures::ProfileSpec& s)
    {
        return fixtures::writeProfile(BrowserWorld::user() + "/" + file, s);
    }
    // Makes a profile the main display's profile.
    void associate(const std::string& path)
    {
        ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(BrowserWorld::mainDisplayUuid(), path), 0);
    }
    ProfileBrowser::ProfileManagement& open()
    {
        window_ = std::make_unique<ProfileBrowser::ProfileManagement>();
        App().fProfileManagement = window_.get();
        App().fDoingProfileManagement = true;
        window_->Open();
        testsupport::WindowDriver::processEvents();
        waitForList("the opening");
        return *window_;
    }
    // The window reads its list on a worker thread: lets the GUI thread take the
    // rows in until the reading that `after` started has ended, 20 s at most.
    void waitForList(const char* after)
    {
        if (!window_ || !window_->ProfilesListLoading())
            return;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(window_.get(), &ProfileBrowser::ProfileManagement::ProfilesListed, &loop, &QEventLoop::quit);
        limit.start(20000);
        while (window_->ProfilesListLoading() && limit.isActive())
            loop.exec();
        EXPECT_FALSE(window_->ProfilesListLoading()) << "the list read after " << after << " did not end within 20 s";
    }
    // Lets the GUI thread run until `done` answers true, 20 s at most; answers it.
    static bool runUntil(const std::function<bool()>& done)
    {
        QEventLoop loop;
        QTimer poll, limit;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done())
                loop.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(1);
        limit.setSingleShot(true);
        limit.start(20000);
        if (!done())
            loop.exec();
        return done();
    }
    int rowOf(const QString& name)
    {
        ProfileBrowser::ListBox* list = window_->ProfilesListBox();
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->cellText(i, 0) == name)
                return i;
        return -1;
    }
    void select(const QString& name)
    {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        window_->ProfilesListBox()->setListIndex(row);
    }

    std::unique_ptr<UtilityApp> app_;
    std::unique_ptr<ProfileBrowser::ProfileManagement> window_;
};

} // namespace browsertest
