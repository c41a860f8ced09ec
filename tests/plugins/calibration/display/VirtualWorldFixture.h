#pragma once
// A private virtual world for one test: virtual displays and profile services over a
// temporary state folder, put in place of the process's own services.

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"
#include "plugins/calibration/display/PlatformAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace curvant::testhost {

class VirtualWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/curvant-world-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ + "/state");
        std::filesystem::create_directories(dir_ + "/icc");
        displays_ = qdisplay::DisplayServices::createVirtual("", dir_ + "/state");
        profiles_ = std::make_unique<qprofile::ProfileServices>(*displays_, dir_ + "/associations.json");
        profiles_->setProfileFolders({dir_ + "/icc"});
        SetPlatformServices(displays_.get(), profiles_.get());
        main_ = *displays_->mainDisplay();
    }
    void TearDown() override
    {
        SetPlatformServices(nullptr, nullptr);
        profiles_.reset();
        displays_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string dir_;
    std::unique_ptr<qdisplay::DisplayServices> displays_;
    std::unique_ptr<qprofile::ProfileServices> profiles_;
    qdisplay::DisplayInfo main_;
};

} // namespace curvant::testhost
