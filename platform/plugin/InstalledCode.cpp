#include "platform/plugin/InstalledCode.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qplugin {

namespace {

// Owned by the effective user or root, and nobody else can change what it holds. A
// sticky folder that anyone may write keeps each account's entries its own: what is
// taken from it is judged in turn.
const char* refusal(const struct stat& st)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "belongs to another account";
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if ((st.st_mode & 0022) != 0 && !sticky)
        return "can be changed by other accounts";
    return nullptr;
}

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

bool say(std::string* why, const std::string& what)
{
    if (why)
        *why = what;
    return false;
}

} // namespace

Descriptor::~Descriptor()
{
    if (mFd >= 0)
        ::close(mFd);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (mFd >= 0)
            ::close(mFd);
        mFd = other.release();
    }
    return *this;
}

namespace {

// Walks path from "/", one name at a time, each opened (O_PATH, O_NOFOLLOW) from the
// folder before it and judged by its descriptor. A link is read from its descriptor
// in the folder judged before it, and its target walked and judged in turn. The end
// is a folder, or with wantFile a regular file.
Descriptor walk(const std::string& path, bool wantFile, std::string* why)
{
    if (path.empty() || path.front() != '/') {
        say(why, path + ": not an absolute path");
        return {};
    }
    Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string where = "/";
    std::deque<std::string> rest = components(path);
    int links = 0;
    // The descriptor's file is what it should be here: a folder on the way, the
    // wanted end at the end.
    const auto judge = [&](const Descriptor& opened) {
        struct stat st {};
        if (::fstat(opened.get(), &st) != 0)
            return say(why, where + ": " + std::strerror(errno));
        const bool last = rest.empty();
        if (last && wantFile ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            return say(why, where + (last && wantFile ? ": not a regular file" : ": not a folder"));
        if (const char* no = refusal(st))
            return say(why, where + " " + no);
        return true;
    };
    if (!at.valid()) {
        say(why, std::string("/: ") + std::strerror(errno));
        return {};
    }
    if (!judge(at))
        return {};
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == ".") {
            if (rest.empty() && !judge(at))
                return {};
            continue;
        }
        const std::string name = where == "/" ? "/" + part : where + "/" + part;
        Descriptor next(::openat(at.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!next.valid() || ::fstat(next.get(), &st) != 0) {
            say(why, name + ": " + std::strerror(errno));
            return {};
        }
        if (S_ISLNK(st.st_mode)) {
            // Only who may change the folder judged before could have made the link.
            if (++links > 40) {
                say(why, path + ": " + std::strerror(ELOOP));
                return {};
            }
            std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 2);
            const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
            if (n <= 0 || std::size_t(n) >= target.size()) {
                say(why, name + ": the link cannot be read");
                return {};
            }
            const std::string link(target.data(), std::size_t(n));
            const std::deque<std::string> linked = components(link);
            rest.insert(rest.begin(), linked.begin(), linked.end());
            if (link.front() == '/') {
                at = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                where = "/";
                if (!at.valid() || !judge(at))
                    return {};
            }
            continue;
        }
        if (part == "..") {
            const std::size_t slash = where.rfind('/');
            where = slash == 0 || slash == std::string::npos ? std::string("/") : where.substr(0, slash);
        } else {
            where = name;
        }
        at = std::move(next);
        if (!judge(at))
            return {};
    }
    return at;
}

} // namespace

Descriptor openCodeFolder(const std::string& path, std::string* why)
{
    return walk(path, false, why);
}

Descriptor openCodeFile(const Descriptor& folder, const std::string& name, std::string* why)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        say(why, name + ": not a plain file name");
        return {};
    }
    Descriptor file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        const int error = errno;
        say(why, name + (error == ELOOP ? std::string(": a link, not followed") : ": " + std::string(std::strerror(error))));
        return {};
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        say(why, name + ": " + std::strerror(errno));
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        say(why, name + ": not a regular file");
        return {};
    }
    if (const char* no = refusal(st)) {
        say(why, name + " " + no);
        return {};
    }
    return file;
}

Descriptor openCodeAt(const std::string& path, std::string* why)
{
    const Descriptor judged = walk(path, true, why);
    if (!judged.valid())
        return {};
    // Opened again for reading through the descriptor itself: the same file, no name.
    Descriptor file(::open(descriptorPath(judged).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        say(why, path + ": " + std::strerror(errno));
    return file;
}

std::string descriptorPath(const Descriptor& file)
{
    return "/proc/self/fd/" + std::to_string(file.get());
}

} // namespace qplugin
