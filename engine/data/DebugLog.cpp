/*
 * Resolves a per-user cache folder from the environment, then names or opens diagnostic files
 * inside it. Both public functions begin with cacheFolder() and give up when it is empty; only
 * opening creates directories.
 */
#include "engine/data/DebugLog.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string cacheFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative or empty value falls through to HOME.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/trelmo";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/trelmo";
    return {};
}

}  // namespace

std::string DebugLogPath(const char* name)
{
    const std::string folder = cacheFolder();
    if (folder.empty())
        return {};
    return folder + "/" + name;
}

FILE* OpenDebugLog(const char* name)
{
    const std::string folder = cacheFolder();
    if (folder.empty())
        return nullptr;
    const size_t slash = folder.rfind('/');
    if (slash > 0)
        ::mkdir(folder.substr(0, slash).c_str(), 0700);   // the cache folder itself
    // The parent's mkdir result goes unchecked, since a real failure there surfaces here.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return nullptr;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "w");
    if (!file)
        ::close(fd);
    return file;
}
