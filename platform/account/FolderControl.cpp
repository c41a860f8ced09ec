#include "platform/account/FolderControl.h"

#include "platform/plugin/InstalledCode.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qaccount {

namespace {

using qplugin::Descriptor;

std::deque<std::string> components(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at)
            parts.emplace_back(path, at, end - at);
        at = end + 1;
    }
    return parts;
}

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

FolderControl folderControl(const std::string& path)
{
    FolderControl control;
    if (path.empty() || path.front() != '/') {
        control.open = "\"" + path + "\" is not an absolute path";
        return control;
    }
    Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string where = "/";
    // Who may change the entries of the folder at hand, besides its owner.
    std::string writers;
    bool sticky = false;
    const auto enterFolder = [&](const struct stat& st) {
        if (st.st_uid != 0)
            control.accounts.emplace(st.st_uid, st.st_gid);
        writers = othersWhoMayWrite(at, st, &sticky);
        if (!writers.empty() && !sticky) {
            control.open = where + " may be changed by " + writers;
            return false;
        }
        return true;
    };
    struct stat st {};
    if (!at.valid() || ::fstat(at.get(), &st) != 0) {
        control.open = std::string("/: ") + std::strerror(errno);
        return control;
    }
    if (!enterFolder(st))
        return control;
    std::deque<std::string> rest = components(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == ".")
            continue;
        const std::string name = where == "/" ? "/" + part : where + "/" + part;
        Descriptor next(::openat(at.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int error = errno;
            if (error == ENOENT && writers.empty())
                return control; // whoever may make it is judged already: the folder's owner
            control.open = error == ENOENT ? name + " is not there, and " + writers + " may make it in " + where
                                           : name + ": " + std::strerror(error);
            return control;
        }
        if (::fstat(next.get(), &st) != 0) {
            control.open = name + ": " + std::strerror(errno);
            return control;
        }
        if (st.st_uid != 0)
            control.accounts.emplace(st.st_uid, st.st_gid);
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) {
                control.open = path + ": " + std::strerror(ELOOP);
                return control;
            }
            std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 2);
            const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
            if (n <= 0 || std::size_t(n) >= target.size()) {
                control.open = name + ": the link cannot be read";
                return control;
            }
            const std::string link(target.data(), std::size_t(n));
            const std::deque<std::string> linked = components(link);
            rest.insert(rest.begin(), linked.begin(), linked.end());
            if (link.front() == '/') {
                at = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                where = "/";
                if (!at.valid() || ::fstat(at.get(), &st) != 0 || !enterFolder(st))
                    return control;
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            control.open = name + " is not a folder";
            return control;
        }
        if (part == "..") {
            const std::size_t slash = where.rfind('/');
            where = slash == 0 || slash == std::string::npos ? std::string("/") : where.substr(0, slash);
        } else {
            where = name;
        }
        at = std::move(next);
        if (!enterFolder(st))
            return control;
    }
    control.exists = true;
    return control;
}

} // namespace qaccount
