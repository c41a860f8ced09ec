#include "platform/world/World.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qworld {

namespace {

std::string variable()
{
    const char* v = std::getenv(kVirtualWorldVariable);
    return v ? std::string(v) : std::string();
}

} // namespace

void ensurePrivateFolder(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::runtime_error("cannot inspect " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw std::runtime_error(dir + " is not a folder");
    if (st.st_uid != ::getuid())
        throw std::runtime_error(dir + " belongs to another user");
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + dir + " private");
}

bool isVirtual()
{
    return !variable().empty();
}

std::string worldFile()
{
    const std::string v = variable();
    return v == "default" ? std::string() : v;
}

std::string stateDir()
{
    std::string base;
    // A relative value would put the locks wherever the program was started from.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        base = runtime;
    } else {
        base = "/tmp/quello-" + std::to_string(::getuid());
        ensurePrivateFolder(base);
    }
    const std::string dir = base + "/quello";
    ensurePrivateFolder(dir);
    return dir;
}

} // namespace qworld
