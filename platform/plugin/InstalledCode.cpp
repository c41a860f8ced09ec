#include "platform/plugin/InstalledCode.h"

#include "platform/account/PathWalk.h"

#include <cerrno>
#include <cstring>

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

// A code folder's path, judged at every step from "/" (qaccount::walkPath): a folder
// on the way, the wanted end at the end, each of root's or the effective user's
// and closed to others. A link is judged by the folder that holds it, which only
// those may change, and by its target, walked in turn.
class CodePathJudge final : public qaccount::PathJudge {
public:
    CodePathJudge(bool wantFile, std::string* why) : mWantFile(wantFile), mWhy(why) {}
    bool step(const qaccount::WalkStep& step) override
    {
        if (S_ISLNK(step.st.st_mode))
            return true;
        const bool file = step.last && mWantFile;
        if (file ? !S_ISREG(step.st.st_mode) : !S_ISDIR(step.st.st_mode))
            return say(mWhy, step.where + (file ? ": not a regular file" : ": not a folder"));
        if (const char* no = refusal(step.st))
            return say(mWhy, step.where + " " + no);
        return true;
    }
    void unopened(const std::string& name, const std::string&, int error) override
    {
        say(mWhy, name + ": " + std::strerror(error));
    }
    void failed(const std::string& why) override { say(mWhy, why); }

private:
    bool mWantFile;
    std::string* mWhy;
};

Descriptor walk(const std::string& path, bool wantFile, std::string* why)
{
    CodePathJudge judge(wantFile, why);
    return qaccount::walkPath(path, judge);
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
