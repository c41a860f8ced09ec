#include "platform/profile/ProfilePublishing.h"

#include "platform/folders/Folders.h"

namespace qprofile {

PublishingWatch::~PublishingWatch() = default;

ProfilePublisher::~ProfilePublisher() = default;

std::optional<DesktopChoice> ProfilePublisher::desktopChoice(const qdisplay::DisplayInfo&)
{
    return std::nullopt;
}

void ProfilePublisher::refuseDesktopChoice(const qdisplay::DisplayInfo&) {}

DisplayReach ProfilePublisher::desktopReach(const qdisplay::DisplayInfo&)
{
    return {};
}

std::vector<std::string> ProfilePublisher::takeDesktopNotes()
{
    return {};
}

std::unique_ptr<PublishingWatch> ProfilePublisher::watchDesktop(std::function<void(bool)>)
{
    return nullptr;
}

namespace {

// The real desktop's publishers together: the X atoms first, which cost nothing
// and never wait, then colord. The two tell X programs and the desktop the same of
// each monitor: a display whose device colord's answer leaves undecided among the
// compositor's (which then applies none of the utility's to that monitor) has no
// profile of the utility's in its atom either. colord answers on a thread of its
// own, so the atoms follow its answer once it reports.
class DesktopPublishers final : public ProfilePublisher {
public:
    DesktopPublishers(std::unique_ptr<ProfilePublisher> atoms, std::unique_ptr<ProfilePublisher> colord)
        : atoms_(std::move(atoms)), colord_(std::move(colord))
    {
    }

    void publish(const std::vector<PublishedDisplay>& displays) override
    {
        last_ = displays;
        published_ = true;
        publishAtoms();
        if (colord_)
            colord_->publish(displays);
    }

    std::optional<DesktopChoice> desktopChoice(const qdisplay::DisplayInfo& display) override
    {
        return colord_ ? colord_->desktopChoice(display) : std::nullopt;
    }

    void refuseDesktopChoice(const qdisplay::DisplayInfo& display) override
    {
        if (colord_)
            colord_->refuseDesktopChoice(display);
    }

    DisplayReach desktopReach(const qdisplay::DisplayInfo& display) override
    {
        return colord_ ? colord_->desktopReach(display) : DisplayReach{};
    }

    std::vector<std::string> takeDesktopNotes() override
    {
        return colord_ ? colord_->takeDesktopNotes() : std::vector<std::string>{};
    }

    std::unique_ptr<PublishingWatch> watchDesktop(std::function<void(bool)> changed) override
    {
        if (!colord_)
            return nullptr;
        return colord_->watchDesktop([this, changed = std::move(changed)](bool serviceCame) {
            publishAtoms();
            if (changed)
                changed(serviceCame);
        });
    }

private:
    void publishAtoms()
    {
        if (!atoms_ || !published_)
            return;
        std::vector<PublishedDisplay> shown = last_;
        for (PublishedDisplay& d : shown)
            if (colord_ && colord_->desktopReach(d.display).reach == DesktopReach::Undecided)
                d.profilePath.clear();
        atoms_->publish(shown);
    }

    std::unique_ptr<ProfilePublisher> atoms_;
    std::unique_ptr<ProfilePublisher> colord_;
    // What was last handed over, on the main thread.
    std::vector<PublishedDisplay> last_;
    bool published_ = false;
};

} // namespace

std::unique_ptr<ProfilePublisher> createProfilePublisher(qdisplay::DisplayServices& displays)
{
    if (qdisplay::VirtualWorld* world = displays.virtualWorld())
        return createVirtualPublishedProfiles(virtualPublishedPath(world->stateFilePath()));
    // Without an X server there are no atoms to set, and no display to give colord.
    auto atoms = createX11IccAtoms();
    if (!atoms)
        return nullptr;
    return std::make_unique<DesktopPublishers>(
        std::move(atoms), createColordDevices({}, qfolders::configHome() + "/quello/colord-hand-over.json"));
}

} // namespace qprofile
