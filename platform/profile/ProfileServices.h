#pragma once
// Display profiles: which ICC profile is each display's current one, making a
// profile a display's profile (which also loads the profile's 'vcgt' calibration
// curves into the display), and the installed profiles in the colour folders.
//
// Associations are kept per display UUID in $XDG_CONFIG_HOME/quello/display-profiles.json
// (~/.config when unset), rewritten atomically on every change. A display's entry is
// looked for under the key of its EDID on its connector (what earlier versions wrote,
// and what tells two monitors with byte-identical EDIDs apart), then its own UUID,
// then the key of its EDID alone (its entry from a time no twin was connected beside
// it). Looking never rewrites the store; setting a display's profile (the curve
// reload too) moves an entry under the connector's key to the UUID of a monitor known
// by its EDID alone, where no entry stands yet, which no twin's lookup loses. A store that
// cannot be read (another account's, or no longer a list of display profiles) is
// never replaced, since what it holds would be lost: it counts as holding nothing,
// writes to it fail with the reason, and storeProblem() says why.
//
// A display without an association has a default profile:
//   - in the virtual world, a matrix/TRC profile made from the display's panel model
//     (preset 0, brightness 100) into the state folder, "<UUID>-default.icc";
//   - on the real machine, an sRGB profile made by Little CMS once into the user
//     cache folder ($XDG_CACHE_HOME/quello/sRGB-default.icc). Its lack of a 'vcgt'
//     makes re-assigning it load the identity table.
// The default is reported as the current profile but never stored as an association.

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfilePublishing.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <cstddef>
#include <vector>

namespace qprofile {

// Status of setDisplayProfile. 0 is success.
enum ProfileStatus : int {
    kProfileSuccess = 0,
    kProfileNoSuchDisplay = 1,   // no active display has that UUID
    kProfileUnreadable = 2,      // the file is missing or is no ICC profile
    kProfileStoreFailed = 3,     // no longer answered: the curves are loaded whatever the
                                 // store (kProfileNotStored); kept for its value
    kProfileGammaFailed = 4,     // the display refused the curves
    kProfileNotStored = 5,       // the curves are loaded and the profile is the display's
                                 // for this process, but the association could not be
                                 // written (the reason says which file and why)
};

class ProfileServices {
public:
    // The process's profile services over DisplayServices::instance(), with the
    // folders from the environment.
    static ProfileServices& instance();

    // Services over given display services (kept by reference, must outlive this) and
    // an association store file; "" = the default store path.
    explicit ProfileServices(qdisplay::DisplayServices& displays, std::string storePath = {});

    // The path of the display's current profile: the newest associated profile whose
    // file still exists (a deleted profile hands over to the one before it), else the
    // default profile; "" when there is none (unknown display, or a default that
    // cannot be made).
    std::string currentProfilePath(const std::string& displayUuid);
    // The same for a display as it was listed: the display list is not asked again,
    // so a display switched off and on meanwhile still has its answer, and "" means
    // that it has no profile (the default cannot be made).
    std::string currentProfilePath(const qdisplay::DisplayInfo& display);

    // Makes `path` the display's profile: checks that it is a readable ICC profile,
    // stores the association and loads the profile's 'vcgt' into the display (the
    // identity table when it has none or an unreadable one). A ProfileStatus.
    // Re-setting the display's current profile (the curve reload) writes nothing.
    // When the association cannot be written the curves are loaded all the same and
    // the profile stays the display's for this process: kProfileNotStored, with the
    // file and the system's reason in *storeError when given.
    int setDisplayProfile(const std::string& displayUuid, const std::string& path, std::string* storeError = nullptr);

    // Forgets the display's association (the default profile answers again).
    bool clearDisplayProfile(const std::string& displayUuid);

    // The profile the user made the display's own (stored, or chosen in this process
    // where the store could not keep it), whose file still exists; "" where the
    // display has none and only its default answers.
    std::string chosenProfilePath(const std::string& displayUuid);
    std::string chosenProfilePath(const qdisplay::DisplayInfo& display);

    // The profile the display is given and published with: its chosen profile; where
    // that was lost with no earlier one left, its default profile (what the user is
    // told it now has); else "", a display the utility leaves to the others.
    std::string givenProfilePath(const qdisplay::DisplayInfo& display);

    // Publishing to the rest of the desktop (the X atoms and colord, or the virtual
    // world's record): every change of a display's profile and every load of its
    // curves publishes the profiles of all active displays. ProfileServices::instance()
    // publishes through createProfilePublisher; services made for a test publish
    // nothing unless given a publisher.
    void setPublisher(std::unique_ptr<ProfilePublisher> publisher);
    ProfilePublisher* publisher() { return publisher_.get(); }
    // Publishes every active display's chosen profile; a display without one has
    // its published profile taken away. chosenNowUuid names a display whose profile
    // the user chose just now.
    void publishProfiles(const std::string& chosenNowUuid = {});
    // While a batch is open (a reload of every display), the publishing each load
    // and change would do waits for the batch's end, which publishes once.
    class PublishBatch {
    public:
        explicit PublishBatch(ProfileServices& services);
        ~PublishBatch();
        PublishBatch(const PublishBatch&) = delete;
        PublishBatch& operator=(const PublishBatch&) = delete;

