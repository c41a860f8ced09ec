#include "platform/account/FolderControl.h"

#include "platform/account/PathWalk.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qaccount {

namespace {

using qplugin::Descriptor;

// The owner's own group, shared with nobody: its primary group in the password
// database, which lists no member.
bool ownersPrivateGroup(gid_t gid, uid_t owner)
{
    std::vector<char> buffer(16384);
    passwd pw {};
    passwd* user = nullptr;
    if (::getpwuid_r(owner, &pw, buffer.data(), buffer.size(), &user) != 0 || !user || user->pw_gid != gid)
        return false;
    std::vector<char> groupBuffer(65536);
    group gr {};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, groupBuffer.data(), groupBuffer.size(), &found) != 0 || !found)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) != 0)
            return false;
    return true;
}

std::string groupName(gid_t gid)
{
    std::vector<char> buffer(65536);
    group gr {};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

// Who besides the folder's owner may change the entries of the folder: empty where
// nobody may; else who, in words. *sticky says whether each entry stays its owner's.
std::string othersWhoMayWrite(const Descriptor& folder, const struct stat& st, bool* sticky)
{
    *sticky = (st.st_mode & S_ISVTX) != 0;
    if (st.st_mode & S_IWOTH)
        return "every account";
    if (!(st.st_mode & S_IWGRP))
        return {};
    // With an access list, the group bits are its mask: a named account may write.
    const bool accessList =
        ::getxattr(qplugin::descriptorPath(folder).c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
    if (accessList)
        return "the accounts its access list names";
    if (ownersPrivateGroup(st.st_gid, st.st_uid))
        return {};
    return "the accounts of group " + groupName(st.st_gid);
}

} // namespace

namespace {

// Every owner of a step, and the first step others may change: a folder they may
// write that keeps no entry its owner's, or a name not there in a folder where they
// may make it.
class ControlJudge final : public PathJudge {
public:
    explicit ControlJudge(FolderControl& control) : mControl(control) {}
    bool step(const WalkStep& step) override
    {
        if (step.st.st_uid != 0)
            mControl.accounts.emplace(step.st.st_uid, step.st.st_gid);
        if (S_ISLNK(step.st.st_mode))
            return true;
        // A file where a folder should be ends the path: nothing can be made under it,
        // and whoever owns it is named.
        if (!S_ISDIR(step.st.st_mode))
            return false;
        bool sticky = false;
        mWriters = othersWhoMayWrite(step.opened, step.st, &sticky);
        if (!mWriters.empty() && !sticky) {
            mControl.open = step.where + " may be changed by " + mWriters;
            return false;
        }
        return true;
    }
    void unopened(const std::string& name, const std::string& where, int error) override
    {
        // Whoever may make the name there is judged already where only the folder's
        // owner may.
        if (error == ENOENT && mWriters.empty())
            return;
        mControl.open = error == ENOENT ? name + " is not there, and " + mWriters + " may make it in " + where
                                        : name + ": " + std::strerror(error);
    }
    void failed(const std::string& why) override { mControl.open = why; }

private:
    FolderControl& mControl;
    std::string mWriters; // who besides its owner may change the folder at hand
};

} // namespace

FolderControl folderControl(const std::string& path)
{
    FolderControl control;
    ControlJudge judge(control);
    control.exists = walkPath(path, judge).valid();
    return control;
}

} // namespace qaccount
