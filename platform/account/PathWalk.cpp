/*
 * Walks a path with a queue of names still to open and a descriptor of the folder reached so far.
 * Each name is opened from that descriptor and shown to the judge, and a link puts its target's
 * names at the front of the queue. The walk returns an invalid descriptor as soon as the judge or
 * a system call stops it.
 */
#include "platform/account/PathWalk.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qaccount {

namespace {

using qplugin::Descriptor;

// Empty names are dropped, so "/a//b/" gives "a" and "b", and "/" gives none.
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

} // namespace

Descriptor walkPath(const std::string& path, PathJudge& judge)
{
    if (path.empty() || path.front() != '/') {
        judge.failed("\"" + path + "\" is not an absolute path");
        return {};
    }
    std::deque<std::string> rest = components(path);
    Descriptor at;
    std::string where;
    struct stat st {};
    // From the top again: the start, and a link whose target is absolute.
    const auto fromRoot = [&] {
        at = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        where = "/";
        if (!at.valid() || ::fstat(at.get(), &st) != 0) {
            judge.failed(std::string("/: ") + std::strerror(errno));
            return false;
        }
        return judge.step({at, st, where, rest.empty()});
    };
    if (!fromRoot())
        return {};
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == ".") {
            // In "/a/." the folder was shown with last false because "." still followed, so it is
            // shown again as the end.
            if (rest.empty() && !judge.step({at, st, where, true}))
                return {};
            continue;
        }
        const std::string name = where == "/" ? "/" + part : where + "/" + part;
        Descriptor next(::openat(at.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            judge.unopened(name, where, errno);
            return {};
        }
        struct stat nextSt {};
        if (::fstat(next.get(), &nextSt) != 0) {
            judge.failed(name + ": " + std::strerror(errno));
            return {};
        }
        if (S_ISLNK(nextSt.st_mode)) {
            if (!judge.step({next, nextSt, name, false}))
                return {};
            if (++links > 40) {
                judge.failed(path + ": " + std::strerror(ELOOP));
                return {};
            }
            // readlinkat cuts a long target without an error, so the buffer has spare room and a
            // result that fills it is refused.
            std::vector<char> target(std::size_t(nextSt.st_size > 0 ? nextSt.st_size : 255) + 2);
            const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
            if (n <= 0 || std::size_t(n) >= target.size()) {
                judge.failed(name + ": the link cannot be read");
                return {};
            }
            const std::string link(target.data(), std::size_t(n));
            const std::deque<std::string> linked = components(link);
            // For "/a/l/c" with l leading to "../x", the queue becomes "..", "x", "c", opened from
            // "/a". This comes before fromRoot, which reads the queue to set last.
            rest.insert(rest.begin(), linked.begin(), linked.end());
            if (link.front() == '/' && !fromRoot())
                return {};
            continue;
        }
        // Links never enter where as folders, so cutting its last name matches the parent that
        // openat reached: "/a/b" becomes "/a", and "/a" becomes "/".
        if (part == "..") {
            const std::size_t slash = where.rfind('/');
            where = slash == 0 || slash == std::string::npos ? std::string("/") : where.substr(0, slash);
        } else {
            where = name;
        }
        at = std::move(next);
        st = nextSt;
        if (!judge.step({at, st, where, rest.empty()}))
            return {};
    }
    return at;
}

} // namespace qaccount