    private:
        ProfileServices& services_;
    };
    // Takes over what the user chose in the desktop's colour settings: each display
    // whose default there is a newer choice than the one handed over (or that has no
    // chosen profile here) gets that profile as its own, stored, loaded and published.
    // Answers the UUIDs of the displays whose profile changed. A choice whose file
    // cannot be read as a profile here is not taken over: it goes into *refused
    // when given, counts as answered, and the display's own profile goes back to
    // the desktop in its place. A choice of the same profile under another file
    // (a copy of it) changes nothing.
    struct RefusedChoice {
        std::string displayUuid;
        std::string profilePath;
        std::string reason;
    };
    std::vector<std::string> adoptDesktopChoices(std::vector<RefusedChoice>* refused = nullptr);

    // A display whose chosen profile's file is gone (deleted, or on a disk no longer
    // there): that file, and the profile the display has now, the one before it in
    // its history ("" for its default, where no earlier one is left).
    struct LostChoice {
        std::string displayUuid;
        std::string lostPath;
        std::string nowPath;
    };
    // Finds each active display whose chosen profile's file is gone and makes the
    // profile before it the display's chosen one, stored, so that the settings name
    // a file that is there (the lost file stays in the history). Answers each once.
    std::vector<LostChoice> settleLostChoices();

    // A profile file was renamed: every display's association and history that named
    // `from` names `to` in its place, so that the history still hands a display over
    // to the profile before a deleted one. False when the store could not be
    // rewritten, with the file and the reason in *error when given.
    bool renameProfilePath(const std::string& from, const std::string& to, std::string* error = nullptr);

    // Every profile file (".icc"/".icm", any letter case) in the profile folders and
    // their subfolders, user folder first, depth first with each folder's entries in
    // byte order of their names. A file reached twice (through links) is listed once;
    // link loops, FIFOs, devices and unreadable folders are passed over. A link to a
    // folder outside the profile folders is not followed (a link to a profile file
    // anywhere is listed), and no more than kMaxListingEntries entries are read.
    std::vector<std::string> installedProfiles();
    static constexpr std::size_t kMaxListingEntries = 200000;
    // How many folder entries the last listing read.
    std::size_t entriesReadByLastListing() const { return listingEntries_.load(); }

    // The profiles that have been this display's profile and still exist, the current
    // one first; the default profile when there is nothing else.
    std::vector<std::string> associatedProfiles(const std::string& displayUuid);

    // The folders searched, user folder first: $XDG_DATA_HOME/icc (~/.local/share/icc),
    // /usr/local/share/color/icc, /usr/share/color/icc. The environment variable
    // QUELLO_PROFILE_FOLDERS (a ':'-separated list, user folder first) replaces them.
    // The profile browser lists the folders on a worker thread: both may be called
    // from any thread.
    std::vector<std::string> profileFolders() const;
    void setProfileFolders(std::vector<std::string> folders);
    // Where the user's own profiles go (the first profile folder); created on demand
    // by writers, not here.
    std::string userProfileFolder() const;

    std::string storePath() const { return storePath_; }
    // Why the store cannot be read, with the file; "" when it can, or when there
    // is none yet.
    std::string storeProblem() const;
    static std::string defaultStorePath();

    // The default profile of a display, made on first use; "" when none can be had.
    std::string defaultProfilePath(const std::string& displayUuid);
    std::string defaultProfilePath(const qdisplay::DisplayInfo& display);

    qdisplay::DisplayServices& displays() { return displays_; }

private:
    // Makes `absolute` the display's stored association under the store's lock;
    // false with the file and the reason in failure when it cannot be written.
    bool storeAssociation(const qdisplay::DisplayInfo& display, const std::string& absolute, std::string& failure);
    // Moves the display's entry from the UUID an earlier version gave it (its EDID and
    // connector) to its own where that has none, keeping every other entry; nothing
    // for a twin, or when the store cannot be written. Caller holds the store mutex.
    void moveFormerEntry(const qdisplay::DisplayInfo& display);
    // A choice the store could not keep is stored at the next chance: whenever the
    // display's profile is asked for or set again (a reload), under the store's lock.
    void storePendingChoice(const qdisplay::DisplayInfo& display);
    // Publishes every active display's chosen profile, those named chosen just now.
    void publishChosen(const std::set<std::string>& chosenNow);
    // The store side of clearDisplayProfile.
    bool forgetAssociation(const std::string& displayUuid);

    qdisplay::DisplayServices& displays_;
    std::string storePath_;
    mutable std::mutex foldersMutex_;
    std::vector<std::string> folders_;
    std::atomic<std::size_t> listingEntries_{0};
    // Associations made in this process that the store could not keep, by display
    // UUID: they answer for the display until a write succeeds, and every look at
    // the display's profile tries that write again.
    std::map<std::string, std::string> unstored_;
    // The lost choices answered with a display's default (no store change tells
    // them from a new loss): display UUID and file.
    std::set<std::pair<std::string, std::string>> lostToDefault_;
    std::unique_ptr<ProfilePublisher> publisher_;
    // Open publishing batches, and what they hold back: whether anything asked to
    // publish, and the displays whose profile the user chose meanwhile.
    int batches_ = 0;
    bool batchPublishes_ = false;
    std::set<std::string> batchChosenNow_;
};

// True when the file opens as an ICC profile with Little CMS.
bool isReadableProfile(const std::string& path);

// Writes a display profile made from a panel model (matrix/TRC, version 2.4, D50
// colorants by Bradford adaptation, gamma curves, identity 'vcgt') to `path`
// atomically. Used for the virtual world's default profiles.
bool writePanelProfile(const qdisplay::PanelModel& panel, const std::string& description,
                       const std::string& path);

} // namespace qprofile
