/*
 * Decides from ownership and mode bits whether code at a path may be loaded. The path is first
 * resolved to one without links, climbing past names that do not exist, and then each level from
 * there up to the root is checked; the first level that fails ends the walk.
 */
#include "platform/plugin/TrustedPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace qplugin {

bool isPrivilegedRun()
{
    return ::geteuid() == 0 || ::geteuid() != ::getuid();
}

bool isTrustedPath(const std::string& path, std::string* why)
{
    const auto refuse = [&](const std::string& what) {
        if (why)
            *why = what;
        return false;
    };
    // A name where nothing is yet is as safe as the folder that would hold it: only
    // who can change that folder could put code there.
    std::string at = path;
    char resolved[PATH_MAX];
    while (!::realpath(at.c_str(), resolved)) {
        const std::size_t end = at.find_last_not_of('/');
        const std::size_t slash = end == std::string::npos ? std::string::npos : at.rfind('/', end);
        // Only a missing name is climbed over: a missing /opt/x/new.so falls back to /opt/x.
        // Another error, or no slash left, refuses.
        if (errno != ENOENT || slash == std::string::npos)
            return refuse(path + ": " + std::strerror(errno));
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
    at = resolved;
    const uid_t me = ::geteuid();
    for (;;) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0)
            return refuse(at + ": " + std::strerror(errno));
        if (st.st_uid != me && st.st_uid != 0)
            return refuse(at + " belongs to another account");
        const bool sharedSticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        // Group or world write fails; mode 1777 passes on a folder only.
        if ((st.st_mode & 0022) != 0 && !sharedSticky)
            return refuse(at + " can be changed by other accounts");
        if (at == "/")
            return true;
        const std::size_t slash = at.rfind('/');
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
}

} // namespace qplugin
