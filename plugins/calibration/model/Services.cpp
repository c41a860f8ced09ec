/*
 * Supplies the current time and reads the private block of a display's profile. A read goes to a
 * replacement reader when one is set, otherwise through the profile services.
 */
#include "plugins/calibration/model/Services.h"

#include "plugins/calibration/display/PlatformAccess.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "platform/clock/Clock.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <chrono>
#include <utility>

namespace curvant {

namespace {

// On either error the caller's block stays as it was. A readable profile without the tag yields a
// default block and still answers 0.
int32_t readFromProfileServices(const std::string& displayUuid, PrivateBlockRead* block)
{
    const std::string path = Profiles().currentProfilePath(displayUuid);
    if (path.empty())
        return kVTIProfileNotUsable;
    const auto profile = qprofile::IccContainer::fromFile(path);
    if (!profile)
        return kProfileNotReadable;
    *block = PrivateBlockRead{};
    if (const auto* tag = profile->tagData(sig("TCPt")))
        *block = ReadPrivateBlock(tag->data(), tag->size());
    return 0;
}

ProfileBlockReader& reader()
{
    // Created on first use, so a reader can be set during static initialisation; returned by
    // reference so that SetProfileBlockReader can assign to it.
    static ProfileBlockReader current;
    return current;
}

} // namespace

std::time_t CurrentTime()
{
    return std::chrono::system_clock::to_time_t(qclock::Clock::instance().now());
}

int32_t ReadDisplayProfileBlock(const std::string& displayUuid, PrivateBlockRead* block)
{
    if (reader())
        return reader()(displayUuid, block);
    return readFromProfileServices(displayUuid, block);
}

void SetProfileBlockReader(ProfileBlockReader newReader)
{
    reader() = std::move(newReader);
}

} // namespace curvant
